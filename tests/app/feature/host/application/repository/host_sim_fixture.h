#pragma once

#include "core/log/log_capture.h"
#include "fakes/recording_prompts.h"
#include "feature/host/application/repository/host_repository_online.h"
#include "feature/host/application/repository/host_repository_settings.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/prompt/prompt_repository.h"
#include "feature/rive/rive_manager.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"
#include "support/run_task.h"
#include "support/sim_crosspoints.h"
#include "support/scoped_override.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

// The module listed in a slot (live or its stand-in).
inline ModuleRepositoryPtr inSlot(const HostRepository &h, int slot)
{
    for (const auto &m : h.moduleRepositories())
        if (m->slotNumber() == slot)
            return m;
    return nullptr;
}

// A push over what the device holds takes no routing away.
inline void expectPushTakesNoRoutingAway(morvi::sim::SimHost &sim, HostRepositoryOnline &host)
{
    const auto routed = sim.matrix();
    sim.clearRecords();
    testing_support::runTask(host.pushCurrentStateIntoHost());
    EXPECT_EQ(testing_support::crosspointMutes(sim), 0);
    EXPECT_EQ(sim.matrix(), routed);
}

// The user's unrelated edit (slot 5 into the path of input 2) and its push:
// the device then holds what it held, plus that edit alone, and input 1,
// routed through a path, keeps its name.
inline void expectAnUnrelatedEditAndPushKeepTheRest(morvi::sim::SimHost &sim, HostRepositoryOnline &host, bool input1Routed = true)
{
    const ModuleRepositoryPtr s5 = inSlot(host, 5);
    ASSERT_TRUE(s5 && s5->isLive());
    QList<QList<bool>> expected = sim.matrix();
    expected[13][8] = true;
    expected[8][13] = true;
    HostCreatorData data = host.hostCreatorData();
    ASSERT_GE(data.paths.size(), 2);
    data.paths[1].moduleRepositories = {s5};
    testing_support::runTask(host.updateCreatorData(data));
    EXPECT_TRUE(host.canPushHostUpdate());
    sim.clearRecords();
    testing_support::runTask(host.pushCurrentStateIntoHost());
    EXPECT_EQ(testing_support::crosspointMutes(sim), 0);
    EXPECT_EQ(sim.matrix(), expected);
    if (input1Routed)
        EXPECT_EQ(sim.inputName(1), QStringLiteral("Vox"));
    EXPECT_FALSE(host.canPushHostUpdate());
}

// One simulated host per test on its own loopback address, short timings.
class HostSimTest : public ::testing::Test {
protected:
    static QString addressFor(int n) { return QStringLiteral("127.%1.%2.2").arg(100 + ::getpid() % 50).arg(n % 250 + 1); }
    static quint16 portFor() { return quint16(20000 + (::getpid() % 1000) * 30); }

    void SetUp() override
    {
        static int counter = 0;
        address = addressFor(counter++);
        timings.attempts = 1;
        timings.readyTimeout = std::chrono::milliseconds(1500);
        timings.retryPause = std::chrono::milliseconds(10);
        timings.closeTimeout = std::chrono::milliseconds(500);
        timings.requestTimeout = std::chrono::milliseconds(3000);
        timings.httpTimeout = std::chrono::milliseconds(3000);
        // Connections here end right after a start on purpose; the tests of
        // modules that end soon after each start set their own.
        timings.moduleSettleTime = std::chrono::milliseconds(0);
        m_retryPause.emplace(ModuleRepositoryOnline::initRetryPause(), std::chrono::milliseconds(50));
        m_hostSettings.emplace(HostRepositorySettings::current());
    }

    void TearDown() override
    {
        endRound();
        m_hostSettings.reset();
        m_retryPause.reset();
    }

    // Closes the hosts and the simulator, so a table's next case starts afresh.
    void endRound()
    {
        closeHosts();
        sim.reset();
        testing_support::spin(std::chrono::milliseconds(30));
    }

    void closeHosts()
    {
        for (const auto &h : hosts)
            testing_support::runTask(h->close(), std::chrono::seconds(10));
        hosts.clear();
    }

    static morvi::sim::ModuleConfig module(const QString &kind, const QString &serial)
    {
        auto m = *morvi::sim::modulePreset(kind);
        m.serialNumber = serial;
        return m;
    }

    // Slots ["S1", "", "D3", "D3", "", ""] by default.
    void startSim(std::function<void(morvi::sim::HostConfig &)> edit = {})
    {
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(address);
        cfg.port = portFor();
        cfg.serialNumber = QStringLiteral("HOST-") + address;
        cfg.modules.insert(1, module(QStringLiteral("channel"), QStringLiteral("S1")));
        cfg.modules.insert(3, module(QStringLiteral("stereo"), QStringLiteral("D3")));
        if (edit)
            edit(cfg);
        sim = std::make_unique<morvi::sim::SimHost>(cfg);
        ASSERT_TRUE(sim->start()) << sim->errorString().toStdString();
    }

    std::shared_ptr<HostRepositoryOnline> makeHost(std::function<bool(const QString &)> present = {})
    {
        auto h = std::make_shared<HostRepositoryOnline>(
            address, present ? present : [](const QString &) { return false; },
            [this](const QString &a, bool forIp) { removed << std::make_pair(a, forIp); }, portFor(), &prompts, &riveManager,
            [this](int d) {
                moduleInits += d;
                moduleStarts += d > 0 ? 1 : 0;
            }, ModuleRepositoryFactoryOnline::shared(), timings);
        hosts << h;
        return h;
    }

    std::shared_ptr<HostRepositoryOnline> initHost()
    {
        auto h = makeHost();
        testing_support::runTask(h->init(), std::chrono::seconds(30));
        return h;
    }

    // Input 1 ("Vox") through slot 1 to output 1; a channel in slot 5 for the
    // user's unrelated edit.
    static void routedThroughSlot1(morvi::sim::HostConfig &cfg)
    {
        cfg.crosspoints = {{12, 0}, {0, 12}};
        cfg.modules.insert(5, module(QStringLiteral("channel"), QStringLiteral("S5")));
    }

    // What the creator does with the paths it shows: each takes a column, and a
    // push writes the labels of shown paths as the input names.
    static void showPaths(HostRepository &host)
    {
        HostCreatorData data = host.hostCreatorData();
        for (int i = 0; i < data.paths.size(); ++i)
            data.paths[i].creatorPathIndex = i;
        host.setHostCreatorData(data);
    }

    static ModuleRepositoryPtr cellOf(const HostRepository &host, int path, int row = 0)
    {
        const auto paths = host.hostCreatorData().paths;
        return path < paths.size() ? paths[path].moduleRepositories.value(row) : nullptr;
    }

    // The slots with a live module (a stand-in keeps the place of one that is not there).
    static QList<int> slotsOf(const HostRepository &h)
    {
        QList<int> s;
        for (const auto &m : h.moduleRepositories())
            if (m->isLive())
                s << m->slotNumber();
        return s;
    }

    // The slots whose module is not there and has a stand-in.
    static QList<int> standInSlotsOf(const HostRepository &h)
    {
        QList<int> s;
        for (const auto &m : h.moduleRepositories())
            if (!m->isLive())
                s << m->slotNumber();
        return s;
    }

    QString address;
    // The connection timings the next host is made with (and its modules).
    ConnectionSettings timings;
    std::unique_ptr<morvi::sim::SimHost> sim;
    QList<std::shared_ptr<HostRepositoryOnline>> hosts;
    QList<std::pair<QString, bool>> removed;
    int moduleInits = 0;
    int moduleStarts = 0;  // every module start, failed or not
    RecordingPrompts prompts;
    RiveManager riveManager;

private:
    std::optional<testing_support::ScopedOverride<std::chrono::milliseconds>> m_retryPause;
    std::optional<testing_support::ScopedOverride<HostRepositorySettings>> m_hostSettings;
};

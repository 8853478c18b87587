/*
 * Runs a simulated module on a loopback address and connects a real ModuleRepositoryOnline to it,
 * so tests can go through the whole network path. The order is fixed: SetUp picks the address and
 * shortens the timings, startSim brings up the simulator, then initModule connects, and TearDown
 * undoes this from the client side back. The free functions below the class build the simulator's
 * configuration and adjust the description it serves. Control types that the description cannot
 * carry are put in afterwards with retypeControls.
 */
#pragma once

#include "core/log/log_capture.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/rive/rive_manager.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/module_files.h"
#include "sim/sim_module.h"
#include "support/run_task.h"
#include "support/scoped_override.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

// Declared ahead of the class because startSim calls it, and a member body does not find free
// functions that are first declared after the class.
inline void addFixedValues(Json &doc);

// One simulated module per test on its own loopback address, a Rive manager
// and short connection timings.
class ModuleSimTest : public ::testing::Test {
protected:
    // The process id picks one of 50 second octets, 150 to 199, which keeps most parallel test
    // processes apart; n picks the third octet, 1 to 250, and wraps after 250 tests. Process 1234
    // gets 184.
    static QString addressFor(int n) { return QStringLiteral("127.%1.%2.1").arg(150 + ::getpid() % 50).arg(n % 250 + 1); }
    // One port per process, in steps of 20 from 34000 up to 63980, so it always fits quint16.
    // Process 1234 gets 58680. Tests within a process differ by address, not by port.
    static quint16 portFor() { return quint16(34000 + (::getpid() % 1500) * 20); }

    void SetUp() override
    {
        // Shared by the tests of the process, so each SetUp moves on to a new address and does not
        // bind the one the test before has just left.
        static int counter = 0;
        m_address = addressFor(counter++);
        m_timings.emplace(ConnectionSettings::current());
        // The first star opens the optional, the second reaches the overridden settings. With one
        // attempt and short limits, a test of a failing connection ends within seconds.
        auto &s = **m_timings;
        s.attempts = 1;
        s.readyTimeout = std::chrono::milliseconds(1000);
        s.retryPause = std::chrono::milliseconds(10);
        s.closeTimeout = std::chrono::milliseconds(500);
        s.requestTimeout = std::chrono::milliseconds(2000);
        s.httpTimeout = std::chrono::milliseconds(2000);
        m_retryPause.emplace(ModuleRepositoryOnline::initRetryPause(), std::chrono::milliseconds(50));
    }

    void TearDown() override
    {
        // The client closes first, while the simulator can still answer. A test that never made a
        // module skips this.
        if (module)
            testing_support::runTask(module->close(), std::chrono::seconds(5));
        module.reset();
        sim.reset();
        // Gives events that are still queued time to run before the timings go back to their
        // normal values.
        testing_support::spin(std::chrono::milliseconds(20));
        m_retryPause.reset();
        m_timings.reset();
    }

    // A module whose controls are the given ones; `patch` edits the
    // generated description (e.g. to add fixed values).
    void startSim(morvi::sim::ModuleConfig config, const std::function<void(Json &)> &patch = {}, int slot = 1)
    {
        // A configuration that brings its own description is served unchanged: neither the fixed
        // values nor `patch` are applied to it.
        if (!config.description) {
            auto doc = morvi::sim::makeDescription(config);
            addFixedValues(doc);
            // Runs after addFixedValues, so a patch sees those values and can replace them.
            if (patch)
                patch(doc);
            config.description = doc;
        }
        sim = std::make_unique<morvi::sim::SimModule>(config, slot);
        // A failed ASSERT only leaves this function; the calling test goes on unless it checks for
        // the failure itself.
        ASSERT_TRUE(sim->start(QHostAddress(m_address), portFor()));
    }

    // The slot also moves the port in the device URL: slot 1 on port 58680 gives 58679. It should
    // be the slot given to startSim; both default to 1.
    std::shared_ptr<ModuleRepositoryOnline> makeModule(int slot = 1)
    {
        return std::make_shared<ModuleRepositoryOnline>(m_address, DeviceUrl(m_address, portFor() - slot), nullptr, portFor(), nullptr,
                                                        &riveManager, slot, QStringLiteral("sub"));
    }

    // Needs a running simulator, so startSim comes first.
    void initModule(int slot = 1)
    {
        module = makeModule(slot);
        testing_support::runTask(module->init(), std::chrono::seconds(15));
    }

    // Publishes the boards with "preset" a fixed-value button and "mode" a
    // selection knob, as the data repository publishes confirmed boards.
    void retypeControls()
    {
        // The published list is shared and const, so the change is made on a copy, which is then
        // both stored and sent on the stream.
        auto boards = *module->riveData();
        for (auto &c : boards[0].riveControls) {
            if (c.name == QLatin1String("preset"))
                c.controlType = ControlType::fixedValueButton;
            if (c.name == QLatin1String("mode"))
                c.controlType = ControlType::selectionKnob;
        }
        const auto list = std::make_shared<const QList<RiveDatum>>(boards);
        module->dataRepository()->setRiveData(list);
        module->dataRepository()->riveDataStream().add(list);
        // Waits until the module itself shows the new list. Looking at "mode" is enough, since
        // both changes travel in one list, but the first board must have a control of that name.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return control(module->riveData(), 0, "mode")->controlType == ControlType::selectionKnob; }, std::chrono::seconds(2)));
    }

    // Returns a reference into `doc`, so a patch edits the description in place. An unknown name
    // throws; indexing would quietly add a new entry. Only the first board is searched.
    static Json &asset(Json &doc, const char *name)
    {
        for (auto &a : doc["data"][0]["assets"])
            if (a["name"] == name)
                return a;
        throw std::runtime_error("no asset");
    }

    // Commands the simulator received for one object with one method.
    QList<morvi::sim::Command> commandsTo(quint32 oNo, int level, int index) const
    {
        QList<morvi::sim::Command> out;
        for (const auto &c : sim->commands(oNo))
            if (c.method.level == level && c.method.index == index)
                out << c;
        return out;
    }
    static double float32Param(const morvi::sim::Command &c)
    {
        // Too few bytes give NaN, which equals nothing, so a comparison in the test fails and no
        // memory past the parameters is read.
        if (c.params.size() < 4)
            return std::nan("");
        return static_cast<double>(qFromBigEndian<float>(c.params.constData()));
    }
    // The cast keeps a byte such as 0xFF at 255, so -1 can only mean that there were no
    // parameters.
    static int byteParam(const morvi::sim::Command &c) { return c.params.isEmpty() ? -1 : quint8(c.params[0]); }

    // The pointer leads into the given list and is valid only as long as that list is kept alive.
    const RiveControl *control(const RiveDataList &boards, int board, const char *name) const
    {
        if (!boards || board >= boards->size())
            return nullptr;
        for (const auto &c : (*boards)[board].riveControls)
            if (c.name == QLatin1String(name))
                return &c;
        return nullptr;
    }

    // Declared before `module`, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the manager goes last of the three.
    RiveManager riveManager;
    std::unique_ptr<morvi::sim::SimModule> sim;
    std::shared_ptr<ModuleRepositoryOnline> module;
    QString m_address;

private:
    // Optional, so that the overrides can start in SetUp and end at a chosen point in TearDown and
    // not with the fixture object.
    std::optional<testing_support::ScopedOverride<ConnectionSettings>> m_timings;
    std::optional<testing_support::ScopedOverride<std::chrono::milliseconds>> m_retryPause;
};

inline morvi::sim::ControlConfig simControl(const char *type, const char *name, quint32 oNo, double initial, double x = 100, double min = 0,
                                            double max = 1)
{
    morvi::sim::ControlConfig c;
    c.type = QString::fromLatin1(type);
    c.name = QString::fromLatin1(name);
    c.objectNumber = oNo;
    c.initial = initial;
    c.x = x;
    c.y = 100;
    c.minValue = min;
    c.maxValue = max;
    return c;
}

// switch 1101 (on), knob 1102 at 0.3, fixed-value button 1103, selection knob
// 1104, timed disable 1105, meter 1106.
inline morvi::sim::ModuleConfig channelConfig()
{
    // The x positions go up by 60, from 30 to 330, so no two controls share a place.
    morvi::sim::ModuleConfig config;
    config.serialNumber = QStringLiteral("SN-42");
    config.controls = {simControl("switch", "mute", 1101, 2, 30, 1, 2),
                       simControl("knob", "gain", 1102, 0.3, 90),
                       simControl("fixedValueButton", "preset", 1103, 0, 150, 0, 10),
                       simControl("selectionKnob", "mode", 1104, 1, 210, 0, 8),
                       simControl("timedDisable", "hold", 1105, 2, 270, 1, 2),
                       simControl("meter", "level", 1106, -12, 330, -60, 0)};
    return config;
}

// The description schema takes only some type texts: the fixed-value button
// and the selection knob are described as knobs and retyped once loaded.
inline void addFixedValues(Json &doc)
{
    // Touches only the first board, and passes over names that are absent, so it also works for
    // configurations without these controls. "preset" matches two of the checks: it becomes a knob
    // and gets a fixed value.
    for (auto &a : doc["data"][0]["assets"]) {
        if (a["name"] == "preset" || a["name"] == "mode")
            a["type"] = "knob";
        if (a["name"] == "preset")
            a["fixedValue"] = 3.0;
        if (a["name"] == "hold")
            a["fixedValue"] = 250;
    }
}

/*
 * Test scaffolding that runs a CreatorBloc against a DeviceManager whose hosts come from a memory
 * farm, so tests need no network. SetUp builds the manager; a test then calls makeBloc and
 * addHost, and both wait in settle until asynchronous work has drained. Results are read back
 * through the recorder's events, the ids in the shared loader log, and the text forms of the
 * bloc's state.
 */
#pragma once

#include "async/detached.h"
#include "async/dispatcher.h"
#include "core/log/log_capture.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_lookups.h"
#include "memory_host.h"
#include "state/bloc_base.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

// Keeps the text form of every creator event and the kind of every state.
class CreatorRecorder : public morvi::BlocObserver {
public:
    QStringList events;  // type names in arrival order
    QStringList texts;
    void onEvent(const morvi::BlocBase &bloc, const morvi::EventInfo &info) override
    {
        // The observer is installed globally, so events of other blocs arrive here too and are
        // dropped by the cast.
        if (!dynamic_cast<const CreatorBloc *>(&bloc))
            return;
        events << QString::fromStdString(info.typeName);
        texts << QString::fromStdString(info.text);
    }
    // Matches by prefix and keeps repeats, so the result also shows how often an event came.
    QStringList named(const QString &prefix) const
    {
        QStringList out;
        for (const auto &e : events)
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
};

// A snapshot loader that answers as told and records what it got.
class FakeSnapshotLoader : public SnapshotCreatorLoader {
public:
    // The log is shared with the fixture, so the ids stay readable after the loader is destroyed.
    explicit FakeSnapshotLoader(bool result, std::shared_ptr<QStringList> log) : m_result(result), m_log(std::move(log)) {}
    QCoro::Task<bool> loadSnapshot(Snapshot snapshot) override
    {
        *m_log << snapshot.id;
        co_return m_result;
    }

private:
    bool m_result;
    std::shared_ptr<QStringList> m_log;
};

// In-memory hosts behind a real device manager, the creator on top.
class CreatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This list is static and outlives a single test, so entries from an earlier one must not
        // reach the new manager.
        DeviceManager::_hostInitList().clear();
        morvi::setBlocObserver(recorder);
        DeviceManagerSettings settings;
        settings.reconnectInterval = 20ms;
        settings.firstHostListDelay = 1ms;
        settings.retryDelayFirst = 20ms;
        settings.retryDelayMax = 40ms;
        manager = std::make_unique<DeviceManager>(farm.factory(), settings);
    }
    void TearDown() override
    {
        if (bloc) {
            // Closing comes first, then the wait for running work. The bloc holds a reference to
            // the manager, so it must be destroyed before it.
            bloc->close();
            settle();
        }
        bloc.reset();
        manager.reset();
        morvi::setBlocObserver(nullptr);
    }

    // The creator, with a loader that answers loaderResult.
    void makeBloc()
    {
        // The lambda reads loaderResult when a loader is created, so a test can change the answer
        // after this call.
        bloc = std::make_unique<CreatorBloc>(
            *manager, [this](const SnapshotCreatorLoaderArgs &) { return std::make_unique<FakeSnapshotLoader>(loaderResult, loaded); });
        settle();
    }

    // Adds a host at 10.0.0.<n>:50000 and waits until it is listed.
    std::shared_ptr<MemoryHost> addHost(int n, MemoryHostConfig config = {})
    {
        const QString address = QStringLiteral("10.0.0.%1").arg(n);
        farm.configs.insert(address + QStringLiteral(":50000"), config);
        const qsizetype before = manager->hosts().size();
        manager->addHost(address, 50000);
        // Waits for exactly one more host than before, so the list must not change otherwise
        // meanwhile.
        EXPECT_TRUE(testing_support::waitUntil([&] { return manager->hosts().size() == before + 1; }, 5s));
        settle();
        return farm.made.last();
    }
    static DeviceUrl hostUrl(int n) { return DeviceUrl(QStringLiteral("10.0.0.%1").arg(n), 50000); }

    // Until every event, delivery and host call has run.
    void settle()
    {
        // All three counts must be zero in the same check, because finishing one kind of work can
        // start another. Without a bloc, its handlers are skipped.
        EXPECT_TRUE(testing_support::waitUntil(
            [&] {
                return (!bloc || bloc->runningHandlers() == 0) && morvi::pendingPosts() == 0 && CreatorLookups::runningHostCalls() == 0;
            },
            5s));
    }

    // Needs makeBloc first, as the bloc is null until then.
    const CreatorData &data() const { return bloc->state().data; }
    QStringList labels() const
    {
        QStringList out;
        for (const auto &p : data().paths)
            out << p.label;
        return out;
    }
    // Per column, the ids in its cells ("-" for empty), "|" between columns.
    static QString grid(const QList<Path> &paths)
    {
        QStringList cols;
        for (const auto &p : paths) {
            QStringList cells;
            // A column with module 3 in slot 1 and then an empty cell gives "3.1 -"; a second
            // column with "4.2" makes the whole "3.1 - | 4.2".
            for (const auto &m : p.moduleRepositories)
                cells << (m ? QStringLiteral("%1.%2").arg(m->id()).arg(m->slotNumber()) : QStringLiteral("-"));
            cols << cells.join(QLatin1Char(' '));
        }
        return cols.join(QStringLiteral(" | "));
    }

    std::shared_ptr<CreatorRecorder> recorder = std::make_shared<CreatorRecorder>();
    // Declared before manager and bloc, so it is destroyed after them.
    MemoryHostFarm farm;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> bloc;
    bool loaderResult = true;
    std::shared_ptr<QStringList> loaded = std::make_shared<QStringList>();
};

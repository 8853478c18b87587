// Applying a saved snapshot to 4 simulated hosts with 6 modules of 50
// controls each (loopback, simulators in this process): the time from the
// tap on the tile until the creator's isSnapshotLoading is false again, and
// the commands each host and its modules received, by kind. Every module
// stands in a path of its own with a label and 48 V on; slot 1 of every
// host is in one gang.
//
// Before the first apply every control value was moved on the devices; the
// second apply follows at once, so it should send no control command.
// Targets per host and apply:
//   control    one per control whose value differs (second apply: 0)
//   routing    only the push's multi-object commands (counter routingPdus)
//   names      one per path from each of the clear, the push and the labels
//   phantom    one per path with a module and 48 V
//   slotLabel  one per module and one per gang member
#include "bench_main.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/application/default_snapshot_creator_loader.h"
#include "feature/device_manager/device_manager.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/gang_3/gang_repository.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/snapshot/application/snapshot_bloc.h"
#include "core/platform/platform_services.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "async/dispatcher.h"
#include "fakes/fake_dns_sd.h"
#include "sim/sim_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>

using namespace std::chrono_literals;

namespace {

constexpr int kHosts = 4;
constexpr int kSlots = 6;
constexpr int kControls = 50;
// Address and port come from the process id, so two runs at the same time seldom meet. Process
// 1234 gives octet 140 + 34 = 174 and port 42000 + 234 * 30 = 49020; the highest port, 56970,
// still fits quint16.
const int kSecondOctet = 140 + ::getpid() % 40;
const quint16 kPort = quint16(42000 + (::getpid() % 500) * 30);

// The simulators and the app share this thread, so waiting has to keep the event loop turning. The
// condition is asked once more at the end, so that one met in the last turn counts although the
// time is up.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Drives a coroutine from plain code. The wrapper lambda and its task are named locals because the
// coroutine reaches finished and out through the lambda's captures, which must live until it ends.
template<typename T>
T run(QCoro::Task<T> task)
{
    bool finished = false;
    std::optional<T> out;
    auto body = [&]() -> QCoro::Task<> {
        out = co_await std::move(task);
        finished = true;
    };
    auto t = body();
    spinUntil([&] { return finished; }, 60000);
    return *out;
}
// A separate overload because std::optional<void> does not exist.
void run(QCoro::Task<> task)
{
    bool finished = false;
    auto body = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        finished = true;
    };
    auto t = body();
    spinUntil([&] { return finished; }, 60000);
}

// Answers a save request at once with the path set in answer; the two pick requests come back
// empty.
struct SaveDialog : FileDialogService {
    QString answer;
    QCoro::Task<QStringList> pickFiles(QString, QString, QStringList, bool) override { co_return QStringList(); }
    QCoro::Task<std::optional<QString>> pickDirectory(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(QString, QString, QString, QStringList) override { co_return answer; }
};

// Takes the preset for everything but the serial number and the controls. The object numbers 1001
// to 1050 are relied on elsewhere: tally() recognises control commands by that range and
// moveAllValues() writes to them.
morvi::sim::ModuleConfig benchModule(int host, int slot)
{
    auto m = *morvi::sim::modulePreset(QStringLiteral("channel"));
    m.serialNumber = QStringLiteral("AP-%1-%2").arg(host).arg(slot);
    m.controls.clear();
    for (int c = 0; c < kControls; ++c) {
        morvi::sim::ControlConfig k;
        k.type = QStringLiteral("knob");
        k.name = QStringLiteral("knob%1").arg(c);
        k.objectNumber = quint32(1001 + c);
        k.minValue = -20;
        k.maxValue = 20;
        k.initial = 0;
        // Ten knobs to a row, 36 apart and 30 wide, so none overlap: knob 23 lands at x = 20 + 3 *
        // 36 = 128, y = 20 + 2 * 36 = 92.
        k.x = 20 + (c % 10) * 36;
        k.y = 20 + (c / 10) * 36;
        k.width = k.height = 30;
        m.controls << k;
    }
    return m;
}

// Commands by kind and PDUs, of one host and its modules.
struct Tally {
    std::map<std::string, int> commands;
    int pdus = 0;
    int routingPdus = 0;
};

// The order of the tests matters. The routing range is decided by object number alone, so a {2, 7}
// command to an object in it counts as routing, while the same method on object 20003 falls
// through to names.
std::string hostKind(const morvi::sim::Command &c)
{
    if (c.target >= morvi::sim::kMatrixONo && c.target < 20000)
        return "routing";
    if (c.target > 20000 && c.target < 30000 && c.method == morvi::sim::MethodId{2, 9})
        return "slotLabel";
    if (c.target > 30000 && c.target < 40000 && c.method.index == 2)
        return "phantom";
    if (c.method == morvi::sim::MethodId{2, 7})
        return "names";
    return "other";
}

// Counts what was recorded since the last clearRecords(), for the host first and then for its
// modules. Both add to the same pdus figure.
Tally tally(const morvi::sim::SimHost &sim)
{
    Tally t;
    for (const auto &r : sim.records()) {
        // Records without a command are not counted as PDUs.
        if (r.decoded.pdu.commands.isEmpty())
            continue;
        ++t.pdus;
        bool routing = false;
        for (const auto &c : r.decoded.pdu.commands) {
            const std::string kind = hostKind(c);
            ++t.commands[kind];
            routing = routing || kind == "routing";
        }
        // A PDU counts once however many routing commands it holds: five in one PDU add 5 to the
        // routing kind but 1 to routingPdus.
        t.routingPdus += routing ? 1 : 0;
    }
    for (const auto *module : sim.modules())
        for (const auto &r : module->records()) {
            if (r.decoded.pdu.commands.isEmpty())
                continue;
            ++t.pdus;
            for (const auto &c : r.decoded.pdu.commands) {
                const bool set = c.target > 1000 && c.target < 2000 && c.method.index == 2 && (c.method.level == 4 || c.method.level == 5);
                ++t.commands[set ? "control" : "moduleOther"];
            }
        }
    return t;
}

// Owns the simulators and the app objects that talk to them, all on one event loop. The
// constructor returns only when every host and module is up, so the other methods can look them up
// without waiting.
class Rig {
public:
    Rig()
    {
        // This list is static and outlives a rig, so it is emptied before a manager is made.
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().add<FileDialogService>(QStringLiteral("file_picker"), dialog);
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("dnssd"), std::make_shared<FakeDnsSd>());
        // Shared settings too, changed before the first host is added. One attempt and short
        // pauses keep the start quick.
        auto &s = ConnectionSettings::current();
        s.attempts = 1;
        s.readyTimeout = 3000ms;
        s.retryPause = 10ms;
        s.requestTimeout = 5000ms;
        s.httpTimeout = 5000ms;
        ModuleRepositoryOnline::initRetryPause() = 50ms;
        for (int h = 0; h < kHosts; ++h) {
            morvi::sim::HostConfig cfg;
            cfg.address = QHostAddress(QStringLiteral("127.%1.7.%2").arg(kSecondOctet).arg(h + 1));
            cfg.port = kPort;
            cfg.staticIpPort = -1;
            cfg.serialNumber = QStringLiteral("AP-HOST-%1").arg(h);
            cfg.restrictedInputs = {};
            for (int slot = 1; slot <= kSlots; ++slot)
                cfg.modules.insert(slot, benchModule(h, slot));
            sims.push_back(std::make_unique<morvi::sim::SimHost>(cfg));
            if (!sims.back()->start())
                qFatal("simulator did not start: %s", qPrintable(sims.back()->errorString()));
        }
        DeviceManagerSettings settings;
        settings.firstHostListDelay = 1ms;
        settings.reconnectInterval = 20ms;
        manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
        run(manager->init());
        creator = std::make_unique<CreatorBloc>(*manager, DefaultSnapshotCreatorLoader::factory());
        gangs = std::make_unique<GangRepository>(manager->hostRepositoriesStream(), manager->hosts(), manager->moduleRepositoriesStream(),
                                                 manager->moduleRepositories(), manager->snapshotNotifier().snapshotStream());
        strip = std::make_unique<SnapshotBloc>(*manager);
        for (const auto &sim : sims)
            manager->addHost(sim->config().address.toString(), sim->config().port);
        if (!spinUntil(
                [&] {
                    if (manager->hosts().size() != kHosts)
                        return false;
                    for (const auto &m : manager->moduleRepositories())
                        if (m->presetModule().presetRives.size() < kControls)
                            return false;
                    // An empty or partial module list passes the loop above, so the count is
                    // needed as well: 4 * 6 = 24 modules.
                    return manager->moduleRepositories().size() == kHosts * kSlots;
                },
                120000))
            qFatal("hosts did not come up: %d hosts, %d modules", int(manager->hosts().size()), int(manager->moduleRepositories().size()));
        settle();
    }
    // The blocs are closed and left to finish while everything they use still exists. Then the
    // users of the manager go before the manager, and the simulators last, so that the hosts close
    // against a living peer.
    ~Rig()
    {
        strip->close();
        creator->close();
        settle();
        strip.reset();
        creator.reset();
        gangs.reset();
        // Iterates over a copy, since the event loop runs during each close and the manager's list
        // could change under the loop.
        for (const auto &h : QList(manager->hosts()))
            run(h->close());
        manager.reset();
        sims.clear();
        PlatformServices::instance().clear();
    }

    // Waits until neither bloc has a handler running and no posted call or host call is
    // outstanding, then gives the loop one more turn for what the last of them queued. Steps that
    // read bloc state after an add() depend on it.
    void settle()
    {
        spinUntil(
            [&] {
                return creator->runningHandlers() == 0 && (!strip || strip->runningHandlers() == 0) && morvi::pendingPosts() == 0 &&
                    CreatorLookups::runningHostCalls() == 0;
            },
            60000);
        QCoreApplication::processEvents();
    }
    // Found by address, because the manager's order of hosts need not be that of sims.
    HostRepositoryPtr hostOf(int h) const
    {
        for (const auto &host : manager->hosts())
            if (host->address() == sims[h]->config().address.toString())
                return host;
        return nullptr;
    }
    ModuleRepositoryPtr module(int h, int slot) const
    {
        for (const auto &m : hostOf(h)->moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        return nullptr;
    }

    // Every module in a column of its own, labelled, 48 V on; slot 1 of
    // every host ganged; pushed; saved as the strip's one snapshot.
    void buildAndSave(const QString &file)
    {
        for (int h = 0; h < kHosts; ++h)
            for (int slot = 1; slot <= kSlots; ++slot) {
                // The target index is the present number of paths, one past the last: with five
                // paths the module goes to index 5. The settle() below is needed before the next
                // module, or the count would be stale.
                creator->add(CreatorModuleDragAccepted(module(h, slot), true, std::nullopt, std::nullopt,
                                                       static_cast<int>(creator->state().data.paths.size()), 0, false));
                settle();
            }
        const int columns = static_cast<int>(creator->state().data.paths.size());
        for (int c = 0; c < columns; ++c) {
            creator->add(CreatorPathTitleChanged(QStringLiteral("Path %1").arg(c + 1), c));
            // The event carries the mute, so false is what turns 48 V on.
            creator->add(Creator48VMuteChanged(false, c));
        }
        settle();
        QStringList members;
        for (int h = 0; h < kHosts; ++h)
            members << module(h, 1)->serialNumber();
        run(gangs->createGang(std::nullopt, module(0, 1)->modelGuid().string(), members, GangType::absolute));
        // The gang has to show in the repository's list before the save, because SnapshotSaved
        // carries that list along.
        spinUntil([&] { return gangs->gangs().size() == 1; }, 10000);
        for (int h = 0; h < kHosts; ++h)
            run(hostOf(h)->pushCurrentStateIntoHost());
        settle();
        // Set before the event is added, as the dialog replies at once with whatever it holds.
        dialog->answer = file;
        strip->add(SnapshotSaved(GangListExtension::gangData(gangs->gangs())));
        settle();
        // apply() taps tile 0, so there must be exactly one snapshot from here on.
        if (strip->state().data.resolvedSnapshots.size() != 1)
            qFatal("the snapshot was not saved");
    }

    // Every control of every module moved on the device.
    void moveAllValues(double to)
    {
        // Written straight to the simulated devices, not through the app, so the app has to learn
        // of the moves as it would from real ones.
        for (const auto &sim : sims)
            for (auto *m : sim->modules())
                for (int c = 0; c < kControls; ++c)
                    m->setValue(quint32(1001 + c), morvi::sim::Value::ofNumber(to));
        // An apply is measured by the values that differ, so it must not start while the app still
        // holds old ones. The exact comparison works for whole numbers such as -19, which floating
        // point holds without rounding.
        spinUntil(
            [&] {
                for (const auto &m : manager->moduleRepositories())
                    for (const auto &r : m->presetModule().presetRives)
                        if (r.value != to)
                            return false;
                return true;
            },
            30000);
        settle();
    }

    // From the tap on tile 0 until the creator stops loading; milliseconds.
    double apply()
    {
        // Hosts and modules keep separate records, and tally() reads both, so both are cleared for
        // the counts to cover this apply alone.
        for (const auto &sim : sims) {
            sim->clearRecords();
            for (auto *m : sim->modules())
                m->clearRecords();
        }
        // Loading is already false before the tap, so waiting for false alone would end at once.
        // The listener latches the first true, even a brief one.
        bool started = false;
        auto sub = creator->listen([&](const CreatorState &s) { started = started || s.data.isSnapshotLoading; });
        QElapsedTimer t;
        t.start();
        strip->add(SnapshotSelected(0));
        spinUntil([&] { return started && !creator->state().data.isSnapshotLoading; }, 60000);
        // Taken before settle(): commands that trail in later are still counted by report() but
        // add nothing to the time.
        const double ms = double(t.nsecsElapsed()) / 1e6;
        sub.cancel();
        settle();
        return ms;
    }
    // The same event as in apply(): a tap on the selected tile lets it go. Without it the next
    // apply() would deselect instead of loading.
    void deselect()
    {
        strip->add(SnapshotSelected(0));
        settle();
    }

    // Built by its initializer, so it exists when the constructor body registers it; kept here so
    // that buildAndSave() can set the answer.
    std::shared_ptr<SaveDialog> dialog = std::make_shared<SaveDialog>();
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> creator;
    std::unique_ptr<GangRepository> gangs;
    std::unique_ptr<SnapshotBloc> strip;
};

// Counter names join prefix, host and kind, as in "1st_h0_control".
void report(benchmark::State &state, const Rig &rig, const std::string &prefix)
{
    for (int h = 0; h < kHosts; ++h) {
        const Tally t = tally(*rig.sims[h]);
        const std::string p = prefix + "h" + std::to_string(h) + "_";
        // A kind that never occurred has no entry and so no counter: a second apply without
        // control commands shows no "2nd_h0_control" rather than a zero.
        for (const auto &[kind, n] : t.commands)
            state.counters[p + kind] = n;
        state.counters[p + "pdus"] = t.pdus;
        state.counters[p + "routingPdus"] = t.routingPdus;
    }
}

void BM_SnapshotApply(benchmark::State &state)
{
    // Declared before the rig and so removed after it; the snapshot file outlasts everything that
    // may read it.
    QTemporaryDir dir;
    Rig rig;
    rig.buildAndSave(dir.filePath(QStringLiteral("bench.json")));
    for (auto _ : state) {
        // The knobs were saved at their initial 0, so at -19 all of them differ: 6 * 50 = 300
        // control commands expected per host.
        rig.moveAllValues(-19);
        const double first = rig.apply();
        // Google Benchmark takes seconds. Only the first apply is the benchmark's time; the second
        // appears as a counter.
        state.SetIterationTime(first / 1000.0);
        state.counters["first_ms"] = first;
        report(state, rig, "1st_");
        rig.deselect();
        const double second = rig.apply();
        state.counters["second_ms"] = second;
        report(state, rig, "2nd_");
        rig.deselect();
    }
}
// Manual time keeps the setup and the waits out of the figure. One iteration holds both applies,
// and a further one would overwrite the counters.
BENCHMARK(BM_SnapshotApply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}

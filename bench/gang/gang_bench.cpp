// One gang of 24 modules over 4 simulated hosts of six slots each, on
// loopback: commands and time of one knob change repeated across the gang,
// and a rebuild of the gang list over the 24 slot labels.
#include "bench_main.h"
#include "feature/gang/domain/gang_label.h"
#include "feature/gang_3/gang_repository.h"
#include "feature/host/application/repository/host_repository_online.h"
#include "feature/rive/rive_manager.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// 4 hosts of 6 slots make the gang of 24, and 23 targets besides the source. Both numbers are
// written out as literals further down, so they must change along with these two.
constexpr int kHosts = 4;
constexpr int kSlots = 6;
constexpr quint32 kGain = 1002;  // the channel's gain knob, -20 to 20
// Both values come from the process id, so that runs side by side seldom meet. Process 1234 gets
// octet 180 + 34 = 214 and port 41000 + 234 * 30 = 48020; the highest possible port, 55970, still
// fits a quint16.
const int kSecondOctet = 180 + ::getpid() % 40;
const quint16 kPort = quint16(41000 + (::getpid() % 500) * 30);

QString addressOf(int i)
{
    return QStringLiteral("127.%1.28.%2").arg(kSecondOctet).arg(1 + i);
}

// Runs the event loop on this thread until done() holds or ms have passed. done() is asked once
// more at the end, so a condition met in the last turn still counts; it must therefore bear
// repeated calls. A predicate that is always false makes this a plain wait that keeps events
// moving.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Turns the end of a task into flags that a polling loop can read. done is set after an exception
// too, so the waiter stops at once instead of running into its time-out.
QCoro::Task<> markDone(QCoro::Task<> task, bool *done, bool *failed)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failed = true;
    }
    *done = true;
}

// True only if the task ended within ms and did not throw.
bool run(QCoro::Task<> task, int ms)
{
    bool done = false, failed = false;
    morvi::spawn(markDone(std::move(task), &done, &failed), "gang bench");
    return spinUntil([&] { return done; }, ms) && !failed;
}

// The simulators, the host repositories and a gang repository over them,
// with one gang of every module. Built once: connecting is not measured.
class GangFarm {
public:
    // Each failure assigns the message first and then returns false through the comma operator.
    // The simulators are all up before the first repository connects.
    bool start(std::string *error)
    {
        for (int i = 0; i < kHosts; ++i) {
            morvi::sim::HostConfig cfg;
            cfg.address = QHostAddress(addressOf(i));
            cfg.port = kPort;
            cfg.staticIpPort = -1;
            cfg.serialNumber = QStringLiteral("BENCH-GANG-%1").arg(i + 1);
            for (int s = 1; s <= kSlots; ++s)
                cfg.modules.insert(s, *morvi::sim::modulePreset(QStringLiteral("channel")));
            sims.push_back(std::make_unique<morvi::sim::SimHost>(cfg));
            if (!sims.back()->start())
                return *error = "simulator did not start: " + sims.back()->errorString().toStdString(), false;
        }
        for (int i = 0; i < kHosts; ++i) {
            auto host = std::make_shared<HostRepositoryOnline>(
                addressOf(i), [](const QString &) { return false; }, [](const QString &, bool) {}, kPort, nullptr, &rive, [](int) {});
            // The result is not looked at here; the wait below decides whether every host has its
            // modules.
            run(host->init(), 30000);
            hosts << host;
        }
        // A listed module is not enough: its riveData must also have arrived and hold something,
        // for all 24.
        const bool ready = spinUntil(
            [&] {
                for (const auto &h : hosts) {
                    if (h->moduleRepositories().size() != kSlots)
                        return false;
                    for (const auto &m : h->moduleRepositories())
                        if (!m->riveData() || m->riveData()->isEmpty())
                            return false;
                }
                return true;
            },
            30000);
        if (!ready)
            return *error = "modules did not load", false;
        for (const auto &h : hosts)
            modules << h->moduleRepositories();
        // Announced after it is made, as the device manager announces hosts
        // that arrive after the root made the repository.
        repo = std::make_unique<GangRepository>(hostStream, QList<HostRepositoryPtr>{}, moduleStream, QList<ModuleRepositoryPtr>{},
                                                snapshots);
        hostStream.add(hosts);
        moduleStream.add(modules);
        // Gives the repository time to take in both announcements before a gang is asked for.
        spinUntil([] { return false; }, 200);
        QStringList serials;
        for (const auto &m : modules)
            serials << m->serialNumber();
        // All modules come from the same preset, so the first one's model stands for the whole
        // gang.
        if (!run(repo->createGang(1, modules.first()->modelGuid().string(), serials, GangType::absolute), 10000))
            return *error = "createGang failed", false;
        // The end of createGang is not taken as proof. The gang has to show up in the repository's
        // own list with all its members.
        if (!spinUntil([&] { return repo->gangs().size() == 1 && repo->gangs().first().data.moduleSerialNumbers.size() == 24; }, 10000))
            return *error = "the gang of 24 did not come back", false;
        return true;
    }

    // The gang repository goes first, then the hosts are closed while their simulators still run.
    // The simulators are the first member and so are destroyed last. After a start() that failed
    // early, repo may be null and hosts empty, and the wait for closing ends at once.
    ~GangFarm()
    {
        repo.reset();
        int closed = 0;
        // Host and counter are passed as parameters, not captured: parameters live in the
        // coroutine's frame, whereas captures would vanish with the temporary lambda at the first
        // suspension.
        for (const auto &h : hosts)
            morvi::spawn(
                [](HostRepositoryPtr host, int *n) -> QCoro::Task<> {
                    co_await host->close();
                    ++*n;
                }(h, &closed),
                "gang bench close");
        spinUntil([&] { return closed == int(hosts.size()); }, 10000);
        modules.clear();
        hosts.clear();
        spinUntil([] { return false; }, 50);
    }

    // SetSetting commands to the gain knob, over all modules but the first.
    int targetSettings() const
    {
        // The count runs from the start of the simulators, so callers compare two readings.
        int n = 0;
        for (int i = 0; i < kHosts; ++i)
            for (int s = 1; s <= kSlots; ++s) {
                if (i == 0 && s == 1)
                    continue;
                for (const auto &c : sims[i]->module(s)->commands(kGain))
                    n += c.method == morvi::sim::MethodId{5, 2};
            }
        return n;
    }
    // Counts commands of every kind, not just those to the gain knob, so anything sent back to the
    // source shows up.
    int sourceCommands() const { return sims[0]->module(1)->commands().size(); }
    // Searches by host address and slot instead of taking a list position, because this must be
    // the same module that targetSettings() leaves out: host 0, slot 1.
    ModuleRepositoryPtr source() const
    {
        for (const auto &m : modules)
            if (m->hostUrl().url() == hosts.first()->deviceUrl() && m->slotNumber() == 1)
                return m;
        return modules.first();
    }

    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    // The hosts hold a pointer to this, so it is declared before them and outlives them.
    RiveManager rive;
    QList<HostRepositoryPtr> hosts;
    QList<ModuleRepositoryPtr> modules;
    morvi::Broadcast<QList<HostRepositoryPtr>> hostStream;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> moduleStream;
    morvi::Broadcast<Snapshot> snapshots;
    std::unique_ptr<GangRepository> repo;
};

// Points to the farm that main owns, and is set only while the benchmarks run.
GangFarm *g_farm = nullptr;

// From the source's change (as its faceplate makes it) until the last of the
// other 23 simulators has its SetSetting.
void BM_PropagateOneKnobChange(benchmark::State &state)
{
    GangFarm &farm = *g_farm;
    const ModuleRepositoryPtr source = farm.source();
    double value = 0;
    // fewest starts at the expected 23, so it can only show a shortfall; surplus commands raise
    // the average instead.
    long changes = 0, propagated = 0, toSource = 0, fewest = 23;
    bool complete = true;
    for (auto _ : state) {
        // Runs 1 to 10, then jumps to -10 and climbs again. Each value differs from the one
        // before, so every step is a real change, and all lie within the knob's range.
        value = value >= 10 ? -10 : value + 1;
        const int before = farm.targetSettings();
        const int sourceBefore = farm.sourceCommands();
        source->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::none, value);
        // The target is 23 more commands in total than before the change. One miss leaves complete
        // false for the rest of the run.
        complete &= spinUntil([&] { return farm.targetSettings() >= before + 23; }, 5000);
        state.PauseTiming();
        spinUntil([] { return false; }, 20);  // echoes, and anything that would come back
        // Counted after the extra wait, so late or repeated commands are included: exactly one per
        // member gives 23.
        propagated += farm.targetSettings() - before;
        fewest = std::min(fewest, long(farm.targetSettings() - before));
        toSource += farm.sourceCommands() - sourceBefore;
        ++changes;
        state.ResumeTiming();
    }
    state.counters["pdus_to_other_members_per_change"] = double(propagated) / double(changes);
    state.counters["commands_to_source_per_change"] = double(toSource) / double(changes);
    state.counters["fewest_pdus_in_one_change"] = double(fewest);
    state.counters["all_reached"] = complete ? 1 : 0;
}
// Wall time, because the figure wanted includes waiting for commands to arrive, not just this
// thread's CPU.
BENCHMARK(BM_PropagateOneKnobChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The labels are not changed between iterations, so each one repeats the same rebuild over the
// same input.
void BM_RebuildOver24Labels(benchmark::State &state)
{
    GangFarm &farm = *g_farm;
    bool ok = true;
    for (auto _ : state)
        ok &= run(farm.repo->updateGangData(), 5000);
    int carriers = 0;
    for (const auto &h : farm.hosts)
        for (const QString &label : h->hostSlotLabels().allLabels())
            carriers += GangLabel::isGangLabel(label);
    state.counters["slots_carrying_a_label"] = carriers;
    state.counters["gangs"] = double(farm.repo->gangs().size());
    // first() needs an element, so an empty list is reported as 0 members.
    state.counters["members"] = farm.repo->gangs().isEmpty() ? 0.0 : double(farm.repo->gangs().first().data.moduleSerialNumbers.size());
    state.counters["ok"] = ok ? 1 : 0;
}
BENCHMARK(BM_RebuildOver24Labels)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A reference to the shared settings, changed before the farm makes its first connection.
    auto &s = ConnectionSettings::current();
    s.attempts = 1;
    s.readyTimeout = std::chrono::milliseconds(10000);
    s.requestTimeout = std::chrono::milliseconds(20000);
    morvi::bench::initialize(&argc, argv);
    {
        // The inner scope destroys the farm, also on the early return, while app still exists; its
        // destructor needs the event loop to close the hosts.
        GangFarm farm;
        std::string error;
        if (!farm.start(&error)) {
            fprintf(stderr, "gang bench: %s\n", error.c_str());
            return 1;
        }
        g_farm = &farm;
        morvi::bench::runSpecifiedBenchmarks();
        g_farm = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

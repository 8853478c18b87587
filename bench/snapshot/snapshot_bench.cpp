// Writing and reading a large snapshot: 16 hosts with 6 modules of 200
// controls each, every module placed in a path. Figures to watch: time per
// write and per read, and the file size (counter "bytes"); both directions
// should stay well under 100 ms in a Release build.
//
// One resolution against the present system for 4, 8, 12 and 16 snapshot
// hosts, every host holding the same six models (identical frames: every
// snapshot host scores against every present host, the matcher's worst
// case). Target: under 100 ms at 16.
#include "bench_main.h"
#include "feature/snapshot/application/snapshot_bloc_helper.h"
#include "feature/snapshot/domain/snapshot.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kHosts = 16;
constexpr int kModules = 6;
constexpr int kControls = 200;

PresetModule record(int host, int slot)
{
    PresetModule m;
    m.id = host * 10 + slot;
    m.guid = GUID({0}, {1, 2, 3}, {0, 0, 0, slot});
    m.name = QStringLiteral("Model %1").arg(slot);
    m.slotNumber = slot;
    m.serialNumber = QStringLiteral("SN-%1-%2").arg(host).arg(slot);
    for (int c = 0; c < kControls; ++c)
        m.presetRives << PresetRive{QStringLiteral("control %1").arg(c), c * 0.37 - 20.0, c % 3};
    return m;
}

Snapshot bigSnapshot()
{
    Snapshot s;
    for (int h = 0; h < kHosts; ++h) {
        SnapshotHost host;
        host.hostName = QStringLiteral("HOST-%1").arg(h);
        for (int slot = 1; slot <= kModules; ++slot) {
            host.presetModules << record(h, slot);
            Path p;
            p.hostPathIndex = h;
            p.creatorPathIndex = h * kModules + slot - 1;
            p.pathIndex = slot - 1;
            p.label = QStringLiteral("Path %1").arg(slot);
            p.input = QString::number(slot);
            p.output = QString::number(slot);
            p.presetModules = {host.presetModules.last(), std::nullopt};
            host.paths << p;
            host.inputPorts << Port(QString::number(slot), slot - 1, 300 + slot);
            host.outputPorts << Port(QString::number(slot), slot - 1);
        }
        host.busses << Bus(1, 0xFFE53935, 0, {1, 2});
        host.slotCount = kModules;
        s.hosts << host;
    }
    GangData g;
    g.guid = GUID({0}, {1, 2, 3}, {0, 0, 0, 1});
    g.gangColorId = 2;
    for (int h = 0; h < kHosts; ++h)
        g.moduleSerialNumbers << GangedModule{QStringLiteral("ws://10.0.0.%1:50000/v0").arg(h + 1), 1};
    s.gangDatas << g;
    return s;
}

void BM_SnapshotWrite(benchmark::State &state)
{
    const Snapshot s = bigSnapshot();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = JsonUtil::dumpUtf8(s.toJson());
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_SnapshotWrite)->Unit(benchmark::kMillisecond);

void BM_SnapshotRead(benchmark::State &state)
{
    const QByteArray text = JsonUtil::dumpUtf8(bigSnapshot().toJson());
    for (auto _ : state) {
        const Snapshot s = Snapshot::fromJson(JsonUtil::parse(text));
        benchmark::DoNotOptimize(s.hosts.size());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_SnapshotRead)->Unit(benchmark::kMillisecond);

// n hosts, each the same six models with 50 controls, in host order.
QList<SnapshotHost> framesOfOneKind(int n)
{
    QList<SnapshotHost> hosts;
    for (int h = 0; h < n; ++h) {
        SnapshotHost host;
        host.hostName = QStringLiteral("HOST-%1").arg(h);
        for (int slot = 1; slot <= kModules; ++slot) {
            PresetModule m = record(h, slot);
            m.presetRives.resize(50);
            host.presetModules << m;
            Path p;
            p.hostPathIndex = h;
            p.pathIndex = slot - 1;
            p.input = QString::number(slot);
            p.presetModules = {m};
            host.paths << p;
        }
        host.slotCount = kModules;
        hosts << host;
    }
    return hosts;
}

void BM_ResolveSnapshot(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Snapshot selected;
    selected.id = QStringLiteral("bench");
    selected.hosts = framesOfOneKind(n);
    Snapshot present;
    present.hosts = framesOfOneKind(n);
    qsizetype conflicts = 0;
    bool filtered = true;
    for (auto _ : state) {
        const Snapshot r = SnapshotBlocHelper().resolveSnapshotConflicts(selected, present);
        conflicts = r.conflicts.size();
        filtered = r.filtered;
        benchmark::DoNotOptimize(r.hosts.size());
    }
    state.counters["conflicts"] = double(conflicts);
    state.counters["filtered"] = filtered ? 1 : 0;
}
BENCHMARK(BM_ResolveSnapshot)->Arg(4)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return morvi::bench::runMain(argc, argv);
}

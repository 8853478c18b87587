// Both routing translations on hosts of 20 x 20, 28 x 28 and 99 x 99 crosspoints
// (99 x 99 is the largest the crosspoint object numbers allow).
#include "bench_main.h"
#include "routing_fixture.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {
// Slots and ports for a square matrix of n: 2 x slots + ports = n.
fixture::Host host(int n)
{
    fixture::Host h;
    h.slots = n == 20 ? 6 : n == 28 ? 10 : 40;
    h.inputs = n - 2 * h.slots;
    h.outputs = h.inputs;
    for (int s = 1; s <= h.slots; ++s)
        h.modules << FakeModuleRepository::make(s, s, s % 5 == 0 ? QStringList{"in", "insert"} : QStringList{"in", "out"});
    return h;
}

// Realistic paths: every module placed, chains of up to three per path.
HostCreatorData data(fixture::Host &h)
{
    HostCreatorData d;
    for (int i = 0; i < h.inputs; ++i) {
        d.inputPorts << Port(QString::number(i + 1), i);
        d.outputPorts << Port(QString::number(i + 1), i);
        Path p;
        p.pathIndex = i;
        p.input = QString::number(i + 1);
        p.output = QString::number(i + 1);
        p.moduleRepositories = {nullptr, nullptr, nullptr, nullptr};
        d.paths << p;
    }
    for (int s = 0; s < h.modules.size(); ++s)
        d.paths[(s / 3) % d.paths.size()].moduleRepositories[s % 3] = h.modules[s];
    return d;
}

template<typename F>
void drive(F &&f)
{
    bool done = false;
    auto task = f(done);
    while (!done)
        QCoreApplication::processEvents();
}

void BM_PathsToMatrix(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    auto h = host(n);
    const auto d = data(h);
    for (auto _ : state)
        benchmark::DoNotOptimize(h.toMatrix(d));
}

void BM_MatrixToPaths(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    auto h = host(n);
    const auto m = h.toMatrix(data(h));
    for (auto _ : state) {
        drive([&](bool &done) -> QCoro::Task<void> {
            auto t = h.translator(m);
            benchmark::DoNotOptimize(co_await t.acquire());
            done = true;
        });
    }
}
}  // namespace

BENCHMARK(BM_PathsToMatrix)->Arg(20)->Arg(28)->Arg(99);
BENCHMARK(BM_MatrixToPaths)->Arg(20)->Arg(28)->Arg(99);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}

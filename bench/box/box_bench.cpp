// Appends with flush, and opening a box of 10,000 entries.
#include "bench_main.h"
#include "box/box_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace morvi::box;

namespace {

// One row shared by all cases, so that their entries have the same size.
const QString kRow = QStringLiteral("\"12:00:00.000 \u2013 1.1.2024\",\"INFO\",\"DeviceManager.addHost: ws://10.0.0.1:5000/v0\",\"\"");

void BM_AppendWithFlush(benchmark::State &state)
{
    // Declared before the store, so the store is destroyed first and the directory is removed
    // after it.
    QTemporaryDir dir;
    BoxStore store;
    store.setDirectory(dir.path());
    auto box = store.openBox("append");
    for (auto _ : state) {
        box->add(Value(kRow));
        // Flushing inside the loop makes each iteration the cost of one entry with its own flush.
        box->flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendWithFlush)->Unit(benchmark::kMicrosecond);

void BM_AppendWithoutFlush(benchmark::State &state)
{
    QTemporaryDir dir;
    BoxStore store;
    store.setDirectory(dir.path());
    auto box = store.openBox("append");
    for (auto _ : state)
        box->add(Value(kRow));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendWithoutFlush)->Unit(benchmark::kMicrosecond);

void BM_Open10000Entries(benchmark::State &state)
{
    QTemporaryDir dir;
    {
        // The inner scope ends the writing store and its box before the measured store is created
        // on the same directory.
        BoxStore store;
        store.setDirectory(dir.path());
        auto box = store.openBox("open");
        Entries entries;
        for (int i = 0; i < 10000; ++i)
            entries.emplace_back(Key(i), Value(kRow));
        box->putAll(entries);
    }
    BoxStore store;
    store.setDirectory(dir.path());
    for (auto _ : state) {
        auto box = store.openBox("open");
        benchmark::DoNotOptimize(box->length());
        // Closing belongs to the measured time and ends each iteration with the box closed, so
        // every pass starts with an open.
        box->close();
    }
}
BENCHMARK(BM_Open10000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return morvi::bench::runMain(argc, argv);
}

// The preset folder with 1,000 presets of a 50-control module: a full read
// by a new repository (counters "presets" and "peak_rss_kb"), a re-read of
// the unchanged folder, and a save with its re-reads (counter
// "reads_per_save", watch-triggered reads included). Targets in a Release
// build: a full read under 0.5 s; at most two reads per save.
#include "bench_main.h"
#include "feature/preset/application/preset_file_repository.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kPresets = 1000;
constexpr int kControls = 50;

ModulePreset preset(int n)
{
    ModulePreset p;
    p.fileName = QStringLiteral("Preset %1").arg(n);
    p.moduleDescription = ModelDescription(QStringLiteral("Maker"), QStringLiteral("Channel"), QStringLiteral("1.0"));
    p.guid = GUID({0}, {0, 1, 2}, {0, 0, 0, 3});
    RiveDatum board;
    board.riveWidth = 400.0;
    board.riveHeight = 250.0;
    board.riveArtboard = QStringLiteral("Main");
    for (int c = 0; c < kControls; ++c) {
        RiveControl control;
        control.name = QStringLiteral("control %1").arg(c);
        control.methodId = QStringLiteral("5.2");
        control.objectNumber = 1000 + c;
        control.minMaxWidth = {10.0, 20.0};
        control.minMaxHeight = {30.0, 40.0};
        control.coordinate = {1.5, 2.5};
        control.value = c * 0.37 + n * 0.001;
        board.riveControls << control;
    }
    p.controlData << board;
    return p;
}

// Runs a task made of synchronous steps to its end.
void run(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> t, bool *d) -> QCoro::Task<> {
        co_await t;
        *d = true;
    }(std::move(task), &done);
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

struct Folder {
    QTemporaryDir dir;
    std::unique_ptr<PresetFileRepository> repo;
    Folder()
    {
        repo = std::make_unique<PresetFileRepository>([d = dir.path()] { return d; });
        for (int i = 0; i < kPresets; ++i) {
            QFile f(dir.path() + QStringLiteral("/Preset %1.json").arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write(preset(i).toFileBytes());
        }
    }
};

void BM_ReadAllPresets(benchmark::State &state)
{
    Folder folder;
    for (auto _ : state) {
        state.PauseTiming();
        folder.repo = std::make_unique<PresetFileRepository>([d = folder.dir.path()] { return d; });
        state.ResumeTiming();
        run(folder.repo->readModulePresets());
        benchmark::DoNotOptimize(folder.repo->modulePresets().size());
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["presets"] = double(folder.repo->modulePresets().size());
    state.counters["peak_rss_kb"] = double(usage.ru_maxrss);
}
BENCHMARK(BM_ReadAllPresets)->Unit(benchmark::kMillisecond);

// Files changed within the last two seconds are always decoded: wait that out.
void ageFiles()
{
    QThread::msleep(2100);
}

void BM_ReadUnchangedPresets(benchmark::State &state)
{
    Folder folder;
    ageFiles();
    run(folder.repo->readModulePresets());
    for (auto _ : state)
        run(folder.repo->readModulePresets());
    state.counters["decoded_per_read"] = double(folder.repo->decodeCount() - kPresets) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ReadUnchangedPresets)->Unit(benchmark::kMillisecond);

void BM_SavePreset(benchmark::State &state)
{
    Folder folder;
    ageFiles();
    run(folder.repo->initialize());
    settle(100);
    int n = 0;
    double reads = 0;
    for (auto _ : state) {
        const int before = folder.repo->readCount();
        run(folder.repo->saveModulePreset(preset(n++ % 10)));
        state.PauseTiming();
        settle(30);  // the watch events of the write
        reads += folder.repo->readCount() - before;
        state.ResumeTiming();
    }
    state.counters["reads_per_save"] = reads / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_SavePreset)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}

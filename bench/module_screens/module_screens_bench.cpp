// Faceplate boards: one frame at the module dialog's size, and 24 dashboard
// boards in one offscreen window fed meter maps at 30 Hz.
#include "bench_main.h"
#include "../../tests/app/feature/module/application/fake_module_data_repository.h"
#include "../../tests/fakes/fake_module_repository.h"

#include "feature/module/application/module_rive_bloc.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "riv/riv_file.h"
#include "riv/riv_scene.h"
#include "riv/riv_writer.h"

#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {
// Builds the picture in memory and decodes it again, so no asset file is needed. On the 400 x 250
// artboard the last knob spans x 330 to 386 and the last meter x 110 to 130. The names k0 to k5
// and m0 to m3 are the inputs that the benchmarks set and read back.
std::shared_ptr<const morvi::riv::File> faceplate()
{
    using morvi::riv::ControlLayout;
    morvi::riv::FaceplateLayout main{QStringLiteral("Main"), QSizeF(400, 250), 0xFF202020, {}};
    for (int i = 0; i < 6; ++i)
        main.controls.push_back({ControlLayout::Kind::Knob, QStringLiteral("k%1").arg(i), QRectF(10 + i * 64, 40, 56, 56), 0, 100, 50});
    for (int i = 0; i < 4; ++i)
        main.controls.push_back({ControlLayout::Kind::Meter, QStringLiteral("m%1").arg(i), QRectF(20 + i * 30, 120, 20, 120), 0, 1, 0});
    return morvi::riv::File::decode(morvi::riv::writeFaceplates({main}));
}

// Times one whole frame: two inputs set, one step of scene time, and the drawing. To fit 400 x 250
// into 843 x 526 the scale is the smaller of 2.1075 and 2.104, so the height decides.
void BM_BoardFrame843x526(benchmark::State &state)
{
    auto scene = morvi::riv::createScene(faceplate());
    QImage target(843, 526, QImage::Format_ARGB32_Premultiplied);
    double v = 0;
    for (auto _ : state) {
        // Runs 1, 2 ... 100, 0 and round again, so no frame repeats the value before it and the
        // scene always has a change to take in.
        v = v >= 100 ? 0 : v + 1;
        scene->setNumber(QStringLiteral("k0"), v);
        scene->setNumber(QStringLiteral("m0"), v / 100);
        scene->advance(1.0 / 60);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        scene->draw(p, QRectF(target.rect()), morvi::riv::Fit::Contain);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_BoardFrame843x526)->Unit(benchmark::kMicrosecond);

// User plus kernel time of all threads in the process: 2.3 s of user and 1.4 s of system time give
// 3.7.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop idle for the time: no busy polling, so the CPU time
// measured is the boards' own.
void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// 24 boards of 315 x 197, each module's meters fed at 30 Hz for the given
// time. Reports the process's CPU share of one core, repaints per board per
// meter frame, and whether every board shows its last value.
void BM_DashboardBoards24At30Hz(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    // Declared before the modules because they hold a plain pointer to it, so it must be destroyed
    // after them.
    FakeModuleDataRepository data;
    std::vector<std::shared_ptr<FakeModuleRepository>> modules;
    std::vector<std::unique_ptr<ModuleRiveBloc>> blocs;
    auto window = std::make_unique<QWidget>();
    auto *grid = new QGridLayout(window.get());
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    std::vector<ModuleRiveBoard *> boards;
    const auto file = faceplate();
    for (int i = 0; i < 24; ++i) {
        auto module = FakeModuleRepository::make(100 + i, i % 6 + 1);
        QList<RiveControl> controls;
        for (int k = 0; k < 6; ++k) {
            RiveControl c = testControl(QStringLiteral("k%1").arg(k), 50, ControlType::knob, 1000 + k);
            // Percentages of the artboard that match faceplate(): knob k0 covers x 10 to 66 of
            // 400, which is 2.5 to 16.5 %, and the step of 64 is 16 %. Change both places
            // together.
            c.minMaxWidth = {2.5 + k * 16, 16.5 + k * 16};
            c.minMaxHeight = {16, 38};
            controls << c;
        }
        for (int m = 0; m < 4; ++m) {
            // The object numbers 2000 to 2003 are the keys under which the feed below sends
            // levels, so they tie each meter value to its input m0 to m3.
            RiveControl c = testControl(QStringLiteral("m%1").arg(m), 0, ControlType::meter, 2000 + m, 0, 1);
            c.minMaxWidth = {5 + m * 7.5, 10 + m * 7.5};
            c.minMaxHeight = {48, 96};
            controls << c;
        }
        module->setBoards({testBoard(0, MonoPart::left, controls)});
        module->m_boardFile = file;
        module->m_data = &data;
        modules.push_back(module);
        blocs.push_back(std::make_unique<ModuleRiveBloc>(module));
    }
    // Lets the blocs take in their boards first: the next loop dereferences selectedBoard()
    // without a check.
    spinFor(50);
    for (int i = 0; i < 24; ++i) {
        ModuleRiveBoardOptions options;
        options.isInDashboard = true;
        auto *board = new ModuleRiveBoard(*blocs[i], *blocs[i]->state().selectedBoard(), options);
        board->setFixedSize(315, 197);
        // Fills four rows of six: board 13 goes to row 2, column 1, counted from 0.
        grid->addWidget(board, i / 6, i % 6);
        boards.push_back(board);
    }
    window->show();
    // The first paints happen here, before any counter is read, so they do not count as repaints
    // caused by meters.
    spinFor(300);

    double cpuShare = 0, paintsPerFrame = 0;
    bool lastShown = true;
    for (auto _ : state) {
        std::vector<int> paintsBefore;
        for (auto *b : boards)
            paintsBefore.push_back(b->paintCount());
        int frames = 0;
        double level = 0;
        QTimer feed;
        feed.setInterval(33);
        // Captures locals by reference; `feed` is declared after `frames` and `level`, so the
        // timer is gone before they are.
        QObject::connect(&feed, &QTimer::timeout, [&] {
            ++frames;
            // Frame 137 gives level 0.37, hence m0 = 0.37, m1 = 0.63 and m2 = 0.185, while m3
            // stays at 0.25. `level` keeps the last value sent for the check after the feed stops.
            level = (frames % 100) / 100.0;
            for (auto &m : modules)
                m->meteringIndicatorStream().add({{2000, level}, {2001, 1 - level}, {2002, level / 2}, {2003, 0.25}});
        });
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        feed.start();
        spinFor(seconds * 1000);
        feed.stop();
        // Gives the last map time to reach the boards before they are checked. This wait counts in
        // both the CPU and the wall time, so the share stays consistent.
        spinFor(100);
        cpuShare = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
        int paints = 0;
        for (size_t i = 0; i < boards.size(); ++i)
            paints += boards[i]->paintCount() - paintsBefore[i];
        // With 24 boards and 300 frames, 7200 paints give 1.0, one repaint per board and frame. If
        // no frame was sent the result is 0 instead of a division by zero.
        paintsPerFrame = frames ? double(paints) / double(boards.size()) / frames : 0;
        for (auto *b : boards) {
            auto *scene = b->scene();
            // The level lies between 0 and 0.99, so the -1 used for a missing input is always at
            // least 1 away and counts as not shown.
            if (!scene || std::abs(scene->number(QStringLiteral("m0")).value_or(-1) - level) > 1e-9)
                lastShown = false;
        }
    }
    state.counters["cpu_share_of_one_core"] = cpuShare;
    state.counters["repaints_per_board_per_frame"] = paintsPerFrame;
    state.counters["every_board_shows_last_value"] = lastShown ? 1 : 0;
    // The boards go first because they were built on references to the blocs. Deleting a child
    // widget also takes it out of its parent, so the window does not delete it again.
    for (auto *b : boards)
        delete b;
    for (auto &b : blocs)
        b->close();
}
// One iteration already lasts the 10 s given as argument. Real time is reported because the
// process mostly sleeps in the event loop.
BENCHMARK(BM_DashboardBoards24At30Hz)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}

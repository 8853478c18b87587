// The panel's library under metering, without the network: 100 hosts x 6
// modules as tiles in a scrolled list on a 1280 x 800 window (a screenful
// shows), every module's indicator colour changing 30 times a second, as a
// device sends them. Counters: main-thread CPU of the views (cpu_pct), and
// paints per second of all metering marks together and per mark in sight.
// MORVI_BENCH_MS (5000) sets how long it runs.
#include "bench_main.h"
#include "bench_support.h"
#include "fakes/fake_module_repository.h"

#include "feature/module/presentation/widget/module_widget.h"
#include "feature/widgets/can_be_seen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace morvi::bench;

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class PaintTally : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_LibraryMeteringAt30Hz(benchmark::State &state)
{
    constexpr int kHosts = 100;
    constexpr int kModules = 6;
    QList<std::shared_ptr<FakeModuleRepository>> modules;
    QWidget window;
    window.resize(1280, 800);
    auto *scroll = new QScrollArea(&window);
    scroll->setGeometry(window.rect());
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    for (int h = 0; h < kHosts; ++h) {
        QList<ModuleRepositoryPtr> host;
        for (int s = 1; s <= kModules; ++s) {
            auto m = FakeModuleRepository::make(h * 10 + s, s, {}, DeviceUrl(QStringLiteral("127.0.0.%1").arg(h + 1), 50000));
            m->m_state.isLoadedInCreator = true;
            modules << m;
            host << m;
        }
        column->addWidget(new ModuleListWidget(host, true, h + 1, false));
    }
    scroll->setWidget(content);
    window.show();
    QCoreApplication::processEvents();

    PaintTally tally;
    QList<QWidget *> marks;
    for (QWidget *w : content->findChildren<QWidget *>())
        if (w->accessibleName() == QLatin1String("module_library_meter_value")) {
            w->installEventFilter(&tally);
            marks << w;
        }

    // Four indicator codes in turn, each slot on its own phase.
    static constexpr quint32 kColours[4] = {0x00000000u, 0xFF2ECC00u, 0xFFF1C400u, 0xFFE74C00u};
    int step = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        ++step;
        for (const auto &m : modules) {
            const int slot = m->slotNumber();
            m->meteringIndicatorStream().add(MeterValues{{0x1000 + slot, -20.0 + step % 7},
                                                               {0x1100 + slot, double(kColours[(step + slot) % 4])}});
        }
    });
    meter.start(33);
    const int ms = envInt("MORVI_BENCH_MS", 5000);
    for (auto _ : state) {
        {
            QEventLoop settle;  // the first colours and paints
            QTimer::singleShot(500, &settle, &QEventLoop::quit);
            settle.exec();
        }
        tally.paints = 0;
        QElapsedTimer clock;
        clock.start();
        const double before = threadCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.counters["cpu_pct"] = (threadCpuSeconds() - before) * 100.0 / seconds;
        int inSight = 0;
        for (QWidget *w : marks)
            inSight += canBeSeen(w) ? 1 : 0;
        state.counters["marks"] = marks.size();
        state.counters["marks_in_sight"] = inSight;
        state.counters["mark_paints_per_s"] = double(tally.paints) / seconds;
        state.counters["paints_per_s_per_mark_in_sight"] = inSight ? double(tally.paints) / seconds / inSight : 0;
    }
    meter.stop();
}
BENCHMARK(BM_LibraryMeteringAt30Hz)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}

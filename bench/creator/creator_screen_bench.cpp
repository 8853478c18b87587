// The creator's grid on screen, offscreen: 16 columns of 12 placed modules
// (one per in-memory host). One layout plus paint of the window after a
// resize (target: one frame, 16 ms), and one drag move over a cell in the
// bottom-right corner until both auto-scrollers have moved the grid
// (target: 4 ms).
#include "bench_main.h"
#include "app/feature/creator/support/memory_host.h"
#include "async/dispatcher.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/creator/presentation/grid/creator_grid.h"
#include "feature/creator/presentation/grid/creator_grid_content.h"
#include "feature/creator/presentation/grid/grid_item.h"
#include "feature/creator/presentation/view/creator_drag_auto_scroller.h"
#include "feature/creator/presentation/view/creator_scroll_manager.h"
#include "feature/creator/presentation/view/creator_view.h"
#include "feature/module/presentation/widget/module_drag_mime_data.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragMoveEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// 16 paths of 12 slots give 192 placed modules.
constexpr int kPaths = 16;
constexpr int kSlots = 12;
const QSize kWindow(1280, 800);

// Builds the whole creator once and keeps it for the cases. The members depend on those declared
// above them: the manager uses the farm, the bloc the manager, and the view the bloc and both
// cubit and drag objects. The window owns the view, which is why view is a plain pointer.
struct Screen {
    MemoryHostFarm farm;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> bloc;
    CreatorGridSizeCubit sizes;
    CreatorModuleDragBloc drag;
    std::unique_ptr<QWidget> window;
    CreatorView *view = nullptr;

    Screen()
    {
        DeviceManagerSettings settings;
        settings.firstHostListDelay = std::chrono::milliseconds(1);
        manager = std::make_unique<DeviceManager>(farm.factory(), settings);
        for (int h = 0; h < kPaths; ++h) {
            const QString address = QStringLiteral("10.2.%1.1").arg(h + 1);
            MemoryHostConfig cfg;
            cfg.slots = kSlots;
            for (int s = 1; s <= kSlots; ++s)
                cfg.modules << MemoryModule::make(1000 * (h + 1) + s, s, DeviceUrl(address, 50000));
            farm.configs.insert(address + QStringLiteral(":50000"), cfg);
            manager->addHost(address, 50000);
        }
        testing_support::waitUntil([&] { return manager->hosts().size() == kPaths; }, std::chrono::seconds(10));
        // One shown path per host, holding all of its modules.
        int column = 0;
        // Only path 0 of each host gets a column, counted on over the hosts from 0 to 15, and
        // takes the full module list. The other paths are emptied and get -1.
        for (const auto &host : farm.made) {
            HostCreatorData data = host->hostCreatorData();
            for (int p = 0; p < data.paths.size(); ++p) {
                data.paths[p].creatorPathIndex = p == 0 ? column++ : -1;
                data.paths[p].moduleRepositories = p == 0 ? host->moduleRepositories() : QList<ModuleRepositoryPtr>{};
            }
            testing_support::runTask(host->updateCreatorData(data, HostCreatorDataInvoker::others, false));
        }
        // Created once each host has its path, so the bloc starts on the finished layout.
        bloc = std::make_unique<CreatorBloc>(*manager);
        settle();
        window = std::make_unique<QWidget>();
        window->resize(kWindow);
        view = new CreatorView(*bloc, sizes, drag, {}, window.get());
        view->setGeometry(QRect(QPoint(0, 0), kWindow));
        window->show();
        // No drag update is below the creator here.
        drag.add(CreatorModuleDragWindowSizeUpdated(QSizeF(kWindow.width(), 4000)));
        settle();
    }
    ~Screen()
    {
        // The window goes first, because its view still refers to the bloc, the sizes and the drag
        // bloc.
        window.reset();
        // Objects given to deleteLater are freed here, while the blocs they may refer to still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bloc->close();
        settle();
        sizes.close();
        drag.close();
    }
    // Waits until bloc handlers, posted calls and host calls are all at zero in the same check,
    // since one kind of work can start another, for at most ten seconds. Deferred deletes are then
    // sent by name, because processEvents alone does not deliver them outside a running event
    // loop.
    void settle()
    {
        testing_support::waitUntil(
            [&] {
                return (!bloc || bloc->runningHandlers() == 0) && morvi::pendingPosts() == 0 && CreatorLookups::runningHostCalls() == 0;
            },
            std::chrono::seconds(10));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    QScrollBar *horizontal() const { return view->scrollManager().horizontalController; }
    QScrollBar *vertical() const { return view->scrollManager().verticalController; }
};

// Built at the first call, which comes after main has made the QApplication that widgets need.
// Both cases share it, so each must cope with the state the other leaves.
Screen &screen()
{
    static Screen s;
    return s;
}

// Cells without a module add nothing, so the counter shows whether the grid was really filled.
int placedTiles(const Screen &s)
{
    int tiles = 0;
    for (const auto *item : s.view->findChildren<GridItem *>())
        tiles += item->module() ? 1 : 0;
    return tiles;
}

void BM_LayoutAndPaint16x12(benchmark::State &state)
{
    Screen &s = screen();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    // The width alternates between 1280 and 1279, because a resize to the same size would cause no
    // layout.
    int width = kWindow.width();
    for (auto _ : state) {
        // A resize by one pixel lays out every cell again; the frame paints what shows.
        width = width == kWindow.width() ? kWindow.width() - 1 : kWindow.width();
        s.view->resize(width, kWindow.height());
        // Delivers the pending layout requests now, so that their work falls into this iteration
        // and not into a later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&frame);
        s.window->render(&painter);
        // Ended before the pixels are read, so that painting into the image is complete.
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["tiles"] = placedTiles(s);
    state.counters["columns"] = static_cast<double>(s.bloc->state().data.paths.size());
}
BENCHMARK(BM_LayoutAndPaint16x12)->Unit(benchmark::kMillisecond);

void BM_DragMoveUntilBothScrollersActed(benchmark::State &state)
{
    Screen &s = screen();
    // The layout case can leave the view one pixel narrower, so the full size is set again.
    s.view->resize(kWindow);
    s.settle();
    QScrollBar *h = s.horizontal();
    QScrollBar *v = s.vertical();
    auto *area = s.view->findChild<CreatorDragAutoScroller *>();
    if (!area) {
        state.SkipWithError("no vertical auto-scroller");
        return;
    }
    // 50 px from the view's right edge, 10 px above the grid area's bottom.
    const QPoint inWindow(s.view->mapTo(s.window.get(), QPoint(s.view->width() - 50, 0)).x(),
                          area->mapTo(s.window.get(), QPoint(0, area->height() - 10)).y());
    GridItem *cell = nullptr;
    // childAt returns the deepest widget at the point, so the parents are climbed until a GridItem
    // is found or none is left.
    for (QWidget *w = s.window->childAt(inWindow); w && !cell; w = w->parentWidget())
        cell = qobject_cast<GridItem *>(w);
    // A scroll bar with maximum 0 cannot move, and the wait in the loop would then run into its
    // deadline each time.
    if (!cell || h->maximum() <= 0 || v->maximum() <= 0) {
        state.SkipWithError("no cell under the corner or nothing to scroll");
        return;
    }
    // Drag events carry positions in the receiver's own coordinates.
    const QPoint at = cell->mapFrom(s.window.get(), inWindow);
    // A tile of the first column is dragged (the cell under the pointer may be empty).
    ModuleDragMimeData mime(ModuleDragObject{s.bloc->state().data.paths[0].moduleRepositories.value(0), 0, 0, std::nullopt});
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The events are sent straight to the cell, so no real drag or pointer is involved. The enter
    // comes before the first move, as in a real drag.
    QApplication::sendEvent(cell, &enter);
    int stuckH = 0;
    int stuckV = 0;
    for (auto _ : state) {
        // Putting the grid back is not part of the figure, so the clock stands still until the
        // move is ready.
        state.PauseTiming();
        // Starting from the middle leaves room to scroll, and the shifts of earlier iterations do
        // not add up to the end of the range. With a maximum of 600 each iteration begins at 300.
        h->setValue(h->maximum() / 2);
        v->setValue(v->maximum() / 2);
        const int h0 = h->value();
        const int v0 = v->value();
        QCoreApplication::processEvents();
        // The grid moved under the pointer: the cell there now.
        GridItem *under = nullptr;
        for (QWidget *w = s.window->childAt(inWindow); w && !under; w = w->parentWidget())
            under = qobject_cast<GridItem *>(w);
        // If no cell is found at the point, the one that received the enter event is used.
        if (!under)
            under = cell;
        const QPoint local = under->mapFrom(s.window.get(), inWindow);
        state.ResumeTiming();
        QDragMoveEvent move(local, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &move);
        // One second limits the wait, so a scroller that does not act is reported instead of
        // hanging the run.
        QDeadlineTimer deadline(1000);
        // Goes on while either bar still has its start value: one that has moved does not end the
        // wait for the other.
        while ((h->value() == h0 || v->value() == v0) && !deadline.hasExpired())
            QCoreApplication::processEvents();
        // Counted per bar over all iterations, so the error after the loop can name the one that
        // stood still.
        stuckH += h->value() == h0 ? 1 : 0;
        stuckV += v->value() == v0 ? 1 : 0;
    }
    if (stuckH > 0 || stuckV > 0)
        state.SkipWithError(stuckH > 0 ? (stuckV > 0 ? "neither scroller acted" : "the horizontal scroller did not act")
                                       : "the vertical scroller did not act");
}
BENCHMARK(BM_DragMoveUntilBothScrollersActed)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Set only when the environment names no platform, so another can be chosen from outside.
    // QApplication reads it on construction, so this has to come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return morvi::bench::runAll(&argc, argv);
}

/*
 * Runs a CreatorView against a real bloc and replaces the process-wide drag runner, so a drag
 * started by a tile is recorded instead of blocking in QDrag::exec. A test normally calls start(),
 * which adds the host, makes the bloc and shows the view in that order; showView() dereferences
 * the bloc, so it cannot come first. Input then goes in through mouse() or sendDrop(), and results
 * are read from the recorder, the widgets or the recorded drag fields. Changes reach the widgets
 * through queued work, so settle() comes between an action and a check of the grid.
 */
#pragma once

// The creator view over in-memory hosts and the real CreatorBloc, in a
// headless window; drags are sent to the widgets as Qt would send them.
#include "../support/creator_fixture.h"

#include "feature/creator/application/creator_grid_size_cubit.h"
#include "feature/creator/application/creator_module_drag_bloc.h"
#include "feature/creator/presentation/grid/creator_dnd.h"
#include "feature/creator/presentation/grid/creator_grid.h"
#include "feature/creator/presentation/grid/creator_grid_content.h"
#include "feature/creator/presentation/grid/creator_grid_placeholder.h"
#include "feature/creator/presentation/view/creator_view.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/module/presentation/widget/module_drag_mime_data.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <optional>

class CreatorViewTest : public CreatorTest {
protected:
    void SetUp() override
    {
        CreatorTest::SetUp();
        // The lambda captures this fixture, so TearDown must put the real runner back. Returning
        // IgnoreAction makes each drag end as a cancelled one.
        creator_dnd::dragRunner() = [this](QDrag *drag) {
            ++drags;
            // Copied out because the mime data belongs to the drag, which is deleted below.
            if (auto *o = creator_dnd::payload(drag->mimeData()))
                dragged = *o;
            dragPixmap = drag->pixmap().size();
            dragHotSpot = drag->hotSpot();
            drag->deleteLater();
            return Qt::IgnoreAction;
        };
    }
    void TearDown() override
    {
        // Takes the child view with it, before the cubits and bloc it was built on go away. The
        // pointer is null if no view was shown, and delete then does nothing.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sizes.close();
        drag.close();
        CreatorTest::TearDown();
        creator_dnd::dragRunner() = [](QDrag *d) { return d->exec(Qt::MoveAction, Qt::MoveAction); };
    }

    // A host with these modules, the creator, and the view in a window.
    std::shared_ptr<MemoryHost> start(QList<std::shared_ptr<MemoryModule>> modules, MemoryHostConfig cfg = {},
                                      QSize size = QSize(1280, 800))
    {
        // Replaces any modules already set in cfg.
        cfg.modules = std::move(modules);
        auto host = addHost(1, cfg);
        makeBloc();
        showView(size);
        return host;
    }
    void showView(QSize size = QSize(1280, 800))
    {
        window = new QWidget;
        window->resize(size);
        CreatorViewServices services;
        services.openModuleDialog = [this](QWidget *, const ModuleDialogConfig &c) { opened = c; };
        view = new CreatorView(*bloc, sizes, drag, services, window);
        view->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        settle();
    }
    // Places a module through the placeholder, as a library drop does.
    void place(const ModuleRepositoryPtr &m)
    {
        // The target column is the current path count, one past the last: with 3 paths (0 to 2) it
        // is 3. Settling lets the next call read the new count.
        bloc->add(CreatorModuleDragAccepted(m, true, std::nullopt, std::nullopt, int(data().paths.size()), 0, false));
        settle();
    }
    void settle()
    {
        CreatorTest::settle();
        // processEvents() alone does not run deleteLater() here, so replaced widgets would still
        // be found by findChild().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return window->findChild<T *>(key);
    }
    // Null where no tile starts, such as the right column of a stereo tile.
    GridItem *cell(int row, int column) const { return view->content()->grid()->body()->itemAt(row, column); }

    // Enter, move and drop at `pos` of `target`, as Qt sends them.
    static bool sendDrop(QWidget *target, QPoint pos, const QMimeData *mime, Qt::DropActions actions = Qt::MoveAction)
    {
        QDragEnterEvent enter(pos, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(pos, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(pos), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // Reports the drop alone; it is sent even if the enter or move was refused.
        return drop.isAccepted();
    }
    bool dropObject(QWidget *target, ModuleDragObject object, QPoint pos = QPoint(10, 10))
    {
        ModuleDragMimeData mime(std::move(object));
        const bool accepted = sendDrop(target, pos, &mime);
        settle();
        return accepted;
    }
    QStringList drops() const
    {
        // Events sent by place() match too, so tests clear the recorder's texts first.
        QStringList out;
        for (const QString &t : recorder->texts)
            if (t.startsWith(QStringLiteral("CreatorModuleDragAccepted")))
                out << t;
        return out;
    }
    static QString dropText(const ModuleRepositoryPtr &m, bool placeholder, std::optional<int> from, std::optional<int> fromRow, int to,
                            int toRow, bool right)
    {
        return CreatorModuleDragAccepted(m, placeholder, from, fromRow, to, toRow, right).toString();
    }

    static void mouse(QWidget *w, QEvent::Type type, QPoint pos)
    {
        // Qt reports the buttons still held after the event: none on release, left during a move.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    CreatorGridSizeCubit sizes;
    CreatorModuleDragBloc drag;
    QWidget *window = nullptr;
    CreatorView *view = nullptr;
    std::optional<ModuleDialogConfig> opened;
    int drags = 0;
    std::optional<ModuleDragObject> dragged;
    QSize dragPixmap;
    QPoint dragHotSpot;
};

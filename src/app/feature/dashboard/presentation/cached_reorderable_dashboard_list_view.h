#pragma once

#include "feature/widgets/widgets_by_face.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>

// A horizontal row of item widgets that keeps its own copy of the items and
// reorders it at once on a drop, so the row shows the new order before its
// owner hands over a new list. Drags start only where the item asks for one
// (its handle): beginDrag, dragTo, endDrag.
template<typename Item>
class CachedReorderableDashboardListView : public QScrollArea {
public:
    // The widget of one item at one position; the list takes ownership.
    using ItemBuilder = std::function<QWidget *(const Item &item, int position)>;
    // The drop, old position and the final new position.
    using OnReorder = std::function<void(int oldPosition, int newPosition)>;

    CachedReorderableDashboardListView(QList<Item> items, ItemBuilder itemBuilder, OnReorder onReorder, QWidget *parent = nullptr)
        : QScrollArea(parent), m_items(std::move(items)), m_itemBuilder(std::move(itemBuilder)), m_onReorder(std::move(onReorder))
    {
        setObjectName(QStringLiteral("dashboard_reorderable_list"));
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("dashboard_row_content"));
        m_content->setAttribute(Qt::WA_TranslucentBackground);
        setWidget(m_content);
        viewport()->setAutoFillBackground(false);
        m_content->setAutoFillBackground(false);
        rebuild();
    }

    // Optional: what an item's widget shows, apart from its position, and
    // how to move a kept widget to its new position. With both set, a new
    // list keeps the widgets whose face is unchanged.
    using ItemFace = std::function<QString(const Item &item)>;
    using ItemMover = std::function<void(QWidget *widget, const Item &item, int position)>;
    void keepUnchanged(ItemFace face, ItemMover mover)
    {
        m_face = std::move(face);
        m_mover = std::move(mover);
        m_faces.clear();
        for (const Item &item : m_items)
            m_faces << m_face(item);
    }

    // Optional, with keepUnchanged: the width an item's widget will take.
    // With it a new widget is built only once its slot comes within half a
    // view of what is shown; until then an empty slot of that width stands in.
    using ItemWidth = std::function<int(const Item &item)>;
    void buildNearView(ItemWidth width)
    {
        m_width = std::move(width);
        QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { postFill(); });
    }

    const QList<Item> &items() const { return m_items; }
    const QList<QWidget *> &itemWidgets() const { return m_widgets; }
    QWidget *content() const { return m_content; }
    bool isDragging() const { return m_drag.has_value(); }

    // A new list from the owner replaces the copy; the same list keeps it.
    void setItems(const QList<Item> &items, bool force = false)
    {
        if (!force && items == m_items)
            return;
        m_items = items;
        rebuild();
    }
    // Builds the item widgets for the copy: every one anew, or, with
    // keepUnchanged, only those whose face changed (one host's columns, not
    // every column, when a host arrives).
    void rebuild()
    {
        if (m_drag && m_drag->position < m_widgets.size())
            m_widgets[m_drag->position]->setAutoFillBackground(m_drag->filled);
        m_drag.reset();
        WidgetsByFace spare(m_face ? m_widgets : QList<QWidget *>(), m_faces);
        if (!m_face)
            qDeleteAll(m_widgets);
        QList<QWidget *> widgets;
        QList<QString> faces;
        int built = 0;
        int x = 0;
        m_pending = false;
        for (int i = 0; i < m_items.size(); ++i) {
            QWidget *w = nullptr;
            if (m_face) {
                faces << m_face(m_items[i]);
                w = spare.take(faces.last());
            }
            const int slotWidth = m_width ? m_width(m_items[i]) : 0;
            if (w) {
                m_mover(w, m_items[i], i);
            } else if (m_face && (built >= buildsPerTurn || (m_width && !isNearView(x, slotWidth)))) {
                w = placeholderLike(widgets, m_width ? std::optional<int>(slotWidth) : std::nullopt);
                faces.last() = QString();
                m_pending = true;
            } else {
                w = m_itemBuilder(m_items[i], i);
                w->setParent(m_content);
                w->show();
                ++built;
            }
            widgets << w;
            x += slotWidth;
        }
        spare.deleteRest();
        m_widgets = widgets;
        m_faces = faces;
        relayout();
        postFill();
    }

    // With keepUnchanged, at most this many new widgets are built in one
    // turn of the event loop; the others stand in as empty slots of the
    // same width and are built on the next turns, first ones first.
    static constexpr int buildsPerTurn = 6;
    // Widgets wait to be built; with buildNearView only those near the view
    // count, the others wait for a scroll.
    bool isBuilding() const { return m_pending && (!m_width || nearPending() >= 0); }

    // The item widget under a point of this widget, if any.
    QWidget *itemAt(QPoint point) const
    {
        const QPoint inContent = m_content->mapFrom(this, point);
        for (auto *w : m_widgets)
            if (w->isVisible() && w->geometry().contains(inContent))
                return w;
        return nullptr;
    }

    void beginDrag(QWidget *item, QPointF global)
    {
        const int position = static_cast<int>(m_widgets.indexOf(item));
        if (position < 0)
            return;
        m_drag = Drag{position, global.x(), item->x(), item->autoFillBackground()};
        // Opaque while it passes over the others: a column is transparent
        // between its parts, and two scales drawn over each other read as
        // "-40-40".
        item->setAutoFillBackground(true);
        item->raise();
    }
    void dragTo(QPointF global)
    {
        if (!m_drag)
            return;
        QWidget *w = m_widgets[m_drag->position];
        w->move(qRound(m_drag->startX + (global.x() - m_drag->pressX)), w->y());
        openGap();
    }
    void endDrag(QPointF global)
    {
        if (!m_drag)
            return;
        dragTo(global);
        const int o = m_drag->position;
        const int p = dropGap();
        m_widgets[o]->setAutoFillBackground(m_drag->filled);
        m_drag.reset();
        drop(o, p);
    }

    // Where the dragged item would drop, as the list reports it: the gap
    // counted with the dragged item still in place, from the home slots.
    int dropGap() const
    {
        const int o = m_drag->position;
        const QWidget *dragged = m_widgets[o];
        const double centre = dragged->x() + dragged->width() / 2.0;
        int p = 0;
        for (int i = 0; i < m_widgets.size(); ++i)
            if (i != o && m_slots.value(i) + m_widgets[i]->width() / 2.0 < centre)
                ++p;
        return p > o ? p + 1 : p;
    }
    // The other items make room where the dragged one would drop, so it is
    // drawn over that gap and not over a neighbour.
    void openGap()
    {
        const int o = m_drag->position;
        const int p = dropGap();
        const int gapAt = p > o ? p - 1 : p;  // among the others
        int x = 0, k = 0;
        for (int i = 0; i < m_widgets.size(); ++i) {
            if (i == o)
                continue;
            if (k++ == gapAt)
                x += m_widgets[o]->width();
            if (m_widgets[i]->x() != x)
                m_widgets[i]->move(x, m_widgets[i]->y());
            x += m_widgets[i]->width();
        }
    }

    // A drop as the list reports it: p counts the gap with the dragged item
    // still in place, so a move right is one more than the final position.
    void drop(int o, int p)
    {
        if (o < 0 || o >= m_items.size())
            return;
        if (o < p)
            --p;
        p = std::clamp(p, 0, static_cast<int>(m_items.size()) - 1);
        m_items.move(o, p);
        m_widgets.move(o, p);
        if (o < m_faces.size() && p < m_faces.size())
            m_faces.move(o, p);
        relayout();
        if (m_onReorder)
            m_onReorder(o, p);
    }

    void relayout()
    {
        int x = 0;
        int h = 0;
        m_slots.clear();
        for (auto *w : m_widgets) {
            w->adjustSize();
            w->move(x, 0);
            m_slots << x;
            x += w->width();
            h = std::max(h, w->height());
        }
        m_content->resize(std::max(x, 1), std::max(h, viewport()->height()));
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QScrollArea::resizeEvent(e);
        m_content->resize(m_content->width(), std::max(m_content->height(), viewport()->height()));
        postFill();
    }

private:
    // An empty slot as wide as the widget will be, or as the last widget
    // before it that takes room.
    QWidget *placeholderLike(const QList<QWidget *> &before, std::optional<int> width)
    {
        QSize size;
        for (auto it = before.crbegin(); it != before.crend() && size.isEmpty(); ++it)
            size = (*it)->size();
        if (size.isEmpty())
            size = QSize(0, 0);
        if (width)
            size.setWidth(*width);
        auto *w = new QWidget(m_content);
        w->setObjectName(QStringLiteral("dashboard_row_pending"));
        w->setFixedSize(size);
        w->show();
        return w;
    }
    // Half a view either side of what is shown.
    bool isNearView(int x, int span) const
    {
        // Its own width: a hidden list is resized before its viewport is.
        const int view = std::max(width(), 1);
        const int at = horizontalScrollBar()->value();
        return x + span >= at - view / 2 && x <= at + view + view / 2;
    }
    // The first slot near the view that waits to be built, or -1.
    int nearPending() const
    {
        for (int i = 0; i < m_widgets.size() && i < m_slots.size(); ++i)
            if (m_faces.value(i).isEmpty() && isNearView(m_slots[i], m_widgets[i]->width()))
                return i;
        return -1;
    }
    void postFill()
    {
        if (!m_pending || m_fillPosted || (m_width && nearPending() < 0))
            return;
        m_fillPosted = true;
        QMetaObject::invokeMethod(
            m_content,
            [this] {
                m_fillPosted = false;
                buildPending();
            },
            Qt::QueuedConnection);
    }
    void buildPending()
    {
        if (!m_pending)
            return;
        int built = 0;
        m_pending = false;
        for (int i = 0; i < m_widgets.size() && i < m_items.size(); ++i) {
            if (!m_faces.value(i).isEmpty())
                continue;
            if (m_width && !isNearView(m_slots.value(i), m_widgets[i]->width())) {
                m_pending = true;
                continue;
            }
            if (built >= buildsPerTurn) {
                m_pending = true;
                break;
            }
            QWidget *w = m_itemBuilder(m_items[i], i);
            w->setParent(m_content);
            w->show();
            delete m_widgets[i];
            m_widgets[i] = w;
            m_faces[i] = m_face(m_items[i]);
            ++built;
        }
        // A column being dragged stays under the pointer.
        QWidget *dragged = m_drag && m_drag->position < m_widgets.size() ? m_widgets[m_drag->position] : nullptr;
        const QPoint draggedAt = dragged ? dragged->pos() : QPoint();
        relayout();
        if (dragged) {
            dragged->move(draggedAt);
            dragged->setAutoFillBackground(true);
            dragged->raise();
            openGap();
        }
        postFill();
    }

    struct Drag {
        int position;
        double pressX;
        int startX;
        bool filled;  // the item's own background filling, back at the drop
    };

    QList<Item> m_items;
    ItemBuilder m_itemBuilder;
    OnReorder m_onReorder;
    ItemFace m_face;
    ItemMover m_mover;
    ItemWidth m_width;
    QList<QString> m_faces;  // per widget, with keepUnchanged; empty while it stands in
    bool m_pending = false;
    bool m_fillPosted = false;
    QWidget *m_content = nullptr;
    QList<QWidget *> m_widgets;
    QList<int> m_slots;
    std::optional<Drag> m_drag;
};

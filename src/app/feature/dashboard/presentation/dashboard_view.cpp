/*
 * Lays out the row of columns and keeps it in step with three state holders: paths, column size
 * and zoomed labels. A change in one of them runs onState, which works out the heights and hands
 * the paths to the list. The list works through callbacks given in the constructor: faceOf
 * describes what a column is built from, buildColumn makes one and moveColumn renames one that is
 * kept. In the other direction, zoom buttons and drops only send changes to the holders, and the
 * row follows when they report back.
 */
#include "feature/dashboard/presentation/dashboard_view.h"

#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/dashboard/application/dashboard_zoom_cubit.h"
#include "feature/dashboard/presentation/dashboard_geometry.h"
#include "feature/dashboard/presentation/dashboard_path_widget.h"
#include "presentation_2/custom_scroll_bar.h"

#include <QEnterEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace G = DashboardGeometry;

namespace {
// A column inside the region that reports the pointer entering and leaving.
class HoverRegion : public QWidget {
public:
    HoverRegion(std::function<void()> onHover, std::function<void()> onExit, QWidget *parent = nullptr)
        : QWidget(parent), m_onHover(std::move(onHover)), m_onExit(std::move(onExit))
    {
        setMouseTracking(true);
        // This attribute makes Qt send the hover events that event() waits for.
        setAttribute(Qt::WA_Hover);
    }

protected:
    bool event(QEvent *e) override
    {
        // HoverMove counts too, so onHover is called again and again while the pointer moves and
        // must tolerate repeats.
        if ((e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverMove) && m_onHover)
            m_onHover();
        else if (e->type() == QEvent::HoverLeave && m_onExit)
            m_onExit();
        return QWidget::event(e);
    }

private:
    std::function<void()> m_onHover;
    std::function<void()> m_onExit;
};
}  // namespace

namespace {
// The one rule for whether a path gets a column: a label and at least one module that is not null.
// Width estimate, face, height and building all ask here; if they disagreed, the list would
// reserve room for a column that is an empty placeholder.
bool showsColumn(const Path &path)
{
    bool hasModules = false;
    for (const auto &m : path.moduleRepositories)
        hasModules = hasModules || m;
    return !path.label.isEmpty() && hasModules;
}
}  // namespace

DashBoardView::DashBoardView(DashboardHolders holders, std::function<void()> onPathHover, std::function<void()> onPathExit, QWidget *parent)
    : QWidget(parent), m_holders(holders), m_onPathHover(std::move(onPathHover)), m_onPathExit(std::move(onPathExit))
{
    setObjectName(QStringLiteral("dashboard_view"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Empty at first: the columns are built once the row knows its height.
    m_list = new DashboardListView(
        {}, [this](const Path &p, int i) { return buildColumn(p, i); }, [this](int o, int p) { onReorder(o, p); });
    m_list->keepUnchanged([this](const Path &p) { return faceOf(p); },
                          [](QWidget *w, const Path &p, int i) { moveColumn(w, p, i); });
    // Columns far from the view are built when scrolled near: a hundred
    // hosts' columns are not all made while they connect.
    m_list->buildNearView([this](const Path &p) {
        // The 0 for a hidden path matches the zero-sized placeholder that buildColumn returns for
        // it.
        return showsColumn(p) ? DashboardPathWidget::widthFor(m_holders.sizeCubit->state(), m_holders.zoomCubit->state().contains(p.label)) : 0;
    });
    // Shown whenever the row is wider than the view: a column cut off at the
    // edge is not the row's end.
    m_bar = new CustomScrollBar(m_list, Qt::Horizontal, false, true);
    column->addWidget(m_bar);
    m_band = new QWidget;
    m_band->setObjectName(QStringLiteral("dashboard_band"));
    m_band->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_band->setFixedHeight(qRound(G::bandHeight));
    column->addWidget(m_band);
    column->addStretch(1);
    // Fills the row from the current state, so it does not depend on a first report from the
    // subscriptions made next.
    onState();
    m_dashboardSubscription = m_holders.dashboardBloc->listen([this](const DashboardBlocState &) { onState(); });
    m_sizeSubscription = m_holders.sizeCubit->listen([this](const DashboardPathSize &) { onState(); });
    m_zoomSubscription = m_holders.zoomCubit->listen([this](const QStringList &) { onState(); });
}

DashBoardView::~DashBoardView()
{
    m_dashboardSubscription.cancel();
    m_sizeSubscription.cancel();
    m_zoomSubscription.cancel();
}

void DashBoardView::onState()
{
    // The state is read from the holders, not from the event, so one method can serve all three
    // subscriptions.
    const auto &paths = m_holders.dashboardBloc->state().orderedPaths;
    int longest = 0;
    for (const auto &p : paths)
        longest = std::max(longest, p.moduleCount());
    // Must be set before setItems, because faceOf and buildColumn read m_rowHeight. It uses the
    // base size even when some columns are zoomed in.
    m_rowHeight = G::rowHeight(m_holders.sizeCubit->state(), longest);
    m_bar->setFixedHeight(qRound(m_rowHeight));
    setFixedHeight(qRound(m_rowHeight + G::bandHeight));
    ++m_rebuilds;
    m_list->setItems(paths, true);
    double deepest = 0;
    for (const auto &p : paths) {
        if (!showsColumn(p))
            continue;
        const DashboardPathSize base = m_holders.sizeCubit->state();
        const DashboardPathSize size = m_holders.zoomCubit->state().contains(p.label) ? DashboardPathSizes::zoomedIn(base) : base;
        // Null modules get no faceplate, so they must not add to the depth either.
        const int modules = static_cast<int>(std::count_if(p.moduleRepositories.cbegin(), p.moduleRepositories.cend(),
                                                           [](const ModuleRepositoryPtr &m) { return m != nullptr; }));
        deepest = std::max(deepest, G::columnHeight(DashboardPathSizes::width(size), modules, m_rowHeight));
    }
    // The padding depends on the bar's height, which may just have changed, so the last known
    // bottom is applied again.
    if (m_visibleBottom)
        setVisibleBottom(*m_visibleBottom);
    // Reported last and only on a real change, so a listener that asks for the heights finds the
    // new ones.
    if (deepest != m_contentHeight) {
        m_contentHeight = deepest;
        Q_EMIT contentHeightChanged();
    }
}

void DashBoardView::setVisibleBottom(int y)
{
    // Remembered so that onState can apply it again. With a bar 600 high, a y of 450 gives a
    // bottom padding of 150, a y of 700 gives 0 and a negative y gives the full 600.
    m_visibleBottom = y;
    m_bar->setPadding(QMargins(0, 0, 0, std::clamp(m_bar->height() - y, 0, m_bar->height())));
}

// Everything a column is built from except its position.
QString DashBoardView::faceOf(const Path &path) const
{
    // A shown column's face starts with a digit, so it can't be mistaken for this one.
    if (!showsColumn(path))
        return QStringLiteral("-");
    // The label's length first: a label may hold any character.
    QString face = QString::number(path.label.size()) + QLatin1Char(':') + path.label + QLatin1Char('|') +
        QString::number(DashboardPathSizes::index(m_holders.sizeCubit->state())) +
        QLatin1Char('|') + QString::number(m_rowHeight) + QLatin1Char('|') +
        (m_holders.zoomCubit->state().contains(path.label) ? QLatin1Char('z') : QLatin1Char('-'));
    // Modules count by address, so another module object changes the face while a change inside
    // the same one does not. A null keeps its place as "-".
    for (const auto &m : path.moduleRepositories)
        face += QLatin1Char('|') + (m ? QString::number(quintptr(m.get()), 16) : QStringLiteral("-"));
    return face;
}

void DashBoardView::moveColumn(QWidget *column, const Path &path, int position)
{
    auto *c = column->findChild<DashboardPathWidget *>();
    // Placeholders of hidden paths hold no column and carry no name, so there is nothing to
    // update.
    if (!c)
        return;
    column->setObjectName(QStringLiteral("dashboard_column_") + QString::number(position));
    c->moveTo(path, position);
}

QWidget *DashBoardView::buildColumn(const Path &path, int position)
{
    if (!showsColumn(path)) {
        auto *empty = new QWidget;
        // A hidden path still yields a widget, which keeps list positions equal to path positions.
        empty->setFixedSize(0, 0);
        return empty;
    }
    auto *region = new HoverRegion(m_onPathHover, m_onPathExit);
    region->setObjectName(QStringLiteral("dashboard_column_") + QString::number(position));
    auto *layout = new QVBoxLayout(region);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignTop);
    DashboardPathWidget::Inputs in;
    in.path = path;
    in.position = position;
    in.baseSize = m_holders.sizeCubit->state();
    in.isZoomedIn = m_holders.zoomCubit->state().contains(path.label);
    // The callbacks capture the cubit and a copy of the label, since the path is only a reference
    // here. They change the cubit alone; the column gets its new size when onState runs and its
    // face differs.
    auto *zoom = m_holders.zoomCubit;
    const QString label = path.label;
    in.onZoomIn = [zoom, label] { zoom->add(label); };
    in.onZoomOut = [zoom, label] { zoom->remove(label); };
    in.availableHeight = m_rowHeight;
    // Becomes null when the region is deleted, so a late press does not hand the list a dead
    // widget.
    QPointer<QWidget> item(region);
    DashboardListView *list = m_list;
    in.handle.onPress = [list, item](QPointF g) {
        if (item)
            list->beginDrag(item, g);
    };
    in.handle.onMove = [list](QPointF g) { list->dragTo(g); };
    in.handle.onRelease = [list](QPointF g) { list->endDrag(g); };
    layout->addWidget(new DashboardPathWidget(std::move(in), *m_holders.scrollCubit));
    return region;
}

void DashBoardView::onReorder(int oldPosition, int newPosition)
{
    // The list has moved its copy already: read the labels from it.
    QStringList moved;
    for (const auto &p : m_list->items())
        moved << p.label;
    // Turns the drop into positions in the state's titles. The moved labels and the new position
    // are enough for this, so the old position goes unused; a negative index on either side means
    // no order is sent.
    const auto [newIndex, oldIndex] = G::titlePositions(m_holders.dashboardBloc->state().titles, moved, newPosition);
    (void)oldPosition;
    if (newIndex < 0 || oldIndex < 0)
        return;
    m_holders.dashboardBloc->add(DashboardBlocUpdateOrder(newIndex, oldIndex));
}

// Placeholders are skipped, so an index in this result need not be the path's position in the row.
QList<DashboardPathWidget *> DashBoardView::columns() const
{
    QList<DashboardPathWidget *> out;
    for (auto *w : m_list->itemWidgets())
        if (auto *c = w->findChild<DashboardPathWidget *>())
            out << c;
    return out;
}

DashboardPathWidget *DashBoardView::columnAt(QPoint point) const
{
    // The list sits inside the scroll bar widget, so its geometry has to be compared in that
    // parent's coordinates. The test rules out points beyond the visible list before an item is
    // looked up.
    if (!m_list->geometry().contains(m_list->parentWidget()->mapFrom(this, point)))
        return nullptr;
    QWidget *item = m_list->itemAt(m_list->mapFrom(this, point));
    if (!item)
        return nullptr;
    // Only the column itself counts, not the empty part under a short one.
    auto *c = item->findChild<DashboardPathWidget *>();
    if (!c)
        return nullptr;
    return c->rect().contains(c->mapFrom(this, point)) ? c : nullptr;
}

#pragma once

#include "async/broadcast.h"
#include "feature/creator/presentation/grid/grid_item.h"
#include "feature/creator/presentation/view/creator_view_services.h"
#include "feature/host/domain/host_repository.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class CreatorBloc;
class CreatorGridContent;
class CreatorGridScrollBar;
class CreatorGridSizeCubit;
class CreatorLoadingOverlay;
class CreatorModuleDragBloc;
class CreatorScrollManager;

// The Creator tab's editor above the panel: the grid content with a
// horizontal scroll bar along its bottom, the loading layer over both, and
// the vertical scroll bar on the right. Scrolls horizontally while a module
// is dragged within 200 px of its left or right edge. Takes drag moves (for
// the auto-scrollers), never drops.
class CreatorView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "creator_view";

    CreatorView(CreatorBloc &creator, CreatorGridSizeCubit &sizes, CreatorModuleDragBloc &drag, CreatorViewServices services = {},
                QWidget *parent = nullptr);
    ~CreatorView() override;

    CreatorScrollManager &scrollManager() const { return *m_manager; }
    CreatorGridContent *content() const { return m_content; }
    CreatorGridScrollBar *horizontalBar() const { return m_horizontalBar; }
    CreatorGridScrollBar *verticalBar() const { return m_verticalBar; }
    CreatorLoadingOverlay *loadingOverlay() const { return m_overlay; }

    // The new horizontal position for a pointer at x in a view that wide, or
    // none outside the 200-px edge zones.
    static std::optional<double> horizontalStep(double x, double width, double current, double maxExtent);

protected:
    void resizeEvent(QResizeEvent *) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onDragUpdate(QPointF windowPosition);
    void placeParts();

    CreatorBloc &m_creator;
    CreatorModuleDragBloc &m_drag;
    std::unique_ptr<CreatorGridContext> m_context;
    CreatorScrollManager *m_manager;
    QWidget *m_left;
    CreatorGridContent *m_content;
    CreatorGridScrollBar *m_horizontalBar;
    CreatorGridScrollBar *m_verticalBar;
    CreatorLoadingOverlay *m_overlay = nullptr;
    bool m_contentHidden = false;  // the view is lower than the content
    morvi::Subscription m_sizesSubscription;
    morvi::Subscription m_dragSubscription;
};

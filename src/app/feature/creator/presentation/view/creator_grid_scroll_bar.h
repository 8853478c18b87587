#pragma once

#include "async/broadcast.h"
#include "feature/creator/application/creator_grid_size_cubit.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>

class CustomScrollBar;
class QScrollBar;

// One of the creator's two scroll bars: an app scroll bar (thumb only, 16
// kept free at both ends) over a proxy whose range is the grid's own, shown
// only while the grid's measured content is larger than its viewport. Hover
// and thumb presses are reported to the view.
class CreatorGridScrollBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 10;
    static constexpr int margin = 6;

    CreatorGridScrollBar(Qt::Orientation axis, CreatorGridSizeCubit &sizes, std::function<void(bool)> onHover,
                         std::function<void(bool)> onScrollChanged, QWidget *parent = nullptr);
    ~CreatorGridScrollBar() override;

    // The bar's own position ("the proxy's controller").
    QScrollBar *controller() const;
    Qt::Orientation axis() const { return m_axis; }
    // Whether the current sizes call for a bar at all.
    bool isBarShown() const { return m_shown; }
    static bool showsFor(Qt::Orientation axis, const CreatorGridSizeState &s);
    // Content hidden beyond the grid's own measure (the view lower than the
    // rows of buttons and labels): the bar shows for it as well.
    void setContentHidden(bool hidden);

protected:
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const CreatorGridSizeState &s);

    Qt::Orientation m_axis;
    std::function<void(bool)> m_onHover;
    std::function<void(bool)> m_onScrollChanged;
    QAbstractScrollArea *m_proxy;
    CustomScrollBar *m_bar;
    bool m_shown = false;
    bool m_contentHidden = false;
    CreatorGridSizeState m_sizes;
    morvi::Subscription m_subscription;
};

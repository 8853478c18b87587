#pragma once

#include "async/broadcast.h"
#include "feature/widgets/simulated_scrollbar_cubit.h"
#include "presentation_2/theme.h"

#include <QMargins>
#include <QWidget>

#include <functional>

class CustomScrollBar;
class QScrollArea;
class QScrollBar;

// A horizontal scroll bar for content whose real scroll view is elsewhere:
// the application's scroll bar (thickness 6) around an invisible scroll view
// `parentSize` wide and 12 high whose content is (`childSize` - 12) wide, so
// that the thumb shows the visible part of the whole. Every scroll of its
// controller calls the callback with the offset in pixels and whether the
// pointer is down on the bar.
class SimulatedScrollbar : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(double offset, bool pointerDown)>;

    SimulatedScrollbar(Qt::Orientation axis, SimulatedScrollbarCubit &cubit, Callback callback,
                       QMargins insets = QMargins(theme::size::simulatedScrollSide, 0, theme::size::simulatedScrollSide,
                                                  theme::size::simulatedScrollBelow),
                       QWidget *parent = nullptr);

    // The invisible view's scroll bar; setting its value scrolls the bar.
    QScrollBar *controller() const;
    CustomScrollBar *bar() const { return m_bar; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void apply(const SimulatedScrollbarState &state);

    SimulatedScrollbarCubit &m_cubit;
    Callback m_callback;
    QMargins m_insets;
    int m_width = 0;
    QScrollArea *m_view;
    QWidget *m_content;
    CustomScrollBar *m_bar;
    morvi::Subscription m_subscription;
};

/*
 * Turns two sizes from a cubit into a working scroll bar by scrolling an empty widget. apply()
 * sizes that widget and this one for the state at hand and then for each new state, while every
 * value change of the hidden view's bar goes to the callback. The cubit is kept by reference and
 * must outlive its use here.
 */
#include "feature/widgets/simulated_scrollbar.h"

#include "presentation_2/custom_scroll_bar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

SimulatedScrollbar::SimulatedScrollbar(Qt::Orientation axis, SimulatedScrollbarCubit &cubit, Callback callback, QMargins insets,
                                       QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_callback(std::move(callback)), m_insets(insets)
{
    Q_UNUSED(axis);  // horizontal is the one axis it is used with
    setObjectName(QStringLiteral("simulated_scrollbar"));
    m_view = new QScrollArea;
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content must keep the width that apply() gives it, as that width makes the scroll range.
    m_view->setWidgetResizable(false);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("background: transparent;"));
    m_content = new QWidget;
    m_view->setWidget(m_content);
    m_bar = new CustomScrollBar(m_view, Qt::Horizontal, false, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_insets);
    layout->addWidget(m_bar);
    // Any change of value arrives here, also one set through controller() or one Qt makes when
    // shrinking content cuts the range; the pointer flag tells a drag from these.
    connect(controller(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_callback)
            m_callback(double(value), m_bar->isPointerDown());
    });
    apply(m_cubit.state());
    m_subscription = m_cubit.listen([this](const SimulatedScrollbarState &state) { apply(state); });
}

QScrollBar *SimulatedScrollbar::controller() const
{
    return m_view->horizontalScrollBar();
}

void SimulatedScrollbar::apply(const SimulatedScrollbarState &state)
{
    const int view = std::max(0, int(state.parentSize));
    // With a parent size of 400 and a child size of 1000, the view is 400 and the content 1000 -
    // 12 = 988 wide. Fractions are cut off, and a child size below 12 gives 0 rather than a
    // negative width.
    const int content = std::max(0, int(state.childSize) - theme::size::simulatedScrollViewHeight);
    m_content->resize(content, theme::size::simulatedScrollViewHeight);
    m_bar->setFixedHeight(theme::size::simulatedScrollViewHeight);
    // The width is what the bar wants, not what it takes: a parent narrower
    // than that keeps it inside, and a smaller parent size lets it shrink.
    m_width = view + m_insets.left() + m_insets.right();
    setFixedHeight(theme::size::simulatedScrollViewHeight + m_insets.top() + m_insets.bottom());
    setMaximumWidth(m_width);
    updateGeometry();
    // No layout will act on the size hint here, so the widget takes its size itself.
    if (!parentWidget() || !parentWidget()->layout())
        resize(m_width, height());
}

QSize SimulatedScrollbar::sizeHint() const
{
    return QSize(m_width, theme::size::simulatedScrollViewHeight + m_insets.top() + m_insets.bottom());
}

QSize SimulatedScrollbar::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the bar below its hint; the height stays fixed.
    return QSize(0, sizeHint().height());
}

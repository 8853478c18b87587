/*
 * Puts a CustomScrollBar into a strip that comes and goes with the grid's measured sizes. The bar
 * works on a proxy scroll area whose native bars are switched off, so its position is separate
 * from the grid's; whoever takes controller() has to keep the two in step. A new size state and a
 * change of the content-hidden flag both end in apply(), which shows or hides the strip. Hover and
 * mouse presses leave through the two callbacks.
 */
#include "feature/creator/presentation/view/creator_grid_scroll_bar.h"

#include "presentation_2/custom_scroll_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>

CreatorGridScrollBar::CreatorGridScrollBar(Qt::Orientation axis, CreatorGridSizeCubit &sizes, std::function<void(bool)> onHover,
                                           std::function<void(bool)> onScrollChanged, QWidget *parent)
    : QWidget(parent), m_axis(axis), m_onHover(std::move(onHover)), m_onScrollChanged(std::move(onScrollChanged))
{
    const bool vertical = axis == Qt::Vertical;
    setObjectName(vertical ? QStringLiteral("creator_vertical_scroll_bar") : QStringLiteral("creator_horizontal_scroll_bar"));
    m_proxy = new QAbstractScrollArea;
    m_proxy->setFrameShape(QFrame::NoFrame);
    m_proxy->setAttribute(Qt::WA_TranslucentBackground);
    m_proxy->viewport()->setAutoFillBackground(false);
    m_proxy->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_proxy->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QMargins ends = vertical ? QMargins(0, 16, 0, 16) : QMargins(16, 0, 16, 0);
    m_bar = new CustomScrollBar(m_proxy, axis, false, true, ends);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, vertical ? margin : 0, vertical ? 0 : margin);
    layout->addWidget(m_bar);
    // Only the thickness is fixed, 10 + 6 = 16 px; the length is left to whoever places the strip.
    if (vertical)
        setFixedWidth(thickness + margin);
    else
        setFixedHeight(thickness + margin);
    // A press on the thumb or the track starts a scroll, the release ends it.
    for (QWidget *w : m_bar->findChildren<QWidget *>())
        w->installEventFilter(this);
    apply(sizes.state());
    m_subscription = sizes.listen([this](const CreatorGridSizeState &s) { apply(s); });
}

CreatorGridScrollBar::~CreatorGridScrollBar()
{
    m_subscription.cancel();
}

QScrollBar *CreatorGridScrollBar::controller() const
{
    return m_bar->controller();
}

// The content has to be strictly larger: 400 in a viewport of 400 needs no bar, 401 does. A size
// of zero on either side also means no bar.
bool CreatorGridScrollBar::showsFor(Qt::Orientation axis, const CreatorGridSizeState &s)
{
    if (!s.show)
        return false;
    const double viewport = axis == Qt::Vertical ? s.parentHeight : s.parentWidth;
    const double content = axis == Qt::Vertical ? s.childHeight : s.childWidth;
    return viewport > 0 && content > 0 && content > viewport;
}

void CreatorGridScrollBar::setContentHidden(bool hidden)
{
    if (hidden == m_contentHidden)
        return;
    // The flag may change without a new size state, so the last one, kept in m_sizes, is judged
    // again.
    m_contentHidden = hidden;
    apply(m_sizes);
}

void CreatorGridScrollBar::apply(const CreatorGridSizeState &s)
{
    m_sizes = s;
    // Hidden content brings the bar up even where showsFor() says no, but not against a state
    // whose show is off.
    m_shown = showsFor(m_axis, s) || (s.show && m_contentHidden);
    m_bar->setVisible(m_shown);
    // With nothing to scroll the strip takes no room and no presses; a strip
    // not yet placed is shown with its parent.
    if (!m_shown)
        hide();
    else if (parentWidget())
        show();
}

void CreatorGridScrollBar::enterEvent(QEnterEvent *)
{
    if (m_onHover)
        m_onHover(true);
}

void CreatorGridScrollBar::leaveEvent(QEvent *)
{
    if (m_onHover)
        m_onHover(false);
}

bool CreatorGridScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    if (m_onScrollChanged) {
        if (event->type() == QEvent::MouseButtonPress)
            m_onScrollChanged(true);
        else if (event->type() == QEvent::MouseButtonRelease)
            m_onScrollChanged(false);
    }
    // The press is only observed here; passing it on lets the bar still react to it.
    return QWidget::eventFilter(watched, event);
}

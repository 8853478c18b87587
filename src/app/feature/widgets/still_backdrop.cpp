#include "feature/widgets/still_backdrop.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {
// Paints every pixel of itself: nothing under it shows through.
bool paintsAllOfItself(const QWidget *w)
{
    if (w->testAttribute(Qt::WA_OpaquePaintEvent))
        return true;
    if (!w->autoFillBackground())
        return false;
    const QBrush &brush = w->palette().brush(w->backgroundRole());
    return brush.style() != Qt::NoBrush && brush.isOpaque();
}

QImage blank(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}
}  // namespace

void StillBackdrop::paintUnder(QPainter &p)
{
    p.drawImage(QPoint(0, 0), m_under);
}

void StillBackdrop::paintOver(QPainter &p)
{
    if (m_hasOver)
        p.drawImage(QPoint(0, 0), m_over);
}

QWidget *StillBackdrop::root() const
{
    if (m_namedRoot && m_namedRoot->isAncestorOf(m_owner))
        return m_namedRoot;
    // The nearest parent that paints all of itself, or the window.
    for (QWidget *w = m_owner->parentWidget(); w; w = w->parentWidget())
        if (w->isWindow() || paintsAllOfItself(w))
            return w;
    return m_owner->window();
}

void StillBackdrop::prepare()
{
    QWidget *r = root();
    const QPoint at = m_owner->mapTo(r, QPoint(0, 0));
    if (m_under.isNull() || r != m_root || at != m_at || m_owner->size() != m_size || m_owner->devicePixelRatioF() != m_ratio)
        take();
}

void StillBackdrop::take()
{
    ++m_takes;
    QWidget *root = this->root();
    m_root = root;
    m_at = m_owner->mapTo(root, QPoint(0, 0));
    m_size = m_owner->size();
    m_ratio = m_owner->devicePixelRatioF();
    const QRect area(m_owner->mapTo(root, QPoint(0, 0)), m_size);  // in root's coordinates
    QImage under = blank(m_size, m_ratio);
    QImage over = blank(m_size, m_ratio);
    bool hasOver = false;
    // Renders the part of w over the owner into the image; over it, only
    // what w's mask leaves out (Qt paints the rest of w over the owner
    // itself). Rendered to the image as a device, not through a painter: a
    // painter is the window's shared one while Qt renders the window (a
    // grab), and one handed in here would take its place.
    const auto draw = [&](QImage &image, QWidget *w, QWidget::RenderFlags flags) {
        const QPoint wAt = w == root ? QPoint(0, 0) : w->mapTo(root, QPoint(0, 0));
        QRegion part = QRegion(area.translated(-wAt) & w->rect());
        // Qt puts the top left of what it renders at the offset given.
        if (flags & QWidget::IgnoreMask)
            part = w->mask().isEmpty() ? QRegion() : part - w->mask();
        else if (!w->mask().isEmpty())
            part &= w->mask();
        if (part.isEmpty())
            return false;
        w->render(&image, part.boundingRect().topLeft() + wAt - area.topLeft(), part, flags);
        return true;
    };
    // Only the root fills its background: Qt fills the background of any
    // widget rendered on its own unless told not to.
    draw(under, root, QWidget::DrawWindowBackground);
    // Down the branch from root to the owner: at each level the siblings
    // before the branch with all their children lie under, the ones after it
    // over; the branch's own widget lies under without its children.
    std::vector<QWidget *> branch;
    for (QWidget *w = m_owner; w != root; w = w->parentWidget())
        branch.insert(branch.begin(), w);
    QWidget *parent = root;
    for (QWidget *child : branch) {
        bool past = false;
        for (QObject *o : parent->children()) {
            if (o == child) {
                past = true;
                continue;
            }
            auto *sibling = qobject_cast<QWidget *>(o);
            if (!sibling || sibling->isWindow() || sibling->isHidden())
                continue;
            if (past)
                hasOver = draw(over, sibling, QWidget::DrawChildren | QWidget::IgnoreMask) || hasOver;
            else
                draw(under, sibling, QWidget::DrawChildren);
        }
        if (child != m_owner)
            draw(under, child, {});
        parent = child;
    }
    m_under = std::move(under);
    m_over = std::move(over);
    m_hasOver = hasOver;
}

MaskLeavingOut::MaskLeavingOut(QWidget *widget, std::function<QRegion()> shape)
    : QObject(widget), m_widget(widget), m_shape(std::move(shape))
{
    widget->installEventFilter(this);
}

void MaskLeavingOut::leaveOut(QWidget *widget)
{
    m_leftOut.emplace_back(widget);
    // It and every parent up to the one it shares with the masked widget
    // place it.
    for (QWidget *w = widget; w && !w->isAncestorOf(m_widget); w = w->parentWidget())
        w->installEventFilter(this);
    refresh();
}

void MaskLeavingOut::refresh()
{
    QRegion region = m_shape();
    if (!region.isEmpty()) {
        const QPoint origin = m_widget->mapTo(m_widget->window(), QPoint(0, 0));
        for (const auto &w : m_leftOut)
            if (w && w->isVisibleTo(m_widget->window()))
                region -= QRect(w->mapTo(w->window(), QPoint(0, 0)) - origin, w->size());
    }
    // An empty region would clear the mask: hidden instead. A window's
    // mask is the platform's, and no sibling lies under a window.
    m_widget->setVisible(!region.isEmpty());
    if (!region.isEmpty() && !m_widget->isWindow() && region != m_widget->mask())
        m_widget->setMask(region);
}

bool MaskLeavingOut::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize: refresh(); break;
    case QEvent::Show:
    case QEvent::Hide:
        // The masked widget's own, which refresh() may cause, change nothing.
        if (watched != m_widget)
            refresh();
        break;
    default: break;
    }
    return false;
}

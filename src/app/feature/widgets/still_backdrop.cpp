#include "feature/widgets/still_backdrop.h"

#include <QEvent>
#include <QPaintEngine>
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

// Follows the owner, its parents up to its root and the root: what moves the
// owner within the root, or resizes the root, outdates the pictures.
class StillBackdrop::Watch : public QObject {
public:
    explicit Watch(StillBackdrop &backdrop) : m_backdrop(backdrop) {}
    ~Watch() override { stop(); }
    void follow(QWidget *owner, QWidget *root)
    {
        stop();
        m_root = root;
        for (QWidget *w = owner; w; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_followed.emplace_back(w);
            if (w == root)
                break;
        }
    }
    void stop()
    {
        for (const auto &w : m_followed)
            if (w)
                w->removeEventFilter(this);
        m_followed.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
            if (watched != m_root)
                m_backdrop.invalidate();
            break;
        case QEvent::Resize:
        case QEvent::ParentChange: m_backdrop.invalidate(); break;
        default: break;
        }
        return false;
    }

private:
    StillBackdrop &m_backdrop;
    QPointer<QWidget> m_root;
    std::vector<QPointer<QWidget>> m_followed;
};

StillBackdrop::StillBackdrop(QWidget *owner) : m_owner(owner), m_watch(new Watch(*this)) {}

StillBackdrop::~StillBackdrop()
{
    delete m_watch;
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

StillBackdrop::Place StillBackdrop::place() const
{
    QWidget *r = root();
    return {r, m_owner->mapTo(r, QPoint(0, 0)), m_owner->size(), m_owner->devicePixelRatioF()};
}

void StillBackdrop::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    invalidate();
    m_owner->update();
}

void StillBackdrop::forget()
{
    // Later, not now: a parent's paint event may tell of its change while Qt
    // paints the window, and a paint that finds the owner no longer opaque
    // then would copy pixels that Qt did not paint anew. Until then the
    // owner shows the pictures it has.
    if (m_forgetQueued)
        return;
    m_forgetQueued = true;
    QMetaObject::invokeMethod(
        m_watch,
        [this] {
            m_forgetQueued = false;
            invalidate();
            m_owner->update();
        },
        Qt::QueuedConnection);
}

void StillBackdrop::invalidate()
{
    m_under = QImage();
    m_over = QImage();
    m_hasOver = false;
    m_overTaken = false;
    // Qt paints what lies under it on its next paint, which copies it.
    if (m_owner->testAttribute(Qt::WA_OpaquePaintEvent)) {
        m_owner->setAttribute(Qt::WA_OpaquePaintEvent, false);
        m_owner->update();
    }
}

void StillBackdrop::prepare()
{
    if (!m_active)
        return;
    m_now = place();
    if (m_owner->testAttribute(Qt::WA_OpaquePaintEvent)) {
        // Moved or resized unseen (or made opaque by hand): nothing fresh
        // lies under it to copy.
        if (m_under.isNull() || m_underPlace != m_now || m_overPlace != m_now)
            render(m_now);
    } else {
        // Each time: the widgets over it paint themselves by their own
        // painters, and one may have changed its mask since.
        takeOver(m_now);
    }
}

void StillBackdrop::paintUnder(QPainter &p)
{
    if (!m_active)
        return;
    if (m_owner->testAttribute(Qt::WA_OpaquePaintEvent)) {
        p.drawImage(QPoint(0, 0), m_under);
        return;
    }
    if (!copyUnder(p))
        return;
    ++m_takes;
    m_root = m_now.root;
    m_watch->follow(m_owner, m_now.root);
    // Opaque from the next paint on, not within this one: Qt has already
    // planned this paint with the owner as it was.
    QMetaObject::invokeMethod(
        m_watch,
        [this] {
            if (m_active && !m_under.isNull() && m_overTaken && m_underPlace == m_overPlace && m_underPlace == place())
                m_owner->setAttribute(Qt::WA_OpaquePaintEvent, true);
        },
        Qt::QueuedConnection);
}

void StillBackdrop::paintOver(QPainter &p)
{
    if (m_active && m_hasOver)
        p.drawImage(QPoint(0, 0), m_over);
}

bool StillBackdrop::copyUnder(QPainter &p)
{
    // The window's backing store, as on every raster platform; a grab into
    // a pixmap or another engine leaves nothing to copy.
    QPaintEngine *engine = p.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || m_now.root == nullptr)
        return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || !qFuzzyCompare(t.m11(), t.m22()))
        return false;
    auto *image = static_cast<QImage *>(device);
    const QRect box = t.mapRect(QRectF(m_owner->rect())).toAlignedRect();
    // Only a paint of all of the owner's box has all of what lies under it
    // painted anew: a part cut off by a parent or left out of the paint
    // still holds older pixels.
    const QRegion clip = engine->systemClip();
    if (box.isEmpty() || !image->rect().contains(box) || clip.isEmpty() || !QRegion(box).subtracted(clip).isEmpty())
        return false;
    m_under = image->copy(box);
    m_under.setDevicePixelRatio(t.m11());
    m_underPlace = m_now;
    return true;
}

void StillBackdrop::draw(QImage &image, QWidget *w, QWidget::RenderFlags flags, const Place &at, bool &drawn)
{
    // Renders the part of w over the owner into the image; over it, only
    // what w's mask leaves out (Qt paints the rest of w over the owner
    // itself). Rendered to the image as a device, not through a painter: a
    // painter is the window's shared one while Qt renders the window (a
    // grab), and one handed in here would take its place.
    const QRect area(at.at, at.size);  // in root's coordinates
    const QPoint wAt = w == at.root ? QPoint(0, 0) : w->mapTo(at.root, QPoint(0, 0));
    QRegion part = QRegion(area.translated(-wAt) & w->rect());
    if (flags & QWidget::IgnoreMask)
        part = w->mask().isEmpty() ? QRegion() : part - w->mask();
    else if (!w->mask().isEmpty())
        part &= w->mask();
    if (part.isEmpty())
        return;
    drawn = true;
    if (flags & QWidget::IgnoreMask) {
        // A widget over the owner that draws itself for it is not rendered.
        auto *mask = w->findChild<MaskLeavingOut *>(QString(), Qt::FindDirectChildrenOnly);
        const auto hasShownChild = [w] {
            for (QObject *o : w->children())
                if (auto *c = qobject_cast<QWidget *>(o); c && !c->isHidden())
                    return true;
            return false;
        };
        if (mask && mask->painter() && !hasShownChild()) {
            QPainter p(&image);
            p.translate(wAt - area.topLeft());
            p.setClipRegion(part);
            p.setFont(w->font());
            mask->painter()(p);
            return;
        }
    }
    ++m_renders;
    // Qt puts the top left of what it renders at the offset given.
    w->render(&image, part.boundingRect().topLeft() + wAt - area.topLeft(), part, flags);
}

// Down the branch from the root to the owner: at each level the siblings
// before the branch with all their children lie under, the ones after it
// over; the branch's own widget lies under without its children.
template<typename Visit>
static void walkBranch(QWidget *owner, QWidget *root, Visit visit)
{
    std::vector<QWidget *> branch;
    for (QWidget *w = owner; w != root; w = w->parentWidget())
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
            visit(sibling, past ? QWidget::RenderFlags(QWidget::DrawChildren | QWidget::IgnoreMask) : QWidget::RenderFlags(QWidget::DrawChildren));
        }
        if (child != owner)
            visit(child, QWidget::RenderFlags());
        parent = child;
    }
}

void StillBackdrop::takeOver(const Place &now)
{
    QImage over = blank(now.size, now.ratio);
    bool hasOver = false;
    walkBranch(m_owner, now.root, [&](QWidget *w, QWidget::RenderFlags flags) {
        if (flags & QWidget::IgnoreMask)
            draw(over, w, flags, now, hasOver);
    });
    m_over = std::move(over);
    m_hasOver = hasOver;
    m_overTaken = true;
    m_overPlace = now;
}

void StillBackdrop::render(const Place &now)
{
    ++m_takes;
    m_root = now.root;
    QImage under = blank(now.size, now.ratio);
    bool drawn = false;
    // Only the root fills its background: Qt fills the background of any
    // widget rendered on its own unless told not to.
    draw(under, now.root, QWidget::DrawWindowBackground, now, drawn);
    walkBranch(m_owner, now.root, [&](QWidget *w, QWidget::RenderFlags flags) {
        if (!(flags & QWidget::IgnoreMask))
            draw(under, w, flags, now, drawn);
    });
    m_under = std::move(under);
    m_underPlace = now;
    takeOver(now);
    m_watch->follow(m_owner, now.root);
}

MaskLeavingOut::MaskLeavingOut(QWidget *widget, std::function<QRegion()> shape, std::function<void(QPainter &)> paint)
    : QObject(widget), m_widget(widget), m_shape(std::move(shape)), m_paint(std::move(paint))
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

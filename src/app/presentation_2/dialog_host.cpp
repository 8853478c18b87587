#include "presentation_2/dialog_host.h"

#include "async/detached.h"
#include "presentation_2/blur_helper.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}
}  // namespace

DialogHost *DialogHost::open(QWidget *window, QWidget *content, DialogOptions options)
{
    Q_ASSERT(window && content);
    return new DialogHost(window, content, std::move(options));
}

DialogHost *DialogHost::find(QWidget *window, const QString &contentName)
{
    if (!window)
        return nullptr;
    for (auto *host : window->findChildren<DialogHost *>(QString(), Qt::FindDirectChildrenOnly))
        if (!host->m_closing && host->m_content && host->m_content->objectName() == contentName)
            return host;
    return nullptr;
}

DialogHost *DialogHost::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *host = qobject_cast<DialogHost *>(w))
            return host;
    return nullptr;
}

DialogHost::DialogHost(QWidget *window, QWidget *content, DialogOptions options)
    : QWidget(window), m_window(window), m_content(content), m_options(std::move(options))
{
    setObjectName(QStringLiteral("dialog_host"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
    m_content->setParent(this);
    if (m_options.blurred)
        m_blurred = BlurHelper::blur(BlurHelper::grabBehind(this, window->rect()), theme::size::blurSigma);
    window->installEventFilter(this);
    // Keys reach the window's widgets through the application.
    qApp->installEventFilter(this);
    followWindow();
    show();
    raise();
    m_content->show();
    focusInside();
}

DialogHost::~DialogHost()
{
    qApp->removeEventFilter(this);
    // Still open: the window is going away under the dialog.
    if (!m_closing)
        m_result.failWith(morvi::OwnerClosed());
}

void DialogHost::focusInside()
{
    QWidget *focus = (m_content->focusPolicy() & Qt::TabFocus) ? m_content : nullptr;
    for (auto *w : m_content->findChildren<QWidget *>())
        if (!focus && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            focus = w;
    // A hidden one would leave the focus where it was, behind the barrier.
    if (!focus || !focus->isVisibleTo(this))
        focus = this;
    focus->setFocus(Qt::PopupFocusReason);
}

bool DialogHost::isTopDialog() const
{
    if (m_closing || !m_window || !isVisible())
        return false;
    const QObjectList &siblings = m_window->children();
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it)
        if (auto *host = qobject_cast<DialogHost *>(*it); host && !host->m_closing && host->isVisible())
            return host == this;
    return false;
}

bool DialogHost::event(QEvent *event)
{
    // What the dialog's widgets leave goes no further: not to the window
    // behind, nor to its shortcuts.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool DialogHost::focusNextPrevChild(bool next)
{
    // Closing: Qt moves the focus out of the hidden dialog through here.
    if (m_closing || !isVisible())
        return QWidget::focusNextPrevChild(next);
    // Tab and Backtab go round the dialog's own widgets.
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget *w = start;
    const qsizetype bound = m_window ? m_window->findChildren<QWidget *>().size() + 1 : 1;
    for (qsizetype i = 0; i < bound; ++i) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            break;
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void DialogHost::close(Choice choice)
{
    if (m_closing)
        return;
    m_closing = true;
    qApp->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    hide();
    setParent(nullptr);
    m_result.complete(std::move(choice));
    deleteLater();
}

void DialogHost::followWindow()
{
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    const QSize size = m_content->size().isEmpty() ? m_content->sizeHint() : m_content->size();
    m_content->resize(size);
    const QPoint centred((width() - size.width()) / 2, (height() - size.height()) / 2);
    m_content->move(m_options.position.value_or(centred));
}

bool DialogHost::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        // A key for a widget behind the dialog (one that had the focus before
        // it opened, or took it since): the dialog takes the focus back and
        // the key goes nowhere.
        auto *target = qobject_cast<QWidget *>(watched);
        // A modifier's key-up passes: whoever watches it behind the dialog
        // would otherwise keep it held after the dialog has gone.
        const bool modifierUp = type == QEvent::KeyRelease && isModifierKey(static_cast<QKeyEvent *>(event)->key());
        if (target && m_window && target->window() == m_window->window() && target != this && !isAncestorOf(target) && !modifierUp &&
            isTopDialog()) {
            if (type == QEvent::KeyPress)
                focusInside();
            event->accept();
            return true;
        }
    }
    if (watched == m_window && event->type() == QEvent::Resize) {
        followWindow();
        if (m_options.blurred)
            m_blurred = BlurHelper::blur(BlurHelper::grabBehind(this, m_window->rect()), theme::size::blurSigma);
    }
    return QWidget::eventFilter(watched, event);
}

void DialogHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_blurred.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_blurred);
    }
    p.fillRect(rect(), m_options.barrier);
}

void DialogHost::mousePressEvent(QMouseEvent *event)
{
    // Presses the content does not take come up here: they are no barrier taps.
    const QPoint at = event->position().toPoint();
    m_pressedOnBarrier = event->button() == Qt::LeftButton && !m_content->geometry().contains(at);
    event->accept();
}

void DialogHost::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    const bool tapped = m_pressedOnBarrier && rect().contains(at) && !m_content->geometry().contains(at);
    m_pressedOnBarrier = false;
    if (tapped && m_options.dismissible)
        close();
}

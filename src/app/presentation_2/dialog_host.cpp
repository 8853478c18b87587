#include "presentation_2/dialog_host.h"

#include "async/detached.h"
#include "presentation_2/blur_helper.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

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
    m_content->setParent(this);
    if (m_options.blurred)
        m_blurred = BlurHelper::blur(BlurHelper::grabBehind(this, window->rect()), theme::size::blurSigma);
    window->installEventFilter(this);
    followWindow();
    show();
    raise();
    m_content->show();
    // Keys go to the dialog, not to the window under the barrier.
    QWidget *focus = (m_content->focusPolicy() & Qt::TabFocus) ? m_content : nullptr;
    for (auto *w : m_content->findChildren<QWidget *>())
        if (!focus && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
            focus = w;
    if (focus)
        focus->setFocus(Qt::PopupFocusReason);
}

DialogHost::~DialogHost()
{
    // Still open: the window is going away under the dialog.
    if (!m_closing)
        m_result.failWith(morvi::OwnerClosed());
}

void DialogHost::close(Choice choice)
{
    if (m_closing)
        return;
    m_closing = true;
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

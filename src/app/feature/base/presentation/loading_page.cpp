#include "feature/base/presentation/loading_page.h"

#include "feature/base/presentation/app_providers.h"
#include "presentation_2/morvi_logo.h"

#include <QTimer>

LoadingPage::LoadingPage(AppProviders &providers, QWidget *parent) : QWidget(parent), m_providers(providers)
{
    setObjectName(QString::fromLatin1(objectKey));
    setAutoFillBackground(true);
    m_logo = new MorviLogo(std::nullopt, std::nullopt, true, this);
    m_logo->setObjectName(QString::fromLatin1(logoKey));
}

LoadingPage::~LoadingPage()
{
    m_lifetime.close();
}

QSize LoadingPage::logoSize(QSize available)
{
    double h = available.height();
    if (available.width() < 500)
        h /= 5;
    return {qRound(1.61 * h / 3), qRound(h / 3)};
}

void LoadingPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { morvi::spawn(waitThenFinish(), "LoadingPage wait"); });
}

void LoadingPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLogo();
}

void LoadingPage::placeLogo()
{
    const QSize size = logoSize(this->size());
    m_logo->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

QCoro::Task<> LoadingPage::waitThenFinish()
{
    const auto token = m_lifetime.token();
    morvi::Completer<> delay;
    // No context object: the delay ends even when the page went away first,
    // so this coroutine always finishes.
    QTimer::singleShot(m_providers.settings().loadingDelay, [delay]() mutable { delay.complete(); });
    auto precache = m_providers.settings().precache();
    try {
        co_await precache;
    } catch (...) {
        // The icons are a speed-up only; the page goes on without them.
    }
    co_await morvi::guard(token, delay);
    m_done = true;
    if (isVisible())
        Q_EMIT finished();
}

#pragma once

#include "async/detached.h"

#include <QWidget>

class AppProviders;

// The first page: one colour with the logo centred. After its first frame it
// loads the icon cache and waits the loading delay, both at once; when both
// are done and it is still on screen it asks to be replaced by the base view
// (finished()); there is no way back.
class LoadingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "loading_page";
    static constexpr const char *logoKey = "loading_page_logo";

    explicit LoadingPage(AppProviders &providers, QWidget *parent = nullptr);
    ~LoadingPage() override;

    // The logo's box for the page's size: with H the height (H / 5 below a
    // width of 500), H / 3 high and 1.61 x H / 3 wide.
    static QSize logoSize(QSize available);
    bool isWaiting() const { return m_started && !m_done; }

Q_SIGNALS:
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> waitThenFinish();
    void placeLogo();

    AppProviders &m_providers;
    QWidget *m_logo;
    bool m_started = false;
    bool m_done = false;
    morvi::Lifetime m_lifetime;
};

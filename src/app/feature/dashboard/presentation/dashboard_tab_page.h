#pragma once

#include "async/broadcast.h"
#include "feature/dashboard/presentation/dashboard_view.h"

#include <QWidget>

class DahsboardScrollContainer;
class QScrollArea;

// The Dashboard tab's page: makes the scroll container the first time the
// tab shows and anew on every column-size change.
class DashboardTabPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "dashboard_tab_page";

    // The holders are asked for when the tab first shows.
    explicit DashboardTabPage(std::function<DashboardHolders()> holders, QWidget *parent = nullptr);
    ~DashboardTabPage() override;

    DahsboardScrollContainer *container() const { return m_container; }
    int builds() const { return m_builds; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    void fitRange();
    void keepBarInView();

    std::function<DashboardHolders()> m_resolve;
    DashboardHolders m_holders;
    QScrollArea *m_scroll = nullptr;
    DahsboardScrollContainer *m_container = nullptr;
    int m_builds = 0;
    morvi::Subscription m_sizeSubscription;
};

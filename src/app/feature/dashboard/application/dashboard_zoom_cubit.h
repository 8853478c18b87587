#pragma once

#include "async/detached.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>

// The zoomed-in labels in the key-value store: box "dashboardZoomBox", key
// "dashboardZoomValues", a list of texts. Errors reach the caller.
class DashboardZoomRepositoryHive {
public:
    static inline const QString boxName = QStringLiteral("dashboardZoomBox");
    static inline const QString key = QStringLiteral("dashboardZoomValues");

    virtual ~DashboardZoomRepositoryHive() = default;
    virtual QCoro::Task<QStringList> getData();
    virtual QCoro::Task<void> setData(QStringList labels);
};

// The labels of the zoomed-in dashboard columns, without duplicates. Labels
// of columns that no longer exist stay in the list.
class DashboardZoomCubit : public morvi::Cubit<QStringList> {
public:
    explicit DashboardZoomCubit(std::unique_ptr<DashboardZoomRepositoryHive> repository);
    ~DashboardZoomCubit() override;

    void add(const QString &label);
    void remove(const QString &label);
    void close() override;

private:
    QCoro::Task<void> initialize();
    void change(QStringList next);

    std::unique_ptr<DashboardZoomRepositoryHive> m_repository;
    morvi::Lifetime m_lifetime;
};

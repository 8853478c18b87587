#pragma once

#include "async/broadcast.h"
#include "async/detached.h"
#include "feature/dashboard/domain/dashboard_path_size.h"
#include "state/cubit.h"

#include <QCoroTask>

// The dashboard column size in the preferences, under "dashboardSize", as the
// size's name. Errors reach the caller.
class DashboardSizeRepositorySharedPrefs {
public:
    static inline const QString key = QStringLiteral("dashboardSize");

    // m when nothing or an unknown name is stored.
    DashboardPathSize fetchValue();
    // Writes only when the stored name differs.
    QCoro::Task<void> setValue(QString name);
};

// The column size chosen in the app bar; every new size is stored. The app
// bar sets a size with emit().
class ChainPanelSizeCubit : public morvi::Cubit<DashboardPathSize> {
public:
    ChainPanelSizeCubit();
    ~ChainPanelSizeCubit() override;

    void close() override;

private:
    DashboardSizeRepositorySharedPrefs m_repository;
    morvi::Subscription m_ownStates;
};

/*
 * Holds the zoomed labels as cubit state backed by the key-value store. Construction starts an
 * asynchronous load that replaces the state; add and remove both pass through change, which saves
 * and emits the new list.
 */
#include "feature/dashboard/application/dashboard_zoom_cubit.h"

#include "async/detached.h"
#include "core/services/hive/hive_service.h"

QCoro::Task<QStringList> DashboardZoomRepositoryHive::getData()
{
    auto box = HiveService::instance().openBox(boxName);
    if (!box->containsKey(key))
        co_return QStringList{};
    co_return box->get(key).toTextList();
}

QCoro::Task<void> DashboardZoomRepositoryHive::setData(QStringList labels)
{
    HiveService::instance().openBox(boxName)->put(key, morvi::box::Value(labels));
    co_return;
}

DashboardZoomCubit::DashboardZoomCubit(std::unique_ptr<DashboardZoomRepositoryHive> repository)
    : Cubit(QStringList{}), m_repository(std::move(repository))
{
    notifyCreate();
    morvi::spawn(initialize(), "DashboardZoomCubit.initialize");
}

DashboardZoomCubit::~DashboardZoomCubit()
{
    close();
}

void DashboardZoomCubit::close()
{
    // The lifetime closes before the base, so a load still waiting finds its token closed.
    m_lifetime.close();
    Cubit::close();
}

QCoro::Task<void> DashboardZoomCubit::initialize()
{
    // A store that cannot be read leaves the empty list (the error is reported by spawn).
    const auto token = m_lifetime.token();
    auto stored = co_await m_repository->getData();
    // Checked after the wait and before emit, since the cubit may have been closed meanwhile.
    token.check();
    emit(stored);
}

void DashboardZoomCubit::add(const QString &label)
{
    QStringList next = state();
    next << label;
    change(next);
}

void DashboardZoomCubit::remove(const QString &label)
{
    QStringList next = state();
    next.removeOne(label);
    change(next);
}

void DashboardZoomCubit::change(QStringList next)
{
    // Adding A to [A, B] gives [A, B] again, so nothing is saved or emitted.
    next.removeDuplicates();
    if (next == state())
        return;
    morvi::spawn(m_repository->setData(next), "DashboardZoomCubit.setData");
    emit(next);
}

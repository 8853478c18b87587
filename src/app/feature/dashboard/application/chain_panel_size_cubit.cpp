/*
 * Loads the dashboard column size from the preferences and writes each newly emitted size back
 * under its name. The cubit starts at m, attaches a listener to its own states, then emits the
 * stored size, so loading and saving run through the same stream. Closing cancels that listener
 * before the base class closes.
 */
#include "feature/dashboard/application/chain_panel_size_cubit.h"

#include "core/platform/platform_services.h"

namespace {
QString storedName()
{
    return PlatformServices::instance()
        .require<PreferencesService>()
        .getString(DashboardSizeRepositorySharedPrefs::key)
        .value_or(QStringLiteral("Medium"));
}
}  // namespace

DashboardPathSize DashboardSizeRepositorySharedPrefs::fetchValue()
{
    const QString name = storedName();
    for (auto size : DashboardPathSizes::all)
        if (DashboardPathSizes::name(size) == name)
            return size;
    return DashboardPathSize::m;
}

QCoro::Task<void> DashboardSizeRepositorySharedPrefs::setValue(QString name)
{
    if (storedName() == name)
        co_return;
    co_await PlatformServices::instance().require<PreferencesService>().set(key, QVariant(name));
}

ChainPanelSizeCubit::ChainPanelSizeCubit() : Cubit(DashboardPathSize::m)
{
    notifyCreate();
    m_ownStates = listen([this](const DashboardPathSize &size) {
        morvi::spawn(m_repository.setValue(DashboardPathSizes::name(size)), "DashboardSizeRepositorySharedPrefs.setValue");
    });
    // A preference that cannot be read leaves m.
    try {
        // The listener is already attached, so a size loaded here also reaches setValue, which
        // finds its name stored already and returns without writing.
        emit(m_repository.fetchValue());
    } catch (const std::exception &e) {
        morvi::reportError("ChainPanelSizeCubit.initialize", e.what());
    }
}

ChainPanelSizeCubit::~ChainPanelSizeCubit()
{
    close();
}

void ChainPanelSizeCubit::close()
{
    m_ownStates.cancel();
    Cubit::close();
}

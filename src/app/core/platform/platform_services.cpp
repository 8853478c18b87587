/*
 * Gives access to the one process-wide service registry, and adds typed readers over a preference
 * store's untyped get(), each turning an absent key into no value.
 */
#include "core/platform/platform_services.h"

PlatformServices &PlatformServices::instance()
{
    static PlatformServices s;
    return s;
}

QStringList PlatformServices::registrarNames() const
{
    QStringList out;
    for (const auto &e : m_entries)
        out << e.name;
    return out;
}

std::optional<double> PreferencesService::getDouble(const QString &key)
{
    auto v = get(key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    double d = v->toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QString> PreferencesService::getString(const QString &key)
{
    auto v = get(key);
    if (!v || !v->canConvert<QString>())
        return std::nullopt;
    return v->toString();
}

std::optional<QStringList> PreferencesService::getStringList(const QString &key)
{
    auto v = get(key);
    if (!v)
        return std::nullopt;
    return v->toStringList();
}

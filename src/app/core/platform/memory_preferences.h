#pragma once

#include "core/platform/platform_services.h"

#include <QMap>

// Preferences held in memory only, for the screens tool, benchmarks and
// tests: nothing they store may reach the user's own settings.
class MemoryPreferencesService : public PreferencesService {
public:
    QMap<QString, QVariant> values;

    std::optional<QVariant> get(const QString &key) override
    {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    QCoro::Task<> set(const QString &key, QVariant value) override
    {
        values.insert(key, std::move(value));
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override
    {
        values.remove(key);
        co_return;
    }
    QStringList keys() override { return values.keys(); }
};

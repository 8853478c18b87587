#pragma once

#include "box/box_store.h"
#include "core/services/logger/log_box.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// The key-value store of the application: boxes under
// <application support>/hive, with the system's type adapters.
class HiveService : public LogBoxOpener {
public:
    using AdapterRegistration = std::function<void(morvi::box::TypeRegistry &)>;

    static HiveService &instance();

    // Sets the directory from the platform's application-support directory and
    // registers the adapters (in the order the registration gives them).
    QCoro::Task<> init(AdapterRegistration registerAdapters);
    // For tests: a directory of their own.
    void initWithDirectory(const QString &directory, const AdapterRegistration &registerAdapters);

    morvi::box::BoxStore &store() { return *m_store; }
    QString directory() const { return m_store->directory(); }
    std::shared_ptr<morvi::box::Box> openBox(const QString &name) { return m_store->openBox(name); }

    std::unique_ptr<LogBox> openLogBox(const QString &name) override;

    // Closes every box and forgets the adapters.
    void reset();

private:
    HiveService();
    std::unique_ptr<morvi::box::BoxStore> m_store;
};

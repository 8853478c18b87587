/*
 * Owns the box store and lends its boxes to the logger through an adapter that stores each row as
 * a box value and reads it back as text. The directory and type adapters are set by init() or
 * initWithDirectory(); reset() swaps in a new store, so both have to be set again after it.
 */
#include "core/services/hive/hive_service.h"

#include "core/log/log.h"
#include "core/platform/platform_services.h"

namespace {
// Shares ownership of the box, so the box object lives at least as long as this log.
class BoxLog : public LogBox {
public:
    explicit BoxLog(std::shared_ptr<morvi::box::Box> box) : m_box(std::move(box)) {}
    void add(const QString &row) override { m_box->add(morvi::box::Value(row)); }
    void flush() override { m_box->flush(); }
    QStringList values() override
    {
        QStringList out;
        for (const auto &v : m_box->values())
            out << v.toText();
        return out;
    }
    void close() override
    {
        // The box is shared and may have been closed elsewhere; then there is nothing to do.
        if (m_box->isOpen())
            m_box->close();
    }

private:
    std::shared_ptr<morvi::box::Box> m_box;
};
}  // namespace

HiveService::HiveService() : m_store(std::make_unique<morvi::box::BoxStore>())
{
    m_store->setConsole([](const QString &line) { Log::console(line); });
}

HiveService &HiveService::instance()
{
    static HiveService s;
    return s;
}

QCoro::Task<> HiveService::init(AdapterRegistration registerAdapters)
{
    const QString support = PlatformServices::instance().require<DirectoryService>().applicationSupportDirectory();
    initWithDirectory(support + QStringLiteral("/hive"), registerAdapters);
    co_return;
}

void HiveService::initWithDirectory(const QString &directory, const AdapterRegistration &registerAdapters)
{
    m_store->setDirectory(directory);
    // Calling an empty std::function would throw, so a caller may pass none.
    if (registerAdapters)
        registerAdapters(m_store->registry());
}

std::unique_ptr<LogBox> HiveService::openLogBox(const QString &name)
{
    return std::make_unique<BoxLog>(m_store->openBox(name));
}

void HiveService::reset()
{
    // References obtained from store() dangle once this destroys the old store.
    m_store = std::make_unique<morvi::box::BoxStore>();
    // The hook was set on the old store object, so the new one needs its own.
    m_store->setConsole([](const QString &line) { Log::console(line); });
}

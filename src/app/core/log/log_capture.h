/*
 * Diverts log records into a vector for the lifetime of an object, so a test can search them by
 * level or text. The previous sink gets nothing meanwhile, and nested captures must end in reverse
 * order of creation for each to restore the right one.
 */
#pragma once

#include "core/log/log.h"

#include <QStringList>
#include <vector>

// Test helper: collects every record while alive, then puts the old sink back.
class LogCapture {
public:
    LogCapture()
    {
        // The sink holds this object's address, so the object must stay in place while installed.
        m_previous = Log::setSink([this](const LogRecord &r) { records.push_back(r); });
    }
    ~LogCapture() { Log::setSink(std::move(m_previous)); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages(std::optional<LogLevel> level = std::nullopt) const
    {
        QStringList out;
        for (const auto &r : records)
            if (!level || r.level == *level)
                out << r.message;
        return out;
    }
    bool contains(const QString &text, std::optional<LogLevel> level = std::nullopt) const
    {
        for (const auto &m : messages(level))
            if (m.contains(text))
                return true;
        return false;
    }
    void clear() { records.clear(); }

    std::vector<LogRecord> records;

private:
    Log::Sink m_previous;
};

/*
 * Keeps one process-wide log output in a function-local static and connects it to the global Log
 * sink. initialize names a box after the start time, removes surplus box files of earlier runs,
 * opens the new box and then installs the sink. dispose closes the output but keeps the object, so
 * the pointer held by the sink stays valid for records that come later. LogExport builds the name
 * and text of a CSV export from finished rows.
 */
#include "core/services/logger/client_logger.h"

#include "async/dispatcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {
struct LoggerState {
    std::unique_ptr<LogFileOutput> output;
    QString boxName;
};
LoggerState &state()
{
    static LoggerState s;
    return s;
}

const QString kPrefix = QStringLiteral("morvi-client-log ");
}  // namespace

// The fixed locale and fixed-width pattern make text order equal to time order, which
// cleanUpOldLogs relies on. 2024-05-01 13:45:12 gives "morvi-client-log 20240501T134512".
QString ClientLogger::boxNameFor(const QDateTime &startTime)
{
    return kPrefix + QLocale(QLocale::English, QLocale::UnitedStates).toString(startTime, QStringLiteral("yyyyMMdd'T'HHmmss"));
}

void ClientLogger::cleanUpOldLogs(const QString &directory, int keep, const QString &currentBox)
{
    try {
        QDir dir(directory);
        if (!dir.exists())
            return;
        // Box files are lower-cased names: "morvi-client-log 20240501t134512.hive".
        const QString prefix = kPrefix.toLower();
        const QString current = currentBox.toLower();
        QStringList stems;
        for (const auto &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QString name = info.fileName();
            if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".hive")))
                continue;
            const QString stem = name.chopped(5);
            // Only names this logger makes: the prefix and a 15-character time.
            const QString time = stem.mid(prefix.size());
            // In "20240501t134512" the t stands at index 8; the size is tested first, so the index
            // is in range.
            if (time.size() != 15 || time[8] != QLatin1Char('t'))
                continue;
            // The current box never enters the list, so it cannot be deleted; it takes one of the
            // kept places instead.
            if (stem != current)
                stems << stem;
        }
        // Descending text order puts the newest first, so everything from index keepOld on is
        // surplus.
        std::sort(stems.begin(), stems.end(), std::greater<>());
        // With keep 20 and a current box, 19 older ones stay: of 25, indices 19 to 24 go. The
        // lower bound of 0 covers keep 0, which would otherwise start the loop at -1.
        const int keepOld = std::max(0, keep - (current.isEmpty() ? 0 : 1));
        for (int i = keepOld; i < stems.size(); ++i) {
            for (const auto &ext : {QStringLiteral(".hive"), QStringLiteral(".hivec")}) {
                const QString path = dir.filePath(stems[i] + ext);
                // A box still locked by a running instance keeps its lock file; leave it.
                if (QFileInfo::exists(dir.filePath(stems[i] + QStringLiteral(".lock"))))
                    break;
                QFile::remove(path);
            }
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Error deleting log files: ") + QString::fromUtf8(e.what());
    }
}

void ClientLogger::initialize(LogBoxOpener &opener, const QString &directory, const QDateTime &startTime)
{
    try {
        auto &s = state();
        s.boxName = boxNameFor(startTime);
        cleanUpOldLogs(directory, 20, s.boxName);
        s.output = LogFileOutput::create(s.boxName, opener);
        // The sink captures a raw pointer, so the static state must go on owning the output while
        // the sink is set.
        LogFileOutput *out = s.output.get();
        Log::setSink([out](const LogRecord &r) { out->output(r); });
        morvi::setErrorHandler([](const char *what, const char *message) {
            Log::e(QString::fromUtf8(what) + QStringLiteral(" error: ") + QString::fromUtf8(message));
        });
        Log::d(QStringLiteral("Logger initialized successfully"));
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("ERROR initializing logger: ") + QString::fromUtf8(e.what());
        qWarning().noquote() << QStringLiteral("Stack trace: ") + LogFileOutput::currentFrames().join('\n');
        Log::setSink({});
    }
}

void ClientLogger::dispose()
{
    auto &s = state();
    if (!s.output)
        return;
    // The global logger stays; only its output closes.
    s.output->close();
}

bool ClientLogger::isInitialized()
{
    // dispose clears neither the sink nor the output, so closing does not change this answer.
    return Log::hasSink() && state().output;
}

QString ClientLogger::logBoxName()
{
    return state().boxName;
}

LogFileOutput *ClientLogger::output()
{
    return state().output.get();
}

namespace LogExport {
QString fileName(const QDateTime &time)
{
    return QStringLiteral("MORVI Logs ") +
        QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString csv(const QStringList &rows)
{
    // Rows are joined as they come, so their fields must already be quoted. No rows gives the
    // header line alone.
    QString text = QStringLiteral("Time,Level,Message,Callstack\n");
    for (const auto &row : rows)
        text += row + QLatin1Char('\n');
    return text;
}
}  // namespace LogExport

/*
 * Gets paths from the registered dialog service or hands bytes to the registered saver, and writes
 * the file itself where it knows the path. The file operations catch std::exception and rethrow it
 * through fail() as a FileManagerException with their own message in front. JSON is encoded before
 * the dialog or saver is called, so a map that cannot be encoded fails before the user is asked
 * for a path.
 */
#include "core/services/file_manager/file_manager_service.h"

#include "core/platform/platform_services.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
const QString jsonExtension = QStringLiteral("json");
// Not built inside a co_await: GCC 12 fails on initializer lists there.
const QStringList jsonExtensions{jsonExtension};
const std::string pickFailed = "Failed to pick multiple JSON files: ";
const std::string exportFailed = "Failed to export data to file: ";
const std::string saveFailed = "Failed to save file: ";

// Marked noreturn because coroutines that return a value end in a catch block that calls it, with
// no co_return after it.
[[noreturn]] void fail(const std::string &message, const std::exception &e)
{
    throw FileManagerException(message + e.what());
}

// A name chosen without an extension gets ".json", as a system save dialog
// gives it the type's: the open dialog lists only *.json.
QString withJsonExtension(const QString &path)
{
    // suffix() is the part of the file name after its last dot: "a.txt" is kept, while "a" and
    // "a." both become "a.json", the second without a doubled dot.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + (path.endsWith(QLatin1Char('.')) ? jsonExtension : QStringLiteral(".") + jsonExtension);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and commit() puts it in place of the target, so a
    // failed write leaves an existing file as it was. The tests run in order: a short write skips
    // commit(), and the temporary file is then discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
}
}  // namespace

QString FileManagerService::exportFileName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("exported_file");
    QString cleaned;
    cleaned.reserve(name.size());
    // Separators go before the dots are cut: "a/../b" becomes "a_.._b" here and "a_._b" below.
    for (const QChar c : name)
        cleaned.append(c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ? QLatin1Char('_') : c);
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    cleaned.replace(dots, QStringLiteral("."));
    qsizetype begin = 0;
    qsizetype end = cleaned.size();
    // Blanks and dots are taken in any mix, so " . .x. " gives "x".
    auto outer = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    while (begin < end && outer(cleaned.at(begin)))
        ++begin;
    while (end > begin && outer(cleaned.at(end - 1)))
        --end;
    cleaned = cleaned.mid(begin, end - begin);
    // "..." is cut to "." and then to nothing, so it throws. saveFile() calls this inside its try,
    // where the error becomes a FileManagerException.
    if (cleaned.isEmpty())
        throw std::invalid_argument(("not a file name: \"" + name + "\"").toStdString());
    return cleaned;
}

QString FileManagerService::dialogDirectory()
{
    QString documents;
    // Uses get() and not require(), since the folder is only a starting point: a missing service,
    // a throw, an empty path or a path that is no directory all lead to the home folder.
    if (auto *directories = PlatformServices::instance().get<DirectoryService>()) {
        try {
            documents = directories->documentsDirectory();
        } catch (const std::exception &) {
            documents.clear();
        }
    }
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QCoro::Task<std::optional<QStringList>> FileManagerService::pickMultipleJsonFiles()
{
    try {
        auto &dialogs = PlatformServices::instance().require<FileDialogService>();
        QStringList files = co_await dialogs.pickFiles(QString(), dialogDirectory(), jsonExtensions, true);
        if (files.isEmpty())
            co_return std::nullopt;
        co_return files;
    } catch (const std::exception &e) {
        fail(pickFailed, e);
    }
}

QCoro::Task<QString> FileManagerService::saveFile(Json map, QString name)
{
    try {
        const QString fileName = exportFileName(name);
        const QByteArray bytes = JsonUtil::dumpUtf8(map);
        auto &saver = PlatformServices::instance().require<FileSaverService>();
        // Awaited inside the try, so a failure in the saver gets the export message as well.
        co_return co_await saver.saveFile(fileName, bytes, jsonExtension);
    } catch (const std::exception &e) {
        fail(exportFailed, e);
    }
}

QCoro::Task<std::optional<QString>> FileManagerService::saveAsFile(Json map, QString name)
{
    try {
        const QByteArray bytes = JsonUtil::dumpUtf8(map);
        auto &dialogs = PlatformServices::instance().require<FileDialogService>();
        const auto chosen = co_await dialogs.saveFileLocation(QString(), dialogDirectory(), name, jsonExtensions);
        // An empty path counts as a cancel, just like no path.
        if (!chosen || chosen->isEmpty())
            co_return std::nullopt;
        const QString path = withJsonExtension(*chosen);
        writeFile(path, bytes);
        co_return path;
    } catch (const std::exception &e) {
        fail(saveFailed, e);
    }
}

QCoro::Task<> FileManagerService::saveFileWithDirectory(QString text, QString directory, QString name)
{
    try {
        // The directory must exist already: QSaveFile creates no folders, so a missing one ends in
        // the catch below.
        writeFile(directory + QLatin1Char('/') + name + QStringLiteral(".csv"), text.toUtf8());
    } catch (const std::exception &e) {
        fail(saveFailed, e);
    }
    co_return;
}

#pragma once

#include "core/json/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A failed file operation; the text is the operation's message followed by
// the underlying error.
class FileManagerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file dialogs and file writes of presets, snapshots and the log export,
// over the registry's FileDialogService and FileSaverService. A cancelled
// dialog is not a failure: it gives nothing.
class FileManagerService {
public:
    // The JSON files the user picked (several allowed), nothing when cancelled.
    static QCoro::Task<std::optional<QStringList>> pickMultipleJsonFiles();
    // Saves the map as compact JSON under `name`.json without a dialog;
    // returns the saved file's path.
    static QCoro::Task<QString> saveFile(Json map, QString name);
    // Offers the save dialog with `name` suggested and writes the map as
    // compact JSON to the chosen path, with ".json" added to a name chosen
    // without an extension; returns the written file's path, nothing when
    // cancelled.
    static QCoro::Task<std::optional<QString>> saveAsFile(Json map, QString name);
    // Writes `text` as UTF-8 to directory/name.csv, replacing such a file.
    static QCoro::Task<> saveFileWithDirectory(QString text, QString directory, QString name);

    // The file name saveFile uses: "exported_file" for an empty name;
    // otherwise the name with path separators and control characters turned
    // into "_", runs of dots cut to one and outer blanks and dots removed.
    // Throws std::invalid_argument when nothing is left.
    static QString exportFileName(const QString &name);
    // Where the open and save dialogs start: the user's documents folder,
    // or the home folder when there is none.
    static QString dialogDirectory();
};

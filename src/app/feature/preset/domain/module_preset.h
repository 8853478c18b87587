#pragma once

#include "core/json/json.h"
#include "feature/device/domain/guid.h"
#include "feature/device/domain/model_description.h"
#include "feature/module/domain/rive_datum.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace ModulePresetReader {
class Pool;
}

// One saved set of faceplate values for a module model. Two presets are the
// same only when they are the same object, so lists hold shared pointers and
// compare by identity.
class ModulePreset {
public:
    QString fileName;  // as the user typed it
    ModelDescription moduleDescription;
    GUID guid;
    // The saving module's boards, in its board-list order.
    QList<RiveDatum> controlData;
    // The file it was read from; empty for a preset not yet saved. Not part
    // of the file: the name inside a file need not match the name on disk,
    // and a delete must remove the file that was shown.
    QString filePath;
    // The same path as the file system names it: a name on disk need not be
    // UTF-8, and such a file is still read and deleted by this one.
    QByteArray nativeFilePath;

    // {"fileName": <the name's JSON text as a string>, "controlData": [...],
    // "moduleDescription": {...}, "guid": {...}}. The name is encoded twice,
    // as every stored preset file has it.
    Json toJson() const;
    // Every key required with its type; a name encoded only once is refused.
    // Throws JsonFormatError naming the fault.
    static ModulePreset fromJson(const Json &map);
    // The compact UTF-8 text of a preset file.
    QByteArray toFileBytes() const;
    // Checks UTF-8 and JSON first; throws JsonFormatError with the reason.
    // A pool shared by the files of one folder read lets their records
    // share equal texts and lists.
    static ModulePreset fromFileBytes(const QByteArray &bytes, ModulePresetReader::Pool *pool = nullptr);

    QString toString() const;

    // A name that can be the stem of one file in the folder: no "/" or NUL,
    // and with ".json" within the file system's 255 bytes of UTF-8.
    static bool isValidFileName(const QString &name);
    // Why a name typed for a preset cannot be its file's: empty when it can
    // (the empty name included, which is refused without a word).
    static QString fileNameProblem(const QString &name);
};

using ModulePresetPtr = std::shared_ptr<const ModulePreset>;

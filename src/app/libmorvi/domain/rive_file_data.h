#pragma once

#include "libmorvi/domain/client_models.h"

#include "core/json/json.h"

#include <QStringList>

#include <functional>

namespace libmorvi {

// What a schema validation reports, as the description check needs it. Each
// text names the member it is about.
struct SchemaCheckResult {
    bool isValid = true;
    QStringList errors;
    QStringList warnings;
};
using SchemaCheck = std::function<SchemaCheckResult(const Json &document)>;

// Validation by a fresh SchemaService.
SchemaCheckResult schemaServiceCheck(const Json &document);

class RiveFileDataEntity : public RiveFileDataLibmorvi {};

// Stands for a module description ("rive.json") that passed the check; it
// carries nothing else.
class RiveFileData final : public RiveFileDataEntity {
public:
    // The check against the module description schema (a new SchemaService
    // for every document), then the structural steps below.
    static RiveFileData fromJson(const Json &map);

    // The check against `schemaCheck`, then the structural steps:
    // - schema errors are all logged, and the first one is thrown;
    // - schema warnings are logged;
    // - "version" must be a text and "data" a list; every board is read;
    // - "No artboard data found!", "riveArtboard is empty!", "assets is
    //   empty!", "asset name is empty!".
    // Throws ModuleDescriptionError; never anything else for any document.
    static RiveFileData fromJson(const Json &map, const SchemaCheck &schemaCheck);
};

}  // namespace libmorvi

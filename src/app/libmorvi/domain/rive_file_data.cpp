/*
 * Decides whether a module description is acceptable. The schema check runs first, then the boards
 * are read, then their content is checked, and the first failing stage ends the run with a
 * ModuleDescriptionError. The boards live only as long as the check, and the returned object
 * carries none of their data.
 */
#include "libmorvi/domain/rive_file_data.h"

#include "libmorvi/domain/description_reader.h"
#include "libmorvi/domain/module_description_error.h"
#include "libmorvi/domain/rive_board_data.h"

#include "core/log/log.h"
#include "core/services/schema/schema_service.h"

namespace libmorvi {

using Kind = ModuleDescriptionError::Kind;
using namespace DescriptionReader;

namespace {

const QString kWhere = QStringLiteral("RiveFileData.fromJson: ");

// Reads every board before any content is judged, so a malformed second board is reported ahead of
// an empty artboard name in the first.
QList<RiveBoardData> readBoards(const Json &map)
{
    if (!map.is_object())
        throw ModuleDescriptionError(Kind::type, QStringLiteral("module description must be an object, not %1").arg(kindName(map)));
    const Json *version = member(map, "version");
    if (!version || !version->is_string())
        throw ModuleDescriptionError(
            Kind::type, QStringLiteral("version must be a text, not %1").arg(version ? kindName(*version) : QStringLiteral("null")));
    const Json *data = member(map, "data");
    if (!data || !data->is_array())
        throw ModuleDescriptionError(Kind::type,
                                     QStringLiteral("data must be a list, not %1").arg(data ? kindName(*data) : QStringLiteral("null")));
    QList<RiveBoardData> boards;
    for (const Json &board : *data)
        boards << RiveBoardData::fromJson(board);
    return boards;
}

// Refuses well-formed but empty content. Boards are taken in order and, within each, the artboard
// name comes before the controls, which decides the fault that gets reported.
void checkContent(const QList<RiveBoardData> &boards)
{
    if (boards.isEmpty())
        throw ModuleDescriptionError(Kind::content, QStringLiteral("No artboard data found!"));
    for (const RiveBoardData &board : boards) {
        if (board.riveArtboard.isEmpty())
            throw ModuleDescriptionError(Kind::content, QStringLiteral("riveArtboard is empty!"));
        if (board.assets.isEmpty())
            throw ModuleDescriptionError(Kind::content, QStringLiteral("assets is empty!"));
        for (const RiveControl &control : board.assets)
            if (control.name.isEmpty())
                throw ModuleDescriptionError(Kind::content, QStringLiteral("asset name is empty!"));
    }
}

}  // namespace

// Flattens the service's messages to plain texts in their order, which matters because the first
// error becomes the exception's message.
SchemaCheckResult schemaServiceCheck(const Json &document)
{
    SchemaService service;
    const SchemaValidationResults results = service.validate(document);
    SchemaCheckResult out;
    out.isValid = results.isValid;
    for (const SchemaMessage &e : results.errors)
        out.errors << e.message;
    for (const SchemaMessage &w : results.warnings)
        out.warnings << w.message;
    return out;
}

RiveFileData RiveFileData::fromJson(const Json &map)
{
    return fromJson(map, schemaServiceCheck);
}

RiveFileData RiveFileData::fromJson(const Json &map, const SchemaCheck &schemaCheck)
{
    SchemaCheckResult result;
    try {
        // An empty function object also ends as a schema refusal, since calling it throws
        // std::bad_function_call.
        result = schemaCheck(map);
    } catch (const std::exception &e) {
        // A validator that throws is a refusal, not a crash of the reader.
        throw ModuleDescriptionError(Kind::schema, QString::fromStdString(e.what()));
    }
    if (!result.isValid) {
        for (const QString &error : result.errors)
            Log::e(kWhere + error);
        // A validator may refuse without giving a reason; the fixed text covers that, as first()
        // must not be called on an empty list.
        throw ModuleDescriptionError(
            Kind::schema, result.errors.isEmpty() ? QStringLiteral("module description does not match the schema") : result.errors.first());
    }
    // Warnings do not stop the check.
    for (const QString &warning : result.warnings)
        Log::e(kWhere + warning);

    try {
        checkContent(readBoards(map));
    } catch (const ModuleDescriptionError &) {
        // Needed ahead of the next handler: this error also derives from std::exception, and would
        // otherwise be rethrown as a type error, losing its own kind.
        throw;
    } catch (const std::exception &e) {
        // Any reader slip (a JSON library error) still ends as a refusal.
        throw ModuleDescriptionError(Kind::type, QString::fromStdString(e.what()));
    }
    return RiveFileData();
}

}  // namespace libmorvi

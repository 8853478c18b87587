/*
 * Checks a board description against an embedded JSON Schema. The first validate call parses and
 * compiles the schema text and keeps the result in m_compiled for later calls. Each call then
 * copies the document into a plain nlohmann value, runs valijson over it and turns the collected
 * errors into messages. An exception on the way becomes an invalid result with a message of its
 * own, so the caller has one place to look for problems.
 */
#include "core/services/schema/schema_service.h"

#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include <nlohmann/json.hpp>

namespace {
// Patterns are searched anywhere in the text, as the standard says: "version"
// takes any text containing 1?0?0, "type" any text containing one of the words.
const char *const kSchema = R"json({
  "$schema": "http://json-schema.org/draft-04/schema#",
  "title": "Morvi Control Panel",
  "type": "object",
  "properties": {
    "version": { "type": "string", "pattern": "1.0.0" },
    "data": {
      "type": "array",
      "description": "List of boards",
      "items": {
        "type": "object",
        "properties": {
          "riveArtboard": { "type": "string", "description": "Name of the Rive Artboard" },
          "riveWidth": { "type": "number", "description": "Width of Artboard in Rive units" },
          "riveHeight": { "type": "number", "description": "Height of Artboard in Rive units" },
          "label": { "type": "string" },
          "htmlColor": { "type": "string", "description": "Color of the module" },
          "color": { "type": "string", "description": "Serves as the background color of the module control container" },
          "iconTextColor": { "type": "string", "description": "Color to display the module name, in the icon" },
          "moduleInfo": { "type": "string", "description": "A description of the module" },
          "assets": {
            "type": "array",
            "description": "List of controls",
            "items": {
              "type": "object",
              "description": "A single control",
              "properties": {
                "name": { "type": "string", "description": "Name of Rive input" },
                "type": { "type": "string", "description": "Name of control type", "pattern": "meter|knob|switch|timedDisable|cycleButton" },
                "objectNumber": {
                  "anyOf": [
                    { "type": "integer" },
                    { "type": "array", "items": { "type": "integer" }, "minItems": 1, "maxItems": 2 }
                  ]
                },
                "methodId": { "type": "string", "description": "AES70 method ID", "pattern": "[0-9]+m[0-9]+" },
                "minValue": { "type": "number" },
                "maxValue": { "type": "number" },
                "fixedValue": { "type": "number" },
                "controlWidth": { "type": "number" },
                "controlHeight": { "type": "number" },
                "coordinateX": { "type": "number" },
                "coordinateY": { "type": "number" }
              },
              "required": ["name", "type", "objectNumber"]
            }
          }
        },
        "required": ["riveArtboard", "riveWidth", "riveHeight", "assets"]
      }
    }
  },
  "required": ["version", "data"]
})json";

// The context pieces are joined without a separator, so the text before the colon tells where in
// the document the error lies.
QString errorText(const valijson::ValidationResults::Error &error)
{
    std::string where;
    for (const auto &c : error.context)
        where += c;
    return QString::fromStdString(where + ": " + error.description);
}
}  // namespace

// Defined here so that the header can do without the valijson includes.
struct SchemaService::Compiled {
    valijson::Schema schema;
};

SchemaService::SchemaService() = default;
// The destructor must be defined after Compiled: destroying the unique_ptr needs the complete
// type, which users of the header do not have.
SchemaService::~SchemaService() = default;

// The text has static storage and must not be freed. Members the schema does not name pass
// unchecked, since it sets no additionalProperties. For objectNumber, 5, [5] and [5, 6] pass,
// while [] and [5, 6, 7] fail the limits of one to two items.
const char *SchemaService::schemaText()
{
    return kSchema;
}

// The first call fills m_compiled without a lock, so calls on one service must not overlap between
// threads.
SchemaValidationResults SchemaService::validate(const Json &document)
{
    SchemaValidationResults out;
    try {
        if (!m_compiled) {
            auto compiled = std::make_unique<Compiled>();
            const nlohmann::json schemaDocument = nlohmann::json::parse(kSchema);
            valijson::SchemaParser parser(valijson::SchemaParser::kDraft4);
            valijson::adapters::NlohmannJsonAdapter schemaAdapter(schemaDocument);
            parser.populateSchema(schemaAdapter, compiled->schema);
            // Stored only after the whole schema has been compiled. If parsing or compiling
            // throws, m_compiled stays null and the next call starts afresh instead of using a
            // half-built schema.
            m_compiled = std::move(compiled);
        }
        // The adapter reads plain documents; unsigned members (object numbers
        // up to 2^32 - 1) stay integers in the copy.
        const nlohmann::json plain(document);
        // The adapter refers to the value it is given, so plain must be a named object that lives
        // until validation is over.
        valijson::adapters::NlohmannJsonAdapter adapter(plain);
        valijson::Validator validator;
        valijson::ValidationResults results;
        // The return value only says whether the document passed; the reasons are recorded in
        // results.
        out.isValid = validator.validate(m_compiled->schema, adapter, &results);
        valijson::ValidationResults::Error error;
        // popError removes one error per call and returns false when none is left, which ends the
        // loop.
        while (results.popError(error))
            out.errors.push_back(SchemaMessage{errorText(error)});
    } catch (const std::exception &e) {
        // Messages collected before the exception stay in the list, and this one is added behind
        // them.
        out.isValid = false;
        out.errors.push_back(SchemaMessage{QStringLiteral("SchemaService.validate: ") + QString::fromUtf8(e.what())});
    }
    return out;
}

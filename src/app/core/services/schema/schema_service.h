#pragma once

#include "core/json/json.h"

#include <QString>

#include <memory>
#include <vector>

struct SchemaMessage {
    QString message;
    bool operator==(const SchemaMessage &) const = default;
};

struct SchemaValidationResults {
    bool isValid = false;
    std::vector<SchemaMessage> errors;
    std::vector<SchemaMessage> warnings;
};

// Checks a module description document ("rive.json") against the embedded
// draft-4 schema "Morvi Control Panel". The schema is compiled at the first
// validation of each service.
class SchemaService {
public:
    SchemaService();
    ~SchemaService();
    SchemaService(const SchemaService &) = delete;
    SchemaService &operator=(const SchemaService &) = delete;

    // Never throws for an invalid document; problems are in the results.
    SchemaValidationResults validate(const Json &document);

    // The schema text.
    static const char *schemaText();

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

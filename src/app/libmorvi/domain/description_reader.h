#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

// Member readers shared by the steps of the module description check. Every
// error text names the member.
namespace libmorvi::DescriptionReader {

// The member's value, or nullptr when it is absent or null.
const Json *member(const Json &map, const char *key);

// A text member: nullopt when absent; a type error when it is not a text.
std::optional<QString> optText(const Json &map, const char *key);

// A number read leniently: a number, or a text that reads as one; anything
// else counts as absent. A value that is not finite (NaN, infinity, or a text
// such as "1e999") is refused with a format error.
std::optional<double> lenientNumber(const Json &map, const char *key);

// The text of a JSON value as a reader of the document sees it: a text
// itself, null as "null", anything else as compact JSON.
QString valueText(const Json &value);

// A JSON kind for error texts ("string", "number", "array", ...).
QString kindName(const Json &value);

}  // namespace libmorvi::DescriptionReader

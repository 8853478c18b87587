#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// Documents keep their key order and tell integers from reals.
using Json = nlohmann::ordered_json;

// A document that does not have the expected shape.
class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace JsonUtil {

// Arrays and objects nested deeper than this are refused before any tree is
// built: copying, writing and reading a tree recurse per level, and a device
// or a file nesting tens of thousands of levels would overflow the stack. No
// document of ours comes near.
inline constexpr int kMaxDepth = 128;

// Whether the text's arrays and objects nest at most kMaxDepth deep (texts
// inside it are skipped); a cheap scan, nothing is parsed.
bool withinDepth(QByteArrayView text);
// Throws JsonFormatError unless withinDepth.
void requireDepth(QByteArrayView text);

// Parses text; throws JsonFormatError with the parser's reason, also for a
// document nested deeper than kMaxDepth.
Json parse(const QByteArray &text);
Json parse(const QString &text);

// Writes compact text; reals always carry a fraction part ("400.0").
QString dump(const Json &value, int indent = -1);
QByteArray dumpUtf8(const Json &value, int indent = -1);

// Strict readers of one member. `key` names the member in the error text.
// An absent member (or null) gives nullopt from the opt* readers and throws
// from the req* readers.
std::optional<QString> optString(const Json &object, const char *key);
QString reqString(const Json &object, const char *key);
std::optional<bool> optBool(const Json &object, const char *key);
bool reqBool(const Json &object, const char *key);
// Integers only: 2.0 and "2" are refused.
std::optional<int64_t> optInt(const Json &object, const char *key);
int64_t reqInt(const Json &object, const char *key);
// Integers held in an int field: a wider value is "out of range", never cut.
std::optional<int> optInt32(const Json &object, const char *key);
int reqInt32(const Json &object, const char *key);
// One element of an integer list (or a bare value) that must fit an int.
int toInt32(const Json &value, const char *key);
// Any number (integer or real) read as double; non-finite values are refused.
std::optional<double> optNumber(const Json &object, const char *key);
double reqNumber(const Json &object, const char *key);
// Reals only (an integer is refused) for members that must be written as reals.
double reqReal(const Json &object, const char *key);

const Json &reqObject(const Json &object, const char *key);
const Json &reqArray(const Json &object, const char *key);

inline Json toJson(const QString &s)
{
    return Json(s.toStdString());
}
inline QString toQString(const Json &j)
{
    return QString::fromStdString(j.get<std::string>());
}

}  // namespace JsonUtil

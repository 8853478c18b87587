/*
 * Wraps the JSON library so that a document of the wrong shape reaches callers as one exception
 * type, JsonFormatError. Text is scanned for nesting depth before the parser builds a tree. The
 * member readers share one lookup, which treats null like an absent member; the optional readers
 * check the type, and the required scalar readers build on those and refuse a missing value.
 */
#include "core/json/json.h"

#include <cmath>
#include <limits>

namespace JsonUtil {
namespace {
[[noreturn]] void fail(const char *key, const char *what)
{
    throw JsonFormatError(std::string("member \"") + key + "\" " + what);
}

// The pointer leads into object itself, so it holds only while that object lives and is not
// changed. A non-object is an error even for the optional readers, not an absent member.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        throw JsonFormatError(std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}
}  // namespace

// Brackets are counted, not matched: which kind closes which is left to the parser.
bool withinDepth(QByteArrayView text)
{
    int depth = 0;
    bool inText = false;
    const char *p = text.data();
    const char *const end = p + text.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (inText) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // text and expose its brackets to the count.
            if (c == '\\')
                ++p;
            else if (c == '"')
                inText = false;
            continue;
        }
        switch (c) {
        case '"': inText = true; break;
        case '[':
        case '{':
            // Counting comes before the comparison: level 128 passes and level 129 is refused.
            if (++depth > kMaxDepth)
                return false;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return true;
}

void requireDepth(QByteArrayView text)
{
    if (!withinDepth(text))
        throw JsonFormatError("the document nests deeper than " + std::to_string(kMaxDepth) + " levels");
}

Json parse(const QByteArray &text)
{
    requireDepth(text);
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const nlohmann::json::exception &e) {
        throw JsonFormatError(e.what());
    }
}

Json parse(const QString &text)
{
    return parse(text.toUtf8());
}

QByteArray dumpUtf8(const Json &value, int indent)
{
    // nlohmann writes reals with a fraction part ("400.0") and keeps integers
    // as integers; replace bad UTF-8 rather than throw at the last step.
    const auto s = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(s);
}

QString dump(const Json &value, int indent)
{
    return QString::fromUtf8(dumpUtf8(value, indent));
}

std::optional<QString> optString(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        return std::nullopt;
    if (!m->is_string())
        fail(key, "is not a text");
    return QString::fromStdString(m->get<std::string>());
}

// An empty text counts as present and is returned.
QString reqString(const Json &o, const char *key)
{
    auto v = optString(o, key);
    if (!v)
        fail(key, "is missing");
    return *v;
}

std::optional<bool> optBool(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        return std::nullopt;
    if (!m->is_boolean())
        fail(key, "is not a boolean");
    return m->get<bool>();
}

bool reqBool(const Json &o, const char *key)
{
    auto v = optBool(o, key);
    if (!v)
        fail(key, "is missing");
    return *v;
}

std::optional<int64_t> optInt(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        return std::nullopt;
    // The parser stores non-negative integers as unsigned, so this test comes first:
    // 9223372036854775808 would otherwise turn negative in the conversion to int64_t.
    if (m->is_number_unsigned()) {
        const auto u = m->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            fail(key, "is out of range");
        return static_cast<int64_t>(u);
    }
    if (!m->is_number_integer())
        fail(key, "is not an integer");
    return m->get<int64_t>();
}

int64_t reqInt(const Json &o, const char *key)
{
    auto v = optInt(o, key);
    if (!v)
        fail(key, "is missing");
    return *v;
}

std::optional<int> optInt32(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        return std::nullopt;
    return toInt32(*m, key);
}

int reqInt32(const Json &o, const char *key)
{
    auto v = optInt32(o, key);
    if (!v)
        fail(key, "is missing");
    return *v;
}

int toInt32(const Json &v, const char *key)
{
    // Both branches compare at 64 bits before narrowing, so 2147483648 is refused instead of
    // wrapping to a negative int.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max()))
            fail(key, "is out of range");
        return static_cast<int>(v.get<uint64_t>());
    }
    if (!v.is_number_integer())
        fail(key, "is not an integer");
    const auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        fail(key, "is out of range");
    return static_cast<int>(i);
}

std::optional<double> optNumber(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        return std::nullopt;
    if (!m->is_number())
        fail(key, "is not a number");
    const double d = m->get<double>();
    if (!std::isfinite(d))
        fail(key, "is not finite");
    return d;
}

double reqNumber(const Json &o, const char *key)
{
    auto v = optNumber(o, key);
    if (!v)
        fail(key, "is missing");
    return *v;
}

double reqReal(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        fail(key, "is missing");
    // The stored kind decides, not the value: 400.0 passes and 400 is refused. reqNumber then adds
    // the finite check.
    if (!m->is_number_float())
        fail(key, "is not a real number");
    return reqNumber(o, key);
}

// The reference points into o, so o must outlive it; an empty object is accepted.
const Json &reqObject(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        fail(key, "is missing");
    if (!m->is_object())
        fail(key, "is not an object");
    return *m;
}

const Json &reqArray(const Json &o, const char *key)
{
    auto *m = member(o, key);
    if (!m)
        fail(key, "is missing");
    // Only the list itself is checked; its elements are left to the caller.
    if (!m->is_array())
        fail(key, "is not a list");
    return *m;
}

}  // namespace JsonUtil

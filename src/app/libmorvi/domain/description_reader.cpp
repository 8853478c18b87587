/*
 * Reads optional fields from parsed JSON. member() looks a field up and treats a missing one and a
 * null alike; optText() and lenientNumber() build on it. A wrong type makes optText() throw, while
 * lenientNumber() returns nothing for it. valueText() and kindName() word the offending value for
 * the errors.
 */
#include "libmorvi/domain/description_reader.h"

#include "libmorvi/domain/module_description_error.h"

#include <QRegularExpression>

#include <cmath>

namespace libmorvi::DescriptionReader {

using Kind = ModuleDescriptionError::Kind;

const Json *member(const Json &map, const char *key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    // The pointer leads into the map, so it is valid only while the map lives and is not changed.
    return &*it;
}

std::optional<QString> optText(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw ModuleDescriptionError(Kind::type, QStringLiteral("%1 must be a text, not %2").arg(QLatin1String(key), kindName(*v)));
    return JsonUtil::toQString(*v);
}

std::optional<double> lenientNumber(const Json &map, const char *key)
{
    const Json *v = member(map, key);
    if (!v)
        return std::nullopt;
    double d = 0;
    if (v->is_number()) {
        d = v->get<double>();
    } else if (v->is_string()) {
        bool ok = false;
        // Text such as " 12.5 " gives 12.5 and "12 px" gives nothing, but "1e999" overflows and
        // ends in the throw below.
        d = JsonUtil::toQString(*v).trimmed().toDouble(&ok);
        if (!ok) {
            // Overflowing exponents come back as infinity and the word
            // "Infinity" is not read at all: neither may pass as merely
            // unreadable.
            static const QRegularExpression word(QStringLiteral("^[+-]?(nan|inf|infinity)$"), QRegularExpression::CaseInsensitiveOption);
            if (!std::isinf(d) && !word.match(JsonUtil::toQString(*v).trimmed()).hasMatch())
                return std::nullopt;
            // This only makes the isfinite() check fail; the message shows the original text.
            d = std::nan("");
        }
    } else {
        // Booleans, lists and objects count as unreadable, not as errors.
        return std::nullopt;
    }
    if (!std::isfinite(d))
        throw ModuleDescriptionError(Kind::format, QStringLiteral("%1 is not a finite number: %2").arg(QLatin1String(key), valueText(*v)));
    return d;
}

QString valueText(const Json &value)
{
    if (value.is_string())
        return JsonUtil::toQString(value);
    // JSON has no spelling for these numbers, so they are worded here before dump() is reached.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        const double d = value.get<double>();
        return std::isnan(d) ? QStringLiteral("NaN") : (d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    }
    return JsonUtil::dump(value);
}

QString kindName(const Json &value)
{
    return QString::fromLatin1(value.type_name());
}

}  // namespace libmorvi::DescriptionReader

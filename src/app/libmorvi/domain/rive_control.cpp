/*
 * Checks one control of a board and keeps its name and type. Numbers and the object number are
 * validated and then dropped. Faults leave as ModuleDescriptionError, with those of the type
 * lookup and the object number rewrapped so that their kind and text fit the member.
 */
#include "libmorvi/domain/rive_control.h"

#include "libmorvi/domain/description_reader.h"
#include "libmorvi/domain/module_description_error.h"

#include <QRegularExpression>

namespace libmorvi {

using Kind = ModuleDescriptionError::Kind;
using namespace DescriptionReader;

namespace {

// Numbers of a control that are read but not kept; they must still be
// finite when given.
constexpr const char *kLenientNumbers[] = {"minValue",    "maxValue",    "controlWidth", "controlHeight",
                                           "coordinateX", "coordinateY", "alertPoint",   "fixedValue"};

// The pattern settles the form, the conversion the range: "+12" passes, "1.5" fails the pattern,
// and "9223372036854775808" matches it but overflows 64 bits.
bool readsAsInteger(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return false;
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

void checkSide(const Json &map, const char *side)
{
    const Json *v = member(map, side);
    // Going through text lets 3 and "3" both pass, while a missing side becomes "null" and is
    // refused.
    const QString text = v ? valueText(*v) : QStringLiteral("null");
    if (!readsAsInteger(text))
        throw ModuleDescriptionError(Kind::format, QStringLiteral("Invalid %1 value in objectNumber: %2").arg(QLatin1String(side), text));
}

void checkObjectNumberForm(const Json *value)
{
    if (value && value->is_array()) {
        // Unlike the object form, the list takes no texts: [1, 2] passes, but [1, "2"] falls
        // through to the throw at the end.
        if (value->size() == 2 && (*value)[0].is_number_integer() && (*value)[1].is_number_integer())
            return;
    } else if (value && value->is_number_integer()) {
        return;
    } else if (value && value->is_object()) {
        checkSide(*value, "left");
        checkSide(*value, "right");
        return;
    }
    throw ModuleDescriptionError(
        Kind::argument, QStringLiteral("Unexpected type for objectNumber: %1").arg(value ? kindName(*value) : QStringLiteral("null")));
}

}  // namespace

void RiveControl::checkObjectNumber(const Json *value)
{
    // The form check throws argument or format errors; both leave here as format errors, with the
    // inner reason kept after the prefix.
    try {
        checkObjectNumberForm(value);
    } catch (const ModuleDescriptionError &e) {
        throw ModuleDescriptionError(Kind::format, QStringLiteral("Failed to parse objectNumber: ") + e.message());
    }
}

RiveControl RiveControl::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModuleDescriptionError(Kind::type, QStringLiteral("asset must be an object, not %1").arg(kindName(map)));

    const Json *nameValue = member(map, "name");
    // A name that is not a text is accepted as its text, so 5 reads as "5"; absent or null gives
    // an empty name.
    const QString name = nameValue ? valueText(*nameValue) : QString();

    const Json *typeValue = member(map, "type");
    if (!typeValue || !typeValue->is_string())
        throw ModuleDescriptionError(
            Kind::type, QStringLiteral("type must be a text, not %1").arg(typeValue ? kindName(*typeValue) : QStringLiteral("null")));
    ControlType type;
    try {
        type = ControlType::fromJson(JsonUtil::toQString(*typeValue));
    } catch (const std::invalid_argument &e) {
        throw ModuleDescriptionError(Kind::argument, QString::fromStdString(e.what()));
    }

    // Called only for the exception it throws on a number that is not finite; the results are not
    // needed.
    for (const char *key : kLenientNumbers)
        lenientNumber(map, key);

    checkObjectNumber(member(map, "objectNumber"));
    return RiveControl(name, type);
}

}  // namespace libmorvi

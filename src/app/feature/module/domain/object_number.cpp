/*
 * Turns the channel side and the left/right object number pair into text and JSON, and reads the
 * pair back from three JSON shapes. ObjectNumber::fromJson picks the shape and leaves the integer
 * checks to the local helpers.
 */
#include "feature/module/domain/mono_part.h"
#include "feature/module/domain/object_number.h"

#include <stdexcept>

QString MonoParts::name(MonoPart v)
{
    return v == MonoPart::left ? QStringLiteral("left") : QStringLiteral("right");
}

QString toString(MonoPart v)
{
    return QStringLiteral("MonoPart.") + MonoParts::name(v);
}

namespace {
int requireInt(const Json &v)
{
    if (!v.is_number_integer())
        throw std::invalid_argument("type error: expected an integer, got " + v.dump());
    return static_cast<int>(v.get<int64_t>());
}

// A missing or null side becomes -1, the mark for absent; any other value that is not an integer
// still throws.
int optionalSide(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return -1;
    return requireInt(*it);
}
}  // namespace

ObjectNumber ObjectNumber::fromJson(const Json &value)
{
    // An array of another length matches no branch and ends at the throw below.
    if (value.is_array() && value.size() == 2)
        return ObjectNumber(requireInt(value[0]), requireInt(value[1]));
    if (value.is_number_integer()) {
        // One number serves both sides: 7 gives left 7 and right 7.
        const int n = requireInt(value);
        return ObjectNumber(n, n);
    }
    if (value.is_object())
        return ObjectNumber(optionalSide(value, "left"), optionalSide(value, "right"));
    throw std::invalid_argument("Invalid JSON format for ObjectNumber: " + value.dump());
}

Json ObjectNumber::toJson() const
{
    Json j = Json::object();
    j["left"] = left;
    j["right"] = right;
    return j;
}

QString ObjectNumber::toString() const
{
    return QStringLiteral("ObjectNumber(left: %1, right: %2)").arg(left).arg(right);
}

/*
 * Implements typed access, equality, ordering and date conversion for the store's values and keys.
 * A Value's kind is the index of the alternative its variant holds, so Kind and the variant's
 * types must stay in the same order. The accessors compare kinds first and throw BoxError on a
 * mismatch. Lists and maps sit behind shared pointers to const data, so copies of a Value share
 * them.
 */
#include "box/value.h"

#include "box/box_error.h"

#include <QTimeZone>

namespace morvi::box {

DateTime DateTime::fromQDateTime(const QDateTime &dt)
{
    // A UTC time may come as Qt::UTC or as the UTC time zone (what
    // toQDateTime gives back); both are UTC.
    const bool utc = dt.timeSpec() == Qt::UTC || (dt.timeSpec() == Qt::TimeZone && dt.timeZone() == QTimeZone::utc());
    // Only the instant and the UTC flag survive: a time in another zone is stored with isUtc false
    // and reads back as the same instant in local time.
    return DateTime{dt.toMSecsSinceEpoch(), utc};
}

QDateTime DateTime::toQDateTime() const
{
    return isUtc ? QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc()) : QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
}

bool Object::operator==(const Object &other) const
{
    if (type != other.type)
        return false;
    // Shared data is equal without a comparison, as are two objects with no data. For a type
    // without operator== this is the only way to be equal, since Value::of leaves the equal
    // pointer null.
    if (data == other.data)
        return true;
    if (!data || !other.data || !equal)
        return false;
    return equal(data.get(), other.data.get());
}

Value::Value(ValueList v) : m_data(std::make_shared<const ValueList>(std::move(v))) {}

Value::Value(ValueMap v) : m_data(std::make_shared<const ValueMap>(std::move(v))) {}

namespace {

const char *kindName(Value::Kind k)
{
    switch (k) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Int: return "integer";
    case Value::Kind::Double: return "double";
    case Value::Kind::Bool: return "boolean";
    case Value::Kind::Text: return "text";
    case Value::Kind::Bytes: return "byte list";
    case Value::Kind::IntList: return "list of integers";
    case Value::Kind::DoubleList: return "list of doubles";
    case Value::Kind::BoolList: return "list of booleans";
    case Value::Kind::TextList: return "list of texts";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "map";
    case Value::Kind::DateTime: return "date-time";
    case Value::Kind::BigInt: return "big integer";
    case Value::Kind::Object: return "record";
    }
    return "?";
}

[[noreturn]] void wrongKind(Value::Kind have, Value::Kind want)
{
    throw BoxError(QStringLiteral("Value is a %1, not a %2.").arg(QLatin1String(kindName(have)), QLatin1String(kindName(want))));
}

}  // namespace

// Expands to two statements and ends in a return, so it must stand as a whole function body.
// Checking the kind first gives a BoxError such as "Value is a double, not a text." instead of
// std::bad_variant_access.
#define MORVI_BOX_GET(KIND, TYPE)                                                                                                          \
    if (kind() != Kind::KIND)                                                                                                              \
        wrongKind(kind(), Kind::KIND);                                                                                                     \
    return std::get<TYPE>(m_data)

std::int64_t Value::toInt() const
{
    MORVI_BOX_GET(Int, std::int64_t);
}
// Kinds are not converted: a Value built from the integer 3 is an Int, so this throws for it.
double Value::toDouble() const
{
    MORVI_BOX_GET(Double, double);
}
bool Value::toBool() const
{
    MORVI_BOX_GET(Bool, bool);
}
QString Value::toText() const
{
    MORVI_BOX_GET(Text, QString);
}
QByteArray Value::toBytes() const
{
    MORVI_BOX_GET(Bytes, QByteArray);
}
const std::vector<std::int64_t> &Value::toIntList() const
{
    MORVI_BOX_GET(IntList, std::vector<std::int64_t>);
}
const std::vector<double> &Value::toDoubleList() const
{
    MORVI_BOX_GET(DoubleList, std::vector<double>);
}
const std::vector<bool> &Value::toBoolList() const
{
    MORVI_BOX_GET(BoolList, std::vector<bool>);
}
const QStringList &Value::toTextList() const
{
    MORVI_BOX_GET(TextList, QStringList);
}
const ValueList &Value::toList() const
{
    if (kind() != Kind::List)
        wrongKind(kind(), Kind::List);
    return *std::get<std::shared_ptr<const ValueList>>(m_data);
}
const ValueMap &Value::toMap() const
{
    if (kind() != Kind::Map)
        wrongKind(kind(), Kind::Map);
    return *std::get<std::shared_ptr<const ValueMap>>(m_data);
}
DateTime Value::toDateTime() const
{
    MORVI_BOX_GET(DateTime, DateTime);
}
BigInt Value::toBigInt() const
{
    MORVI_BOX_GET(BigInt, BigInt);
}
const Object &Value::toObject() const
{
    MORVI_BOX_GET(Object, Object);
}

#undef MORVI_BOX_GET

bool Value::operator==(const Value &other) const
{
    if (kind() != other.kind())
        return false;
    // Comparing the variants directly would compare the list and map pointers, not their contents.
    switch (kind()) {
    case Kind::List: return toList() == other.toList();
    case Kind::Map: return toMap() == other.toMap();
    default: return m_data == other.m_data;
    }
}

// The caller works out fits in its own type, before the conversion to 64 bits: an unsigned 2^64 -
// 1 arrives in v as -1, with fits false.
std::uint32_t Key::checkedInt(std::int64_t v, bool fits)
{
    if (!fits || v < 0 || v > 0xFFFFFFFFLL)
        throw BoxError(QStringLiteral("Integer keys must lie in 0 to 4294967295."));
    return std::uint32_t(v);
}

QString Key::toDisplay() const
{
    return isInt() ? QString::number(toInt()) : toText();
}

bool Key::operator<(const Key &other) const
{
    if (isInt() != other.isInt())
        return isInt();
    if (isInt())
        return toInt() < other.toInt();
    // Text goes by UTF-16 code units, so "B" sorts before "a".
    return QString::compare(toText(), other.toText(), Qt::CaseSensitive) < 0;
}

}  // namespace morvi::box

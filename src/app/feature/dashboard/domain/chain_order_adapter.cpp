/*
 * Converts a ChainOrder to and from its two-field store record. Writing widens the integers to 64
 * bits; reading checks the kind of each field and the range of each integer, and throws a BoxError
 * naming the field that does not fit.
 */
#include "feature/dashboard/domain/chain_order_adapter.h"

#include "box/box_error.h"

#include <limits>

using morvi::box::BinaryReader;
using morvi::box::BinaryWriter;
using morvi::box::BoxError;
using morvi::box::Value;

namespace {

[[noreturn]] void badField(int field, const char *what)
{
    throw BoxError(QStringLiteral("ChainOrder record field %1 is %2.").arg(field).arg(QLatin1String(what)));
}

int checkedInt(std::int64_t v, int field)
{
    // Checked before the cast, which would otherwise silently change a value: with a 32-bit int,
    // 2147483648 is refused.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        badField(field, "out of the int range");
    return int(v);
}

QList<int> intList(const Value &value, int field)
{
    QList<int> out;
    switch (value.kind()) {
    case Value::Kind::IntList:
        for (std::int64_t v : value.toIntList())
            out << checkedInt(v, field);
        return out;
    // A general list is accepted too if each element is an int; an empty one gives an empty order.
    case Value::Kind::List:
        for (const Value &element : value.toList()) {
            if (element.kind() != Value::Kind::Int)
                badField(field, "not a list of ints");
            out << checkedInt(element.toInt(), field);
        }
        return out;
    // No break is needed, as badField never returns.
    case Value::Kind::Null: badField(field, "missing");
    default: badField(field, "not a list of ints");
    }
}

}  // namespace

void ChainOrderAdapter::write(BinaryWriter &writer, const ChainOrder &order) const
{
    writer.writeRecord({{0, Value(order.title)}, {1, Value(std::vector<std::int64_t>(order.order.begin(), order.order.end()))}});
}

ChainOrder ChainOrderAdapter::read(BinaryReader &reader) const
{
    const auto fields = reader.readRecord();
    const Value &title = fields[0];
    if (title.kind() != Value::Kind::Text)
        badField(0, title.isNull() ? "missing" : "not a text");
    return ChainOrder{title.toText(), intList(fields[1], 1)};
}

/*
 * Checks the byte layout of a ChainOrder record and how it is read back. The helpers build a
 * registry holding this one adapter and pass values through a writer and a reader based on it.
 * Records put together by hand stand for data from other writers, with extra, missing or wrongly
 * typed fields.
 */
#include "feature/dashboard/domain/chain_order_adapter.h"

#include "box/binary_io.h"
#include "box/box_error.h"

#include <gtest/gtest.h>

using namespace morvi::box;

namespace {

TypeRegistry registryWithChainOrder()
{
    TypeRegistry r;
    r.registerAdapter(std::make_shared<const ChainOrderAdapter>());
    return r;
}

QByteArray encode(const TypeRegistry &r, const Value &v)
{
    QByteArray out;
    BinaryWriter w(r, &out);
    w.write(v);
    return out;
}

Value decode(const TypeRegistry &r, const QByteArray &bytes)
{
    BinaryReader reader(r, bytes.constData(), std::size_t(bytes.size()));
    return reader.read();
}

}  // namespace

TEST(ChainOrderAdapter, WritesTypeByteFieldCountAndBothFields)
{
    const auto r = registryWithChainOrder();
    const QByteArray bytes = encode(r, Value::of(ChainOrder{QStringLiteral("ab"), {1, 2}}));
    // Multi-byte numbers are little-endian: the text length 2 is 02000000, and the list's 1 and 2
    // are 64-bit doubles with their high bytes last.
    const QByteArray expected = QByteArray::fromHex("21"  // type id 1 + 32
                                                    "02"  // two fields
                                                    "00"
                                                    "04"
                                                    "02000000"
                                                    "6162"  // field 0: text "ab"
                                                    "01"
                                                    "06"
                                                    "02000000"  // field 1: list of ints, two elements as doubles
                                                    "000000000000f03f"
                                                    "0000000000000040");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST(ChainOrderAdapter, RoundTripsAndReadsAGeneralListOfInts)
{
    const auto r = registryWithChainOrder();
    const ChainOrder order{QStringLiteral("Vocals"), {3, -1, 0}};
    const Value back = decode(r, encode(r, Value::of(order)));
    ASSERT_NE(back.as<ChainOrder>(), nullptr);
    EXPECT_EQ(*back.as<ChainOrder>(), order);

    // Field 1 written by another writer as a list of typed values.
    QByteArray general;
    BinaryWriter w(r, &general);
    // The same leading byte as in a written ChainOrder: type id 1 plus 32, here in decimal.
    w.writeByte(33);
    // Field 7 is unknown to the adapter and must be passed over without disturbing fields 0 and 1.
    w.writeRecord({{0, Value("x")}, {1, Value(ValueList{Value(5), Value(6)})}, {7, Value(true)}});
    const Value read = decode(r, general);
    ASSERT_NE(read.as<ChainOrder>(), nullptr);
    EXPECT_EQ(*read.as<ChainOrder>(), (ChainOrder{QStringLiteral("x"), {5, 6}}));
}

TEST(ChainOrderAdapter, RefusesShortAndIncompleteRecords)
{
    const auto r = registryWithChainOrder();
    const QByteArray whole = encode(r, Value::of(ChainOrder{QStringLiteral("ab"), {1}}));
    // The whole record is 24 bytes long. The cuts leave the type byte alone, the type byte and
    // field count, one byte of the text's length, and everything but the last byte of the final
    // double.
    for (int cut : {1, 2, 5, int(whole.size()) - 1}) {
        try {
            decode(r, whole.left(cut));
            ADD_FAILURE() << "cut at " << cut << " was read";
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not enough bytes available.")) << cut;
        }
    }
    // A record without field 1, and one whose field 1 is a text.
    for (const auto &fields : {std::vector<std::pair<std::uint8_t, Value>>{{0, Value("a")}},
                               std::vector<std::pair<std::uint8_t, Value>>{{0, Value("a")}, {1, Value("b")}}}) {
        QByteArray bytes;
        BinaryWriter w(r, &bytes);
        w.writeByte(33);
        w.writeRecord(fields);
        // All bytes are present here, so the refusal comes from the fields themselves; the test
        // asks for a BoxError without fixing its message.
        EXPECT_THROW(decode(r, bytes), BoxError);
    }
}

TEST(ChainOrderAdapter, EqualAdaptersAndHashIsTheTypeId)
{
    EXPECT_EQ(ChainOrderAdapter(), ChainOrderAdapter());
    EXPECT_EQ(ChainOrderAdapter().hashCode(), 1u);
    EXPECT_EQ(ChainOrderAdapter().typeId(), 1);
}

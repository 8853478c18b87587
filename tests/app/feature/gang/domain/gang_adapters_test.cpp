/*
 * Checks how gang values are boxed to bytes and read back through a type registry. The helpers
 * write a value with BinaryWriter and read it with BinaryReader, so the tests can compare exact
 * bytes, full round trips and the errors raised on damaged input. A boxed value starts with a type
 * byte, and the record types follow it with a field count and numbered fields. Expected bytes are
 * spelled out by hand where the layout itself is under test, since a round trip alone would not
 * notice a change made to both sides.
 */
#include "feature/device/domain/guid_adapter.h"
#include "feature/gang/domain/gang_adapters.h"

#include "box/binary_io.h"
#include "box/box_error.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace morvi::box;

namespace {

// A gang list holds gangs, and a gang holds modules, a GUID and a type, so the nested values need
// their adapters in the same registry as the outer one.
TypeRegistry gangRegistry()
{
    TypeRegistry r;
    r.registerAdapter(std::make_shared<const GUIDAdapter>());
    r.registerAdapter(std::make_shared<const GangTypeAdapter>());
    r.registerAdapter(std::make_shared<const GangDataAdapter>());
    r.registerAdapter(std::make_shared<const GangDataListAdapter>());
    r.registerAdapter(std::make_shared<const GangedModuleAdapter>());
    return r;
}

QByteArray encode(const TypeRegistry &r, const Value &v)
{
    QByteArray out;
    BinaryWriter w(r, &out);
    w.write(v);
    return out;
}

// Reads one value from the start of the bytes. The reader gets a bare pointer and length, so the
// array has to outlive this call; a temporary passed by a caller does.
Value decode(const TypeRegistry &r, const QByteArray &bytes)
{
    BinaryReader reader(r, bytes.constData(), std::size_t(bytes.size()));
    return reader.read();
}

GangData sampleGang()
{
    return GangData{{GangedModule{QStringLiteral("ws://h:1"), 3}, GangedModule{QStringLiteral("ws://g:2"), 6}},
                    GUID({0}, {1}, {2, 3}),
                    7,
                    GangType::relative};
}

}  // namespace

TEST(GangTypeAdapter, OneBytePositionAndUnknownBytesReadAsAbsolute)
{
    const auto r = gangRegistry();
    EXPECT_EQ(encode(r, Value::of(GangType::none)).toHex(), QByteArray("2202"));
    // The byte after the type byte 0x22 is the enum position. Bytes 0 to 2 map to their own value,
    // while 3, 7 and 255 stand for the range beyond and read as absolute instead of failing.
    const std::vector<std::pair<std::uint8_t, GangType>> cases{{0, GangType::absolute}, {1, GangType::relative}, {2, GangType::none},
                                                               {3, GangType::absolute}, {7, GangType::absolute}, {255, GangType::absolute}};
    for (const auto &[byte, expected] : cases) {
        const Value v = decode(r, QByteArray("\x22", 1) + char(byte));
        ASSERT_NE(v.as<GangType>(), nullptr) << int(byte);
        EXPECT_EQ(*v.as<GangType>(), expected) << int(byte);
    }
}

TEST(GangedModuleAdapter, PayloadBytes)
{
    const auto r = gangRegistry();
    // Byte by byte: type byte 0x30, two fields, field 0 with text tag 04, the length 8 in four
    // little-endian bytes and the eight characters, then field 1 with number tag 01. The slot 3 is
    // stored as a little-endian double, 3.0 being 0x4008000000000000.
    EXPECT_EQ(encode(r, Value::of(GangedModule{QStringLiteral("ws://h:1"), 3})).toHex(),
              QByteArray::fromHex("30"  // type id 16 + 32
                                  "02"
                                  "00"
                                  "04"
                                  "08000000"
                                  "77733a2f2f683a31"
                                  "01"
                                  "01"
                                  "0000000000000840")
                  .toHex());
}

TEST(GangDataAdapter, PayloadStartsWithTheFieldsInOrder)
{
    const auto r = gangRegistry();
    const QByteArray bytes = encode(r, Value::of(sampleGang()));
    // The nested list and GUID are encoded on their own and spliced into the expected record,
    // which shows that a nested value is written exactly as it would be at top level.
    const QByteArray members = encode(
        r, Value(ValueList{Value::of(sampleGang().moduleSerialNumbers[0]), Value::of(sampleGang().moduleSerialNumbers[1])}));
    const QByteArray guid = encode(r, Value::of(GUID({0}, {1}, {2, 3})));
    const QByteArray expected = QByteArray::fromHex("2f04") + '\0' + members + '\x01' + guid +
        QByteArray::fromHex("02"
                            "01"
                            "0000000000001c40"
                            "03"
                            "2201");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(members.left(5).toHex(), QByteArray("0a02000000"));  // a general list of two
    EXPECT_EQ(guid.left(3).toHex(), QByteArray("200300"));  // GUID: type byte, 3 fields, field 0
}

TEST(GangAdapters, RoundTrip)
{
    const auto r = gangRegistry();
    const GangData g = sampleGang();
    // as() points into the temporary decoded value, which lives until this whole comparison has
    // finished; the pointer must not be kept beyond the statement.
    EXPECT_EQ(*decode(r, encode(r, Value::of(g))).as<GangData>(), g);
    const GangData empty{{}, GUID({}, {}, {}), 0, GangType::none};
    EXPECT_EQ(*decode(r, encode(r, Value::of(empty))).as<GangData>(), empty);

    const GangDataList list{{g, empty}, QDateTime::fromMSecsSinceEpoch(1714563912345, QTimeZone::utc())};
    const Value back = decode(r, encode(r, Value::of(list)));
    ASSERT_NE(back.as<GangDataList>(), nullptr);
    EXPECT_EQ(back.as<GangDataList>()->gangDatas, list.gangDatas);
    EXPECT_EQ(back.as<GangDataList>()->timestamp, list.timestamp);
    // QDateTime equality compares the instant and ignores the zone, so the zone needs its own
    // check.
    EXPECT_EQ(back.as<GangDataList>()->timestamp.timeZone(), QTimeZone::utc());
    // The time stamp is the last field: its zone flag is the last byte, and
    // it stays UTC when written again.
    EXPECT_TRUE(encode(r, Value::of(list)).endsWith('\x01'));
    EXPECT_EQ(encode(r, back), encode(r, Value::of(list)));
}

TEST(GangAdapters, ShortMissingAndMistypedRecordsFail)
{
    const auto r = gangRegistry();
    const QByteArray whole = encode(r, Value::of(sampleGang()));
    // Cuts at 1, 8, 15 and so on land in different parts of the record, and each must give the
    // same message.
    for (int cut = 1; cut < whole.size(); cut += 7) {
        try {
            decode(r, whole.left(cut));
            ADD_FAILURE() << "cut at " << cut << " was read";
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not enough bytes available.")) << cut;
        }
    }
    using Fields = std::vector<std::pair<std::uint8_t, Value>>;
    // Records written by hand, because the adapters would not produce them. The first number is
    // the type byte, the type id plus 32: 47 for GangData, 48 for GangedModule, 50 for
    // GangDataList.
    const std::vector<std::pair<std::uint8_t, Fields>> bad{
        {48, {{0, Value("ws://h:1")}}},  // GangedModule without slot
        {48, {{0, Value(3)}, {1, Value(3)}}},  // URL not a text
        {47, {{0, Value(ValueList{Value(1)})}, {1, Value::of(GUID())}, {2, Value(1)}, {3, Value::of(GangType::none)}}},
        {47, {{0, Value(ValueList{})}, {1, Value(1)}, {2, Value(1)}, {3, Value::of(GangType::none)}}},
        {47, {{0, Value(ValueList{})}, {1, Value::of(GUID())}, {2, Value(1)}}},  // no type
        {50, {{0, Value(ValueList{})}}},  // no timestamp
    };
    for (const auto &[typeByte, fields] : bad) {
        QByteArray bytes;
        BinaryWriter w(r, &bytes);
        w.writeByte(typeByte);
        w.writeRecord(fields);
        EXPECT_THROW(decode(r, bytes), BoxError) << int(typeByte);
    }
    // Unknown field numbers are skipped.
    QByteArray extra;
    BinaryWriter w(r, &extra);
    w.writeByte(48);
    // The unknown field 9 comes first, so the reader has to consume its value to find field 0
    // behind it.
    w.writeRecord({{9, Value(true)}, {0, Value("u")}, {1, Value(2)}});
    EXPECT_EQ(*decode(r, extra).as<GangedModule>(), (GangedModule{QStringLiteral("u"), 2}));
}

TEST(GangAdapters, EqualByKindAndHashIsTheTypeId)
{
    // These ids fix the type bytes on the wire: 2 + 32 is 0x22 and 15 + 32 is 0x2f. Changing one
    // makes bytes already written unreadable.
    EXPECT_EQ(GangTypeAdapter().hashCode(), 2u);
    EXPECT_EQ(GangDataAdapter().hashCode(), 15u);
    EXPECT_EQ(GangedModuleAdapter().hashCode(), 16u);
    EXPECT_EQ(GangDataListAdapter().hashCode(), 18u);
    EXPECT_EQ(GangDataAdapter(), GangDataAdapter());
}

/*
 * Checks how a GUID becomes bytes in the box store and comes back, at three depths: the adapter's
 * payload alone, the payload behind a type byte through BinaryWriter and BinaryReader, and a box
 * file on disk. Bytes and expectedPayload build the same layout by hand, so the writer is not
 * compared with itself. Damaged records are built the same way and must end in a BoxError with a
 * given text. Where a registry takes part, the adapter is registered before the first write or
 * read.
 */
#include "feature/device/domain/guid_adapter.h"

#include "box/box_error.h"
#include "box/box_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace morvi::box;

namespace {

// Expected bytes are built here by hand, independent of the store's writer.
class Bytes {
public:
    // Returns the builder, as the other appenders do, so a record reads as one chain in stream
    // order. Only the low eight bits are kept: byte(255) appends FF even where char is signed.
    Bytes &byte(int b)
    {
        m_out.append(char(b));
        return *this;
    }
    Bytes &u32(std::uint32_t v)
    {
        // Lowest byte first, whatever the machine's own order: u32(3) becomes 03 00 00 00.
        for (int i = 0; i < 4; ++i)
            m_out.append(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes &f64(double v)
    {
        std::uint64_t bits;
        // Copying the memory gives the bit pattern without breaking the aliasing rules. For 1.0
        // the bits are 3FF0000000000000, so the loop appends six zero bytes, then F0 3F.
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            m_out.append(char((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes &intList(const QList<int> &list)
    {
        // Ints are stored as doubles, eight bytes apiece: {0, 1, 2} takes 1 + 4 + 24 = 29 bytes,
        // and an empty list is just the type byte and a zero count.
        byte(6).u32(std::uint32_t(list.size()));
        for (int v : list)
            f64(double(v));
        return *this;
    }
    QByteArray bytes() const { return m_out; }

private:
    QByteArray m_out;
};

QByteArray expectedPayload(const GUID &g)
{
    // The field count comes first, then a field number and a value per field. For {0}, {0, 1, 2},
    // {0, 0, 0, 3} that is 1 + 14 + 30 + 38 = 83 bytes.
    return Bytes().byte(3).byte(0).intList(g.reserved).byte(1).intList(g.mfrCode).byte(2).intList(g.modelCode).bytes();
}

struct RecordCase {
    // Becomes part of the test's name, so it holds only letters and digits and must be unique
    // within its suite.
    const char *what;
    GUID guid;
};

class GuidRecordBytes : public testing::TestWithParam<RecordCase> {};

TEST_P(GuidRecordBytes, PayloadIsTheRecordLayoutAndReadsBack)
{
    const GUID &guid = GetParam().guid;
    const QByteArray payload = GUIDAdapter::encodePayload(guid);
    EXPECT_EQ(payload.toHex(' '), expectedPayload(guid).toHex(' '));
    // at() needs an index inside the array, so a payload that is too short has to stop the test
    // here.
    ASSERT_GE(payload.size(), 2);
    EXPECT_EQ(payload.at(0), 3);
    EXPECT_EQ(payload.at(1), 0);
    EXPECT_EQ(GUIDAdapter::decodePayload(payload), guid);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuidRecordBytes,
                         testing::Values(RecordCase{"device", GUID({0}, {0, 1, 2}, {0, 0, 0, 3})},
                                         RecordCase{"emptyLists", GUID({}, {}, {})},
                                         RecordCase{"bigBytes", GUID({255}, {255, 254, 253}, {1, 2, 3, 250})}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(GuidRecordBytes, ValueIsWrittenWithTypeByte32ThroughTheRegistry)
{
    TypeRegistry registry;
    registry.registerAdapter(std::make_shared<const GUIDAdapter>());
    const GUID guid({0}, {0, 0, 1}, {0, 0, 0, 1});
    QByteArray out;
    BinaryWriter writer(registry, &out);
    writer.write(Value::of(guid));
    // The adapter's typeId is 0, yet its value is marked with 32 in the stream, apart from the low
    // type bytes such as 6 for a list of ints.
    EXPECT_EQ(out, QByteArray(1, char(32)) + expectedPayload(guid));

    BinaryReader reader(registry, out.constData(), std::size_t(out.size()));
    const Value back = reader.read();
    ASSERT_NE(back.as<GUID>(), nullptr);
    EXPECT_EQ(*back.as<GUID>(), guid);
}

struct BadRecordCase {
    const char *what;
    QByteArray payload;
    const char *error;
};

class GuidBadRecord : public testing::TestWithParam<BadRecordCase> {};

TEST_P(GuidBadRecord, FailsWithTheStoreError)
{
    try {
        GUIDAdapter::decodePayload(GetParam().payload);
        // Reached only when decoding returned normally. An exception of another type passes the
        // handler below and fails the test too.
        FAIL() << "read a GUID from " << GetParam().payload.toHex(' ').constData();
    } catch (const BoxError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String(GetParam().error))) << e.what();
    }
}

const QByteArray kWhole = expectedPayload(GUID({0}, {0, 1, 2}, {0, 0, 0, 3}));

// The two cut records come from the 83 bytes of kWhole: 80 bytes end within the last number of
// field 2, and 38 bytes end one byte into the last number of field 1. The records after them are
// built by hand, and their errors must name the field at fault. In the last one the type byte is
// the right 6, but 1e12 is above the int limit of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidBadRecord,
    testing::Values(BadRecordCase{"empty", QByteArray(), "Not enough bytes available."},
                    BadRecordCase{"endsInsideList", kWhole.left(kWhole.size() - 3), "Not enough bytes available."},
                    BadRecordCase{"endsBeforeField", kWhole.left(kWhole.size() - 45), "Not enough bytes available."},
                    BadRecordCase{"missingField2", Bytes().byte(2).byte(0).intList({0}).byte(1).intList({1}).bytes(), "has no field 2"},
                    BadRecordCase{"textInsteadOfList",
                                  Bytes().byte(3).byte(0).byte(4).u32(1).byte('x').byte(1).intList({1}).byte(2).intList({2}).bytes(),
                                  "field 0 is not a list of ints"},
                    BadRecordCase{"doubleList",
                                  Bytes().byte(3).byte(0).intList({0}).byte(1).byte(7).u32(1).f64(1.5).byte(2).intList({2}).bytes(),
                                  "field 1 is not a list of ints"},
                    BadRecordCase{"nullField", Bytes().byte(3).byte(0).intList({0}).byte(1).intList({1}).byte(2).byte(0).bytes(),
                                  "field 2 is not a list of ints"},
                    BadRecordCase{"outOfIntRange",
                                  Bytes().byte(3).byte(0).byte(6).u32(1).f64(1e12).byte(1).intList({1}).byte(2).intList({2}).bytes(),
                                  "field 0 is not a list of ints"}),
    [](const auto &info) { return std::string(info.param.what); });

// In field 0 the elements carry their own type byte 1 before the eight bytes, unlike the list of
// type 6. Field 9 has to be read past exactly, although its value is dropped, or fields 1 and 2
// behind it would start at the wrong byte.
TEST(GuidRecordRead, GeneralListOfIntsAndUnknownFieldsAreAccepted)
{
    // Field 0 as "any other list" of ints, plus a field number nobody expects.
    const QByteArray payload = Bytes()
                                   .byte(4)
                                   .byte(0)
                                   .byte(10)
                                   .u32(2)
                                   .byte(1)
                                   .f64(7)
                                   .byte(1)
                                   .f64(8)
                                   .byte(9)
                                   .byte(3)
                                   .byte(1)
                                   .byte(1)
                                   .intList({1})
                                   .byte(2)
                                   .intList({2})
                                   .bytes();
    EXPECT_EQ(GUIDAdapter::decodePayload(payload), GUID({7, 8}, {1}, {2}));
}

TEST(GuidAdapterIdentity, TypeIdHashAndEquality)
{
    const GUIDAdapter a, b;
    // The id decides the type byte on disk, so with another id the records already stored under 32
    // would no longer lead to this adapter.
    EXPECT_EQ(a.typeId(), 0);
    EXPECT_EQ(a.hashCode(), std::size_t(0));
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.type(), std::type_index(typeid(GUID)));
}

TEST(GuidAdapterIdentity, SecondRegistrationIsRefused)
{
    TypeRegistry registry;
    registry.registerAdapter(std::make_shared<const GUIDAdapter>());
    try {
        // A new instance, so the refusal goes by the typeId and not by the pointer.
        registry.registerAdapter(std::make_shared<const GUIDAdapter>());
        FAIL();
    } catch (const BoxError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("There is already a TypeAdapter for typeId 0."));
    }
}

TEST(GuidInBox, WrittenAndReadBackThroughABoxFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const GUID guid({0}, {0, 1, 2}, {0, 0, 0, 3});
    {
        // The block ends the first store, and the box is closed in it, before the file is read as
        // raw bytes.
        BoxStore store;
        store.setDirectory(dir.path());
        store.registry().registerAdapter(std::make_shared<const GUIDAdapter>());
        auto box = store.openBox(QStringLiteral("guidBox"));
        box->put(Key("model"), Value::of(guid));
        box->close();
    }
    // The box is opened as guidBox, but its file name is in lower case.
    QFile file(dir.filePath(QStringLiteral("guidbox.hive")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One put leaves one frame: 11 bytes up to the end of the key, 84 of value (the type byte and
    // an 83-byte payload) and 4 behind it, 99 in all.
    const QByteArray frame = file.readAll();
    // length(4) keyType(1) keyLen(1) "model"(5) then the value.
    const QByteArray value = frame.mid(11, frame.size() - 11 - 4);
    EXPECT_EQ(value, QByteArray(1, char(32)) + expectedPayload(guid));

    // A new store has nothing of the first in memory, so the value must come from the file. Its
    // registry is its own and needs the adapter before openBox.
    BoxStore store;
    store.setDirectory(dir.path());
    store.registry().registerAdapter(std::make_shared<const GUIDAdapter>());
    auto box = store.openBox(QStringLiteral("guidBox"));
    const Value back = box->get(Key("model"));
    ASSERT_NE(back.as<GUID>(), nullptr);
    EXPECT_EQ(*back.as<GUID>(), guid);
    box->close();
}

}  // namespace

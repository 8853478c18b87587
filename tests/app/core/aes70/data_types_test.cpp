/*
 * Pins the byte layout and text form of the AES70 data types: fixed hex strings are decoded and
 * compared field by field, and built values are serialised and compared with fixed bytes. A
 * BinaryStream is consumed from front to back, so the order of reads on one stream matters. Tables
 * cover serialising, enum decoding, class identification and two-dimensional lists, while single
 * tests handle aliasing between decoded values, signed fields and counts larger than the data.
 * Malformed input has to raise OcaError, in several places with a particular kind.
 */
#include "aes70_test_support.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/data_types/oca_blob.h"
#include "core/aes70/oca/data_types/oca_class_identification.h"
#include "core/aes70/oca/data_types/oca_event.h"
#include "core/aes70/oca/data_types/oca_list.h"
#include "core/aes70/oca/data_types/oca_list_2d.h"
#include "core/aes70/oca/data_types/oca_method.h"
#include "core/aes70/oca/data_types/oca_model_description.h"
#include "core/aes70/oca/data_types/oca_model_guid.h"
#include "core/aes70/oca/data_types/oca_mute_state.h"
#include "core/aes70/oca/data_types/oca_port.h"
#include "core/aes70/oca/data_types/oca_property_change_type.h"
#include "core/aes70/oca/data_types/oca_property_id.h"
#include "core/aes70/oca/data_types/oca_status.h"

#include <gtest/gtest.h>

namespace {

// Serialises into a fresh stream, so the text holds this value's bytes and nothing else, and a
// mismatch prints as readable hex.
QString written(const OcaSerializable &v)
{
    BinaryStream s;
    v.serialize(s);
    return hexText(s.buffer());
}

struct SerializeCase {
    // Becomes part of the test's name, so GoogleTest needs it unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    std::function<QString()> bytes;
    const char *expected;
};

class DataTypeWireForm : public ::testing::TestWithParam<SerializeCase> {};

TEST_P(DataTypeWireForm, Writes)
{
    EXPECT_EQ(GetParam().bytes(), hexText(hex(GetParam().expected)));
}

// Numbers go out high byte first. A blob has a 16-bit count before its data, so the one from
// empty() is still three bytes long: count 1, then a data byte 0. Object numbers take four bytes,
// level and index two each: object 10101 (0x2775) with event 1/1 gives 00 00 27 75 00 01 00 01.
INSTANTIATE_TEST_SUITE_P(
    Types, DataTypeWireForm,
    ::testing::Values(SerializeCase{"blob_empty_is_one_zero_byte", [] { return written(OcaBlob::empty()); }, "00 01 00"},
                      SerializeCase{"blob_boolean", [] { return written(OcaBlob::boolean()); }, "00 01 01"},
                      SerializeCase{"blob_uint8", [] { return written(OcaBlob::uint8()); }, "00 01 02"},
                      SerializeCase{"blob_float32", [] { return written(OcaBlob::float32()); }, "00 01 06"},
                      SerializeCase{"blob_uint32le", [] { return written(OcaBlob::uint32LE()); }, "00 01 08"},
                      SerializeCase{"blob_masks_bytes",
                                    [] {
                                        // Entries are ints, but one byte is written for each, the
                                        // low eight bits: 0x104 becomes 04 and -1 becomes FF.
                                        return written(OcaBlob({0x104, -1}));
                                    },
                                    "00 02 04 FF"},
                      SerializeCase{"ono", [] { return written(OcaONo(0xFFFFFFFF)); }, "FF FF FF FF"},
                      SerializeCase{"method_id", [] { return written(OcaMethodId(4, 2)); }, "00 04 00 02"},
                      SerializeCase{"event", [] { return written(OcaEvent(OcaONo(10101), OcaEventId(1, 1))); }, "00 00 27 75 00 01 00 01"},
                      SerializeCase{"method", [] { return written(OcaMethod(OcaONo(30001), OcaMethodId(4, 1))); },
                                    "00 00 75 31 00 04 00 01"},
                      SerializeCase{"property_id", [] { return written(OcaPropertyId(4, 1)); }, "00 04 00 01"},
                      SerializeCase{"port_id", [] { return written(OcaPortId(OcaPortMode::output, 3)); }, "02 00 03"},
                      SerializeCase{"mute_unmuted", [] { return written(OcaMuteState(OcaMuteState::unmuted)); }, "02"}),
    [](const auto &info) { return std::string(info.param.name); });

// The input holds three blobs in a row: 00 01 06, 00 01 06 and 00 02 06 07. The first two are
// equal on the wire, so a decoder handing out one shared object for one-byte blobs would let a
// change to one show up in the other.
TEST(OcaBlob, DecodedOneByteBlobsStayApart)
{
    BinaryStream stream(QByteArray::fromHex("00010600010600020607"));
    OcaBlob first = OcaBlob::deserialize(stream);
    const OcaBlob second = OcaBlob::deserialize(stream);
    const OcaBlob third = OcaBlob::deserialize(stream);
    first.data.append(9);
    first.data[0] = 1;
    EXPECT_EQ(first.data, (QList<int>{1, 9}));
    EXPECT_EQ(second.data, QList<int>{6});
    EXPECT_EQ(third.data, (QList<int>{6, 7}));
    // Decodes the same bytes after the change. A cached blob altered through first would now hold
    // two entries and have no code.
    BinaryStream again(QByteArray::fromHex("000106"));
    EXPECT_EQ(OcaBlob::deserialize(again).getDeserializerCode(), 6);
}

// The code is the data byte of a blob that has exactly one, so float32() gives 6. With zero or two
// entries the result is nullopt.
TEST(OcaBlob, DeserializerCodeOnlyForOneByte)
{
    EXPECT_EQ(OcaBlob::float32().getDeserializerCode(), 6);
    EXPECT_EQ(OcaBlob(QList<int>{}).getDeserializerCode(), std::nullopt);
    EXPECT_EQ(OcaBlob({1, 2}).getDeserializerCode(), std::nullopt);
    BinaryStream s(hex("00 02 07 08"));
    EXPECT_EQ(OcaBlob::deserialize(s), OcaBlob({7, 8}));
    // The count claims 65535 bytes while one follows; this must throw and not give a shortened
    // blob.
    BinaryStream shortBlob(hex("FF FF 01"));
    EXPECT_THROW(OcaBlob::deserialize(shortBlob), OcaError);
}

// The level is a signed 16-bit number: FF FF is read as -1, not 65535.
TEST(OcaMethodId, ReadsSigned)
{
    BinaryStream s(hex("FF FF 00 02"));
    const auto id = OcaMethodId::deserialize(s);
    EXPECT_EQ(id.defLevel, -1);
    EXPECT_EQ(id.methodIndex, 2);
}

struct EnumCase {
    const char *name;
    // A letter picks the decoder, then come one space and the hex bytes. "P 01 00 05" decodes a
    // port id with mode 1 and index 5.
    const char *bytes;
    std::optional<QString> text;  // none: "no element"
};

class EnumDecode : public ::testing::TestWithParam<EnumCase> {};

TEST_P(EnumDecode, DecodesOrFailsNoElement)
{
    BinaryStream s(hex(GetParam().bytes + 2));
    const char kind = GetParam().bytes[0];
    // Reads from the stream it captures by reference, so a second call would go on behind the
    // first value. Letters other than M and P, here C, lead to the property change type.
    auto decode = [&]() -> QString {
        if (kind == 'M')
            return OcaMuteState::deserialize(s).toString();
        if (kind == 'P')
            return OcaPortId::deserialize(s).toString();
        return toString(ocaPropertyChangeTypeFromValue(s.readUint8()));
    };
    if (GetParam().text) {
        EXPECT_EQ(decode(), *GetParam().text);
    } else {
        // EXPECT_THROW would accept an OcaError of another kind, so the handler checks for
        // noElement. FAIL is reached when decode() returns a value, and it ends the test body
        // there.
        try {
            decode();
            FAIL() << "no error";
        } catch (const OcaError &e) {
            EXPECT_EQ(e.kind(), OcaErrorKind::noElement);
        }
    }
}

// Rows sit on both sides of the valid ranges: mute states 1 and 2 decode while 0 and 3 fail, and
// change types 1 and 6 decode while 7 fails.
INSTANTIATE_TEST_SUITE_P(Enums, EnumDecode,
                         ::testing::Values(EnumCase{"mute_1", "M 01", QStringLiteral("OcaMuteState.muted")},
                                           EnumCase{"mute_2", "M 02", QStringLiteral("OcaMuteState.unmuted")},
                                           EnumCase{"mute_0", "M 00", std::nullopt}, EnumCase{"mute_3", "M 03", std::nullopt},
                                           EnumCase{"port_input", "P 01 00 05",
                                                    QStringLiteral("OcaPortId {mode: OcaPortMode {value: 1}, index: 5}")},
                                           EnumCase{"port_mode_3", "P 03 00 05", std::nullopt},
                                           EnumCase{"change_current", "C 01", QStringLiteral("OcaPropertyChangeType.currentChanged")},
                                           EnumCase{"change_deleted", "C 06", QStringLiteral("OcaPropertyChangeType.itemDeleted")},
                                           EnumCase{"change_7", "C 07", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// The conversion goes by position, so the order of the enum matters. 14 is accepted and 15
// rejected; a status added at the end has to move this limit.
TEST(OcaStatus, ByPositionAndText)
{
    EXPECT_EQ(ocaStatusFromIndex(0), OcaStatus::ok);
    EXPECT_EQ(ocaStatusFromIndex(5), OcaStatus::badONo);
    EXPECT_EQ(ocaStatusFromIndex(14), OcaStatus::bufferOverflow);
    EXPECT_EQ(toString(OcaStatus::locked), QStringLiteral("OcaStatus.locked"));
    EXPECT_EQ(toString(OcaStatus::partiallySucceeded), QStringLiteral("OcaStatus.partiallySucceeded"));
    EXPECT_THROW(ocaStatusFromIndex(15), OcaError);
}

// The bytes split into owner 00 00 00 64 (100), mode 02, index 00 01, name length 00 03 and the
// three letters of the name.
TEST(OcaPort, Reads)
{
    BinaryStream s(hex("00 00 00 64 02 00 01 00 03 4F 75 74"));
    const auto port = OcaPort::deserialize(s);
    EXPECT_EQ(port.owner, OcaONo(100));
    EXPECT_EQ(port.id, OcaPortId(OcaPortMode::output, 1));
    EXPECT_EQ(port.name, QStringLiteral("Out"));
}

TEST(OcaModelGuid, ReadsEightRawBytesAndCompares)
{
    BinaryStream s(hex("00 11 22 33 44 55 66 77"));
    const auto g = OcaModelGuid::deserialize(s);
    EXPECT_EQ(g.reserved, (QList<int>{0}));
    EXPECT_EQ(g.mfrCode, (QList<int>{0x11, 0x22, 0x33}));
    EXPECT_EQ(g.modelCode, (QList<int>{0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(OcaModelGuid::fallback(), OcaModelGuid());
    EXPECT_NE(g, OcaModelGuid::fallback());
    // Equal guids need equal hashes to work as QHash keys. Dereferencing the unique_ptr turns the
    // temporary stream into an lvalue that lives until this full expression ends.
    EXPECT_EQ(qHash(g), qHash(OcaModelGuid::deserialize(*std::make_unique<BinaryStream>(hex("00 11 22 33 44 55 66 77")))));
}

TEST(OcaModelDescription, ReadsThreeStrings)
{
    BinaryStream s(hex("00 01 41 00 02 42 43 00 00"));
    const auto d = OcaModelDescription::deserialize(s);
    EXPECT_EQ(d.manufacturer, QStringLiteral("A"));
    EXPECT_EQ(d.name, QStringLiteral("BC"));
    // QString compares null and empty as equal, so either is accepted for a string of length 0.
    EXPECT_EQ(d.version, QString());
    EXPECT_EQ(OcaModelDescription::fallback(), OcaModelDescription());
}

// The bytes are a 16-bit field count, that many 16-bit fields joined with dots, then a 16-bit
// version. 00 03 00 01 00 03 00 05 00 01 gives "1.3.5" and version "1"; with a count of 0 the
// class id is empty and the version follows directly.
struct ClassIdCase {
    const char *name;
    const char *bytes;
    const char *classId;
    const char *version;
};

class ClassIdentification : public ::testing::TestWithParam<ClassIdCase> {};

TEST_P(ClassIdentification, JoinsFields)
{
    BinaryStream s(hex(GetParam().bytes));
    const auto id = OcaClassIdentification::deserialize(s);
    EXPECT_EQ(id.classId, QString::fromLatin1(GetParam().classId));
    EXPECT_EQ(id.classVersion, QString::fromLatin1(GetParam().version));
}

INSTANTIATE_TEST_SUITE_P(ClassIds, ClassIdentification,
                         ::testing::Values(ClassIdCase{"no_fields", "00 00 00 02", "", "2"},
                                           ClassIdCase{"three_fields", "00 03 00 01 00 03 00 05 00 01", "1.3.5", "1"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OcaObjectIdentification, ReadsObjectAndClass)
{
    BinaryStream s(hex("00 00 4E 21 00 02 00 01 00 01 00 03"));
    const auto id = OcaObjectIdentification::deserialize(s);
    EXPECT_EQ(id.oNo, OcaONo(20001));
    EXPECT_EQ(id.classIdentification.classId, QStringLiteral("1.1"));
    EXPECT_EQ(id.classIdentification.classVersion, QStringLiteral("3"));
}

TEST(OcaList, ReadsItemsByDecoder)
{
    BinaryStream s(hex("00 02 00 00 00 01 00 00 00 02"));
    // The last argument is the size of one item in bytes, 4 for an object number.
    const auto list = OcaList<OcaONo>::deserialize(s, &OcaONo::deserialize, 4);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.items, (QList<OcaONo>{OcaONo(1), OcaONo(2)}));
}

// FF FF asks for 65535 items of 4 bytes, 262140 bytes, while 4 are left after the count.
TEST(OcaList, CountBeyondBytesFailsBeforeAllocating)
{
    BinaryStream s(hex("FF FF 00 00 00 01"));
    // Without a check up front the first item would decode before the second ran out of data,
    // leaving 1 here. Zero shows that the count is refused before an item is read.
    int decoded = 0;
    try {
        OcaList<OcaONo>::deserialize(
            s,
            [&](BinaryStream &st) {
                ++decoded;
                return OcaONo::deserialize(st);
            },
            4);
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.kind(), OcaErrorKind::range);
    }
    EXPECT_EQ(decoded, 0);
}

struct List2DCase {
    const char *name;
    const char *bytes;
    int nX;
    int nY;
    QList<QList<quint32>> items;
    // When set, decoding must throw, and the dimensions and items of the row are not looked at.
    bool fails;
};

class List2D : public ::testing::TestWithParam<List2DCase> {};

TEST_P(List2D, ReadsXOuterYInner)
{
    BinaryStream s(hex(GetParam().bytes));
    if (GetParam().fails) {
        EXPECT_THROW(OcaList2D<OcaONo>::deserialize(s), OcaError);
        return;
    }
    const auto list = OcaList2D<OcaONo>::deserialize(s);
    EXPECT_EQ(list.nX, GetParam().nX);
    EXPECT_EQ(list.nY, GetParam().nY);
    // Unwraps the object numbers so that the table can hold plain integers. A row is appended
    // before its cells, so empty rows survive and {{}, {}} stays different from {}.
    QList<QList<quint32>> values;
    for (const auto &row : list.items) {
        values.append(QList<quint32>{});
        for (const auto &o : row)
            values.last().append(o.value);
    }
    EXPECT_EQ(values, GetParam().items);
}

// Dimensions are signed and reported as read: 80 00 is -32768 and yields no rows, while 2 by -1
// yields two empty ones. In the last case 32767 by 32767 items of 4 bytes would need 4294705156
// bytes, beyond a signed 32-bit int, with 4 present.
INSTANTIATE_TEST_SUITE_P(Lists, List2D,
                         ::testing::Values(List2DCase{"two_by_three",
                                                      "00 02 00 03 00 00 27 75 00 00 27 76 00 00 27 77 00 00 27 D9 00 00 27 DA 00 00 27 DB",
                                                      2,
                                                      3,
                                                      {{10101, 10102, 10103}, {10201, 10202, 10203}},
                                                      false},
                                           List2DCase{"negative_nx", "80 00 00 03", -32768, 3, {}, false},
                                           List2DCase{"negative_ny", "00 02 FF FF", 2, -1, {{}, {}}, false},
                                           List2DCase{"empty", "00 00 00 00", 0, 0, {}, false},
                                           List2DCase{"count_beyond_bytes", "7F FF 7F FF 00 00 00 01", 0, 0, {}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The strings are compared in full, so a change to a toString format shows up here. A port mode
// prints its number, a mute state its name.
TEST(TextForms, NameTheirValues)
{
    EXPECT_EQ(OcaONo(5).toString(), QStringLiteral("OcaONo(5)"));
    EXPECT_EQ(OcaBlob({1, 2}).toString(), QStringLiteral("OcaBlob {data: [1, 2]}"));
    EXPECT_EQ(OcaMethodId(4, 2).toString(), QStringLiteral("OcaMethodId {defLevel: 4, methodIndex: 2}"));
    EXPECT_EQ(OcaPortMode(OcaPortMode::output).toString(), QStringLiteral("OcaPortMode {value: 2}"));
    EXPECT_EQ(OcaMuteState(OcaMuteState::muted).toString(), QStringLiteral("OcaMuteState.muted"));
}

}  // namespace

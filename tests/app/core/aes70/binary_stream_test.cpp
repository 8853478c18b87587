/*
 * Checks the byte stream in both directions: values written must give exact bytes, and given bytes
 * must read back as the expected values. Tables of cases drive the write and string tests, with
 * expected bytes spelled as hex text. The remaining tests pin down the read index, above all that
 * a failed read still moves it, and the kind of error raised.
 */
#include "aes70_test_support.h"

#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One write and the bytes it must leave in an empty stream; the name becomes part of the test's
// name.
struct WriteCase {
    const char *name;
    std::function<void(BinaryStream &)> write;
    const char *bytes;
};

class BinaryStreamWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BinaryStreamWrite, AppendsExactBytes)
{
    BinaryStream s;
    GetParam().write(s);
    // Both sides go through hexText, so a failure prints readable hex and the spacing in the table
    // does not matter.
    EXPECT_EQ(hexText(s.buffer()), hexText(hex(GetParam().bytes)));
}

// Integers are cut to their width and not rejected: 256 is 0x100 and leaves 00, and 0x12345 leaves
// 23 45. 0.1 has no exact float, so the nearest one is expected. The string's count is in UTF-8
// bytes, so the single character é is written with count 2.
INSTANTIATE_TEST_SUITE_P(Masking, BinaryStreamWrite,
                         ::testing::Values(WriteCase{"uint8_256", [](BinaryStream &s) { s.writeUint8(256); }, "00"},
                                           WriteCase{"uint8_minus1", [](BinaryStream &s) { s.writeUint8(-1); }, "FF"},
                                           WriteCase{"uint16_wide", [](BinaryStream &s) { s.writeUint16(0x12345); }, "23 45"},
                                           WriteCase{"uint32", [](BinaryStream &s) { s.writeUint32(10101); }, "00 00 27 75"},
                                           WriteCase{"uint32_wide", [](BinaryStream &s) { s.writeUint32(0x1FFFFFFFFLL); }, "FF FF FF FF"},
                                           WriteCase{"sync", [](BinaryStream &s) { s.writeInt8(0x3B); }, "3B"},
                                           WriteCase{"float32_one", [](BinaryStream &s) { s.writeFloat32(1.0); }, "3F 80 00 00"},
                                           WriteCase{"float32_nearest", [](BinaryStream &s) { s.writeFloat32(0.1); }, "3D CC CC CD"},
                                           WriteCase{"string_utf8_bytes", [](BinaryStream &s) { s.writeString(QStringLiteral("é")); },
                                                     "00 02 C3 A9"},
                                           WriteCase{"raw", [](BinaryStream &s) { s.write(hex("01 02")); }, "01 02"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Reads mixed types back to back, so a wrong width in one would shift the rest. The widths 1, 2,
// 2, 4, 4, 4 and 8 add up to the 25 bytes supplied.
TEST(BinaryStream, ReadsBigEndianValues)
{
    BinaryStream s(hex("02 FF FE 12 34 00 00 27 75 78 56 34 12 3F 80 00 00 3F F0 00 00 00 00 00 00"));
    EXPECT_FALSE(s.readBoolean());  // 2 is not true
    EXPECT_EQ(s.readInt16(), -2);
    EXPECT_EQ(s.readUint16(), 0x1234);
    EXPECT_EQ(s.readUint32(), 10101u);
    // The same stream also offers a little-endian read: 78 56 34 12 gives 0x12345678.
    EXPECT_EQ(s.readUint32LE(), 0x12345678u);
    EXPECT_EQ(s.readFloat32(), 1.0);
    EXPECT_EQ(s.readFloat64(), 1.0);
    EXPECT_EQ(s.readIndex, 25);
    EXPECT_EQ(s.remaining(), 0);
}

TEST(BinaryStream, ShortReadFailsWithRangeAndMovesIndex)
{
    BinaryStream s(hex("00 00 01"));
    try {
        s.readUint32();
        FAIL() << "no error";
    } catch (const OcaError &e) {
        EXPECT_EQ(e.kind(), OcaErrorKind::range);
    }
    // The index advances by the four bytes asked for, although three were there.
    EXPECT_EQ(s.readIndex, 4);
    EXPECT_THROW(s.readUint8(), OcaError);  // past the end stays past the end
}

// A short float64 read moves past its 8 bytes, as every short read moves past its size.
TEST(BinaryStream, ShortFloat64ReadMovesEightBytes)
{
    // Three bytes are too few even for half of the value, while six cover the first four bytes but
    // not the rest. Both must end at index 8, wherever the shortage shows.
    for (const char *bytes : {"00 00 01", "00 00 00 00 01 02"}) {
        BinaryStream s(hex(bytes));
        EXPECT_THROW(s.readFloat64(), OcaError) << bytes;
        EXPECT_EQ(s.readIndex, 8) << bytes;
    }
}

TEST(BinaryStream, ReadingAWrittenStreamReadsItsBytes)
{
    BinaryStream s;
    s.writeUint16(7);
    EXPECT_EQ(s.readUint16(), 7);
    // Returns the index from before the move: 2 after the read, then 2 + 3 = 5, which may lie
    // beyond the two bytes written.
    EXPECT_EQ(s.addOffset(3), 2);
    EXPECT_EQ(s.readIndex, 5);
}

// A two-byte big-endian count followed by the text's bytes, with the string expected from them.
struct StringCase {
    const char *name;
    const char *bytes;
    std::optional<QString> text;  // none: format or range error
};

class BinaryStreamString : public ::testing::TestWithParam<StringCase> {};

TEST_P(BinaryStreamString, DecodesOrFails)
{
    BinaryStream s(hex(GetParam().bytes));
    if (GetParam().text) {
        EXPECT_EQ(s.readString(), *GetParam().text);
    } else {
        // Accepts an OcaError of either kind; the format kind is checked in a test of its own
        // below.
        EXPECT_THROW(s.readString(), OcaError);
    }
}

// C3 opens a two-byte sequence, so 41 after it is invalid and an end after it is a truncation; 80
// can't start a character. The last case announces five bytes and supplies one.
INSTANTIATE_TEST_SUITE_P(Strings, BinaryStreamString,
                         ::testing::Values(StringCase{"empty", "00 00", QString()},
                                           StringCase{"ascii", "00 02 41 42", QStringLiteral("AB")},
                                           StringCase{"two_byte", "00 02 C3 A9", QStringLiteral("é")},
                                           // A pasted label keeps its leading U+FEFF.
                                           StringCase{"leading_bom_kept", "00 04 EF BB BF 41", QString(QChar(0xFEFF)) + QLatin1Char('A')},
                                           StringCase{"invalid_continuation", "00 02 C3 41", std::nullopt},
                                           StringCase{"truncated_sequence", "00 01 C3", std::nullopt},
                                           StringCase{"lone_continuation", "00 01 80", std::nullopt},
                                           StringCase{"count_past_end", "00 05 41", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// The count fits the data here, so the failure comes from the decoding and not from running out of
// bytes.
TEST(BinaryStream, InvalidUtf8IsAFormatError)
{
    BinaryStream s(hex("00 02 C3 41"));
    try {
        s.readString();
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.kind(), OcaErrorKind::format);
    }
}

TEST(BinaryStream, OverlongStringIsRejected)
{
    BinaryStream s;
    // 0x10000 is 65536, one more than the 16-bit count can express.
    EXPECT_THROW(s.writeString(QString(0x10000, QLatin1Char('a'))), OcaError);
}

}  // namespace

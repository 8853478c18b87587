// Byte layout of frames, typed values and record payloads.
#include "box_test_util.h"

#include "box/binary_io.h"
#include "box/box_error.h"
#include "box/frame.h"
#include "box/type_registry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvi::box;

namespace {

QByteArray encode(const TypeRegistry &reg, const Value &v)
{
    QByteArray out;
    BinaryWriter w(reg, &out);
    w.write(v);
    return out;
}

// The input must hold exactly one value: bytes left over fail the test, though the value is still
// returned.
Value decode(const TypeRegistry &reg, const QByteArray &bytes)
{
    BinaryReader r(reg, bytes.constData(), std::size_t(bytes.size()));
    Value v = r.read();
    EXPECT_EQ(r.remaining(), 0u);
    return v;
}

struct ValueCase {
    const char *name;
    Value value;
    const char *hex;
};

}  // namespace

TEST(BoxFormat, Crc32IsTheZipChecksum)
{
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of("", 0), 0u);
}

TEST(BoxFormat, TypedValuesHaveTheirBytes)
{
    TypeRegistry reg;
    // The first byte is the type, the rest its payload, numbers low byte first. Integers are
    // stored as doubles, so 1 ends in f03f. Text counts are in UTF-8 bytes: the two characters of
    // the text case count as 3. Elements of the any list and the map carry their own type bytes,
    // those of the typed lists do not. The big integer has a one-byte length before its decimal
    // text.
    const std::vector<ValueCase> cases = {
        {"null", Value(), "00"},
        {"integer", Value(1), "01000000000000f03f"},
        {"negative integer", Value(-2), "0100000000000000c0"},
        {"double", Value(0.5), "02000000000000e03f"},
        {"true", Value(true), "0301"},
        {"false", Value(false), "0300"},
        {"text", Value(QStringLiteral("h\u00e9")), "040300000068c3a9"},
        {"empty text", Value(QString()), "0400000000"},
        {"bytes", Value(QByteArray::fromHex("0aff")), "05020000000aff"},
        {"int list", Value(std::vector<std::int64_t>{1, 2}), "0602000000000000000000f03f0000000000000040"},
        {"double list", Value(std::vector<double>{0.5}), "0701000000000000000000e03f"},
        {"bool list", Value(std::vector<bool>{true, false}), "08020000000100"},
        {"text list", Value(QStringList{"a", "bc"}), "09020000000100000061020000006263"},
        {"any list", Value(ValueList{Value(), Value(true)}), "0a02000000000301"},
        {"map", Value(ValueMap{{Value("k"), Value(false)}}),
         "0b0100000004010000006b"
         "0300"},
        {"utc date-time", Value(DateTime{1000, true}), "120000000000408f4001"},
        {"local date-time", Value(DateTime{1000, false}), "120000000000408f4000"},
        {"big integer", Value(BigInt{"-12"}), "11032d3132"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(reg, c.value).toHex(), QByteArray(c.hex));
        EXPECT_EQ(decode(reg, QByteArray::fromHex(c.hex)), c.value);
    }
}

TEST(BoxFormat, IntegersTravelAsDoubles)
{
    TypeRegistry reg;
    // 2^53 + 1 lies halfway between two doubles and rounds to the even one, so 9007199254740993
    // comes back as 9007199254740992.
    const std::int64_t big = (std::int64_t(1) << 53) + 1;
    EXPECT_EQ(decode(reg, encode(reg, Value(big))).toInt(), std::int64_t(1) << 53);
    // The largest 64-bit integer becomes 2^63 as a double and saturates back.
    EXPECT_EQ(decode(reg, encode(reg, Value(INT64_MAX))).toInt(), INT64_MAX);
    EXPECT_EQ(decode(reg, encode(reg, Value(INT64_MIN))).toInt(), INT64_MIN);
    // A fraction is cut towards zero.
    EXPECT_EQ(decode(reg, QByteArray::fromHex("01000000000000f8bf")).toInt(), -1);
    // No integer encodes as NaN, so a double is encoded and its type byte replaced. NaN has no
    // integer to cut to, and reading must throw.
    QByteArray nan = encode(reg, Value(std::nan("")));
    nan[0] = char(TypeByte::Int);
    EXPECT_THROW(decode(reg, nan), BoxError);
}

TEST(BoxFormat, AnyNonZeroByteReadsAsTrue)
{
    TypeRegistry reg;
    EXPECT_EQ(decode(reg, QByteArray::fromHex("0307")), Value(true));
}

TEST(BoxFormat, DateTimeWithoutZoneReadsAsLocalTime)
{
    TypeRegistry reg;
    EXPECT_EQ(decode(reg, QByteArray::fromHex("100000000000408f40")), Value(DateTime{1000, false}));
}

TEST(BoxFormat, FramesHaveTheirBytes)
{
    TypeRegistry reg;
    struct FrameCase {
        const char *name;
        Key key;
        std::optional<Value> value;
        const char *hexWithoutCrc;
    };
    // The length field counts itself and the checksum: 0x13 is 4 + 1 + 4 + 1 + 4 + 1 + 4 = 19 for
    // the first case. A deletion ends after its key, with no value type, hence 0x0d = 13. Text
    // keys have a one-byte length where integer keys have four fixed bytes.
    const std::vector<FrameCase> cases = {
        {"integer key, text", Key(5), Value("a"),
         "13000000"
         "00"
         "05000000"
         "04"
         "01000000"
         "61"},
        {"text key, true", Key("ab"), Value(true),
         "0e000000"
         "01"
         "02"
         "6162"
         "03"
         "01"},
        {"integer key deletion", Key(0xFFFFFFFFu), std::nullopt,
         "0d000000"
         "00"
         "ffffffff"},
        {"text key deletion", Key("x"), std::nullopt,
         "0b000000"
         "01"
         "01"
         "78"},
        {"empty text key", Key(""), Value(),
         "0b000000"
         "01"
         "00"
         "00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes already in the buffer show that the frame is appended behind them and that neither
        // the returned length nor the checksum takes them in.
        QByteArray out = "prefix";
        const std::uint32_t len = appendFrame(out, reg, c.key, c.value ? &*c.value : nullptr);
        const QByteArray frame = out.mid(6);
        const QByteArray body = QByteArray::fromHex(c.hexWithoutCrc);
        ASSERT_EQ(len, std::uint32_t(frame.size()));
        ASSERT_EQ(frame.size(), body.size() + 4);
        EXPECT_EQ(frame.left(body.size()).toHex(), body.toHex());
        const std::uint32_t crc = crc32Of(body.constData(), std::size_t(body.size()));
        QByteArray crcLe;
        for (int i = 0; i < 4; ++i)
            crcLe.append(char((crc >> (8 * i)) & 0xFF));
        EXPECT_EQ(frame.right(4).toHex(), crcLe.toHex());

        ASSERT_EQ(soundFrameLength(frame.constData(), std::size_t(frame.size())), len);
        const Frame back = decodeFrame(reg, frame.constData(), len);
        EXPECT_EQ(back.key, c.key);
        // A stored null is not a deletion: the empty text key has a null value and must read back
        // as present.
        EXPECT_EQ(back.deleted, !c.value.has_value());
        if (c.value) {
            EXPECT_EQ(back.value, *c.value);
        }
    }
}

TEST(BoxFormat, UnsoundFramesAreNotWhole)
{
    TypeRegistry reg;
    QByteArray f;
    const Value v(1.5);
    appendFrame(f, reg, Key(1), &v);
    const auto n = std::size_t(f.size());
    EXPECT_EQ(soundFrameLength(f.constData(), n), std::uint32_t(n));
    EXPECT_FALSE(soundFrameLength(f.constData(), 3));  // no full length field
    EXPECT_FALSE(soundFrameLength(f.constData(), n - 1));  // cut short
    QByteArray small = f;
    // 8 is the length field plus the checksum, the least a frame can have. The frame here is 22
    // bytes, so the upper length bytes are zero and the field now reads 7.
    small[0] = 7;  // below 8
    EXPECT_FALSE(soundFrameLength(small.constData(), n));
    // Starts behind the length field, so key, value and checksum bytes are hit in turn. The length
    // stays right, which leaves the checksum to notice the one changed bit.
    for (qsizetype i = 4; i < f.size(); ++i) {
        QByteArray flipped = f;
        flipped[i] = char(flipped[i] ^ 0x10);
        EXPECT_FALSE(soundFrameLength(flipped.constData(), n)) << "byte " << i;
    }
}

TEST(BoxFormat, TextKeysLongerThan255BytesAreRefused)
{
    TypeRegistry reg;
    const Value v(1);
    struct KeyCase {
        QString key;
        bool ok;
    };
    // The limit is on UTF-8 bytes, as the length must fit the one byte before the key. U+00E9
    // takes two, so 128 characters are already too long.
    const std::vector<KeyCase> cases = {
        {QString(255, QLatin1Char('k')), true},
        {QString(256, QLatin1Char('k')), false},
        {QString(127, QChar(0x00e9)), true},  // 254 bytes
        {QString(128, QChar(0x00e9)), false},  // 256 bytes
    };
    for (const auto &c : cases) {
        QByteArray out = "keep";
        if (c.ok) {
            appendFrame(out, reg, Key(c.key), &v);
            const Frame back = decodeFrame(reg, out.constData() + 4, std::uint32_t(out.size() - 4));
            EXPECT_EQ(back.key, Key(c.key));
        } else {
            try {
                appendFrame(out, reg, Key(c.key), &v);
                ADD_FAILURE() << "long key accepted";
            } catch (const BoxError &e) {
                EXPECT_EQ(e.message(),
                          QStringLiteral("Text key is 256 UTF-8 bytes long; at most 255 are "
                                         "allowed."));
            }
            // A refused key must leave the buffer as it was, without part of a frame.
            EXPECT_EQ(out, QByteArray("keep"));
        }
    }
}

TEST(BoxFormat, IntegerKeysOutsideTheRangeAreRefused)
{
    // Integer keys take four unsigned bytes in a frame. 0x100000000 cut to 32 bits would become
    // key 0, so it is refused rather than wrapped.
    EXPECT_THROW(Key(-1), BoxError);
    EXPECT_THROW(Key(std::int64_t(0x100000000LL)), BoxError);
    EXPECT_EQ(Key(std::int64_t(0xFFFFFFFFLL)).toInt(), 0xFFFFFFFFu);
}

// Registered record and enumeration types: registry rules and payloads.
#include "box_test_util.h"

#include "box/box_error.h"
#include "box/type_registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace morvi::box;
using boxtest::TestStore;

namespace {

// A model identifier like the app's: three lists of small numbers.
struct TestGuid {
    // The order of these lists matters: the adapter writes them as fields 0, 1 and 2 and rebuilds
    // the struct by position.
    std::vector<std::int64_t> reserved, mfrCode, modelCode;
    bool operator==(const TestGuid &) const = default;
};

// The enumerators' own values (0, 1, 2) are what gets written as the payload byte, so reordering
// them would break the match with the reader's switch and the expected bytes below.
enum class TestKind { absolute, relative, none };

// A record holding other registered values, like a gang.
struct TestGroup {
    QString label;
    TestGuid guid;
    TestKind kind = TestKind::absolute;
    bool operator==(const TestGroup &) const = default;
};

std::vector<std::int64_t> intList(const Value &v)
{
    return v.toIntList();
}

// Uses the class form of an adapter, while the other two types go through the callback form of
// registerAdapter, so both ways in are exercised.
class TestGuidAdapter final : public TypeAdapterOf<TestGuid> {
public:
    int typeId() const override { return 0; }
    void write(BinaryWriter &w, const TestGuid &g) const override
    {
        w.writeRecord({{0, Value(g.reserved)}, {1, Value(g.mfrCode)}, {2, Value(g.modelCode)}});
    }
    TestGuid read(BinaryReader &r) const override
    {
        const RecordFields f = r.readRecord();
        return TestGuid{intList(f[0]), intList(f[1]), intList(f[2])};
    }
};

// Takes ids 0, 2 and 15. Call it once per registry, since an id that is already taken is refused
// with an exception.
void registerAll(TypeRegistry &reg)
{
    reg.registerAdapter(std::make_shared<TestGuidAdapter>());
    reg.registerAdapter<TestKind>(
        2, [](BinaryWriter &w, const TestKind &k) { w.writeByte(std::uint8_t(k)); },
        [](BinaryReader &r) {
            // Zero has no case of its own: it falls to the default together with every unknown
            // byte, so a value such as 9 reads as absolute instead of failing.
            switch (r.readByte()) {
            case 1: return TestKind::relative;
            case 2: return TestKind::none;
            default: return TestKind::absolute;
            }
        });
    reg.registerAdapter<TestGroup>(
        15,
        [](BinaryWriter &w, const TestGroup &g) {
            // Value::of keeps the nested values typed, so each is written through its own adapter
            // with its own type byte. Field number 2 is left unused; the reader looks fields up by
            // number, not by position.
            w.writeRecord({{0, Value(g.label)}, {1, Value::of(g.guid)}, {3, Value::of(g.kind)}});
        },
        [](BinaryReader &r) {
            const RecordFields f = r.readRecord();
            TestGroup g;
            g.label = f[0].isNull() ? QString() : f[0].toText();
            g.guid = *f[1].as<TestGuid>();
            // A missing kind becomes none, not the absolute that the member's initializer gives,
            // so a test can tell an absent field from an untouched default.
            g.kind = f[3].isNull() ? TestKind::none : *f[3].as<TestKind>();
            return g;
        });
}

// The result starts directly with the value's type byte, with no box framing around it, so tests
// can compare it byte for byte.
QByteArray encodeValue(const TypeRegistry &reg, const Value &v)
{
    QByteArray out;
    BinaryWriter w(reg, &out);
    w.write(v);
    return out;
}

Value decodeValue(const TypeRegistry &reg, const QByteArray &bytes)
{
    BinaryReader r(reg, bytes.constData(), std::size_t(bytes.size()));
    return r.read();
}

const TestGuid guid{{0}, {0, 1, 2}, {0, 0, 0, 3}};

}  // namespace

TEST(BoxAdapters, RefusalTexts)
{
    TypeRegistry reg;
    registerAll(reg);
    struct Case {
        int id;
        QString error;
    };
    // The first two ids are taken by registerAll; the last two lie just outside the allowed range
    // of 0 to 223.
    const std::vector<Case> cases = {
        {0, "There is already a TypeAdapter for typeId 0."},
        {15, "There is already a TypeAdapter for typeId 15."},
        {224, "TypeId 224 not allowed."},
        {-1, "TypeId -1 not allowed."},
    };
    for (const auto &c : cases) {
        try {
            // No adapter for int exists yet, so a refusal here can only come from the id.
            reg.registerAdapter<int>(
                c.id, [](BinaryWriter &, const int &) {}, [](BinaryReader &) { return 0; });
            ADD_FAILURE() << "registered " << c.id;
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
    // 223 is the highest id that fits: the type byte is the id plus 32, and 223 + 32 = 255 fills
    // one byte.
    EXPECT_NO_THROW(reg.registerAdapter<double>(
        223, [](BinaryWriter &, const double &) {}, [](BinaryReader &) { return 0.0; }));
    EXPECT_TRUE(reg.isRegistered(223));
}

TEST(BoxAdapters, UnknownTypesAreRefused)
{
    TypeRegistry reg;
    try {
        encodeValue(reg, Value::of(guid));
        ADD_FAILURE() << "written";
    } catch (const BoxError &e) {
        // The text holds the C++ type name with its namespace, so renaming or moving TestGuid
        // changes the expected message.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Cannot write, unknown type: (anonymous "
                                 "namespace)::TestGuid. Did you forget to "
                                 "register an adapter?"));
    }
    try {
        // The message names the raw type byte, 0x20 = 32, not the adapter id 0 it would stand for.
        decodeValue(reg, QByteArray::fromHex("2000"));
        ADD_FAILURE() << "read";
    } catch (const BoxError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Cannot read, unknown typeId: 32. Did you forget "
                                 "to register an adapter?"));
    }
}

TEST(BoxAdapters, RecordPayloadBytes)
{
    TypeRegistry reg;
    registerAll(reg);
    const QByteArray bytes = encodeValue(reg, Value::of(guid));
    // Type byte 0 + 32, then three fields: number and a list of integers each.
    const QByteArray expected = QByteArray::fromHex("20"
                                                    "03"
                                                    "00"
                                                    "0601000000"
                                                    "0000000000000000"
                                                    "01"
                                                    "0603000000"
                                                    "0000000000000000"
                                                    "000000000000f03f"
                                                    "0000000000000040"
                                                    "02"
                                                    "0604000000"
                                                    "0000000000000000"
                                                    "0000000000000000"
                                                    "0000000000000000"
                                                    "0000000000000840");
    // The integers are stored as eight-byte little-endian doubles: 3 appears as 0000000000000840.
    // Each list has a type byte 06 and a four-byte count before them.
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(bytes.mid(1, 2), QByteArray::fromHex("0300"));
    EXPECT_EQ(*decodeValue(reg, bytes).as<TestGuid>(), guid);

    // Id 2 gives the type byte 2 + 32 = 0x22, and none is the payload byte 2.
    EXPECT_EQ(encodeValue(reg, Value::of(TestKind::none)).toHex(), QByteArray("2202"));
    EXPECT_EQ(*decodeValue(reg, QByteArray::fromHex("2209")).as<TestKind>(), TestKind::absolute);
}

TEST(BoxAdapters, NestedRecordsRoundTripThroughABox)
{
    QTemporaryDir dir;
    const TestGroup group{"Gang \u00e9", guid, TestKind::relative};
    {
        // This store lives only in the inner block, so the values are read back below by a second
        // store on the same directory.
        TestStore s(dir.path());
        registerAll(s.store.registry());
        auto b = s.store.openBox("records");
        b->put("group", Value::of(group));
        b->put("list", Value(ValueList{Value::of(guid), Value::of(TestKind::none)}));
    }
    TestStore s(dir.path());
    // The second store has a registry of its own and needs the adapters again before it can decode
    // the records.
    registerAll(s.store.registry());
    auto b = s.store.openBox("records");
    EXPECT_EQ(b->get("group"), Value::of(group));
    ASSERT_NE(b->get("group").as<TestGroup>(), nullptr);
    EXPECT_EQ(b->get("group").as<TestGroup>()->kind, TestKind::relative);
    // Asking for the wrong type gives a null pointer, not a conversion or an exception.
    EXPECT_EQ(b->get("group").as<TestGuid>(), nullptr);
    const ValueList list = b->get("list").toList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[0].as<TestGuid>(), guid);
    EXPECT_EQ(*list[1].as<TestKind>(), TestKind::none);
}

TEST(BoxAdapters, RecordReadersSkipUnknownAndMissFieldsAsNull)
{
    TypeRegistry reg;
    registerAll(reg);
    // Group: field 9 unknown, field 0 and 3 missing.
    const QByteArray guidBytes = encodeValue(reg, Value::of(guid));
    // 2f is id 15 + 32, and 02 the field count. Field 9 holds the value 0301, which must still be
    // decoded to find where field 1 starts; the guid bytes after 01 bring their own type byte.
    const QByteArray bytes = QByteArray::fromHex("2f"
                                                 "02"
                                                 "09"
                                                 "0301"
                                                 "01") +
        guidBytes;
    const TestGroup g = *decodeValue(reg, bytes).as<TestGroup>();
    EXPECT_EQ(g.label, QString());
    EXPECT_EQ(g.guid, guid);
    EXPECT_EQ(g.kind, TestKind::none);
}

TEST(BoxAdapters, RecordsThatEndEarlyFail)
{
    TypeRegistry reg;
    registerAll(reg);
    const QByteArray bytes = encodeValue(reg, Value::of(guid));
    // The cuts fall after the type byte, after the field count, after the first field number,
    // inside the second list's four-byte count (bytes 18 to 21), and one byte short of the last
    // double. Each must give the same error and not a partial record.
    for (qsizetype cut : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(20), bytes.size() - 1}) {
        try {
            decodeValue(reg, bytes.left(cut));
            ADD_FAILURE() << "cut at " << cut;
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not enough bytes available."));
        }
    }
}

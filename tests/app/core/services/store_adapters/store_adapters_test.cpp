/*
 * Checks the adapters that turn the application's records into box file entries and back. One test
 * looks at the registration alone, one writes a value of each kind and reads it through a fresh
 * store, and one compares the raw bytes in the file with the expected layout. The box tests share
 * the process-wide HiveService, which the fixture resets before and after each of them and points
 * at a temporary folder.
 */
#include "core/services/hive/hive_service.h"
#include "core/services/store_adapters/store_adapters.h"
#include "feature/dashboard/domain/chain_order.h"
#include "feature/device/domain/guid.h"
#include "feature/gang/domain/gang_data_list.h"
#include "libmorvi/domain/guid.h"

#include "box/box_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace morvi::box;

namespace {

struct Dummy {};

// The callbacks write nothing and return a default value, because this adapter only has to occupy
// an id.
std::shared_ptr<const TypeAdapter> dummyAdapter(int id)
{
    return std::make_shared<const CallbackAdapter<Dummy>>(
        id, [](BinaryWriter &, const Dummy &) {}, [](BinaryReader &) { return Dummy{}; });
}

// The value bytes of the frame under a text key (frame: length, key type,
// key length, key, value, checksum).
QByteArray valueBytes(const QByteArray &file, const QByteArray &key)
{
    // The key's length goes into one byte, so the search suits short keys only. Including the type
    // and length bytes keeps "guid" from matching inside a longer key such as "olderGuid".
    const QByteArray keyPart = QByteArray(1, '\x01') + char(key.size()) + key;
    // indexOf gives the first match, or -1 when there is none. The check below covers that and a
    // match too near the start to have a length field in front of it.
    const qsizetype at = file.indexOf(keyPart);
    if (at < 4)
        return {};
    // The length is little-endian. Going through quint8 first keeps bytes of 0x80 and above from
    // being sign-extended.
    const quint32 length = quint32(quint8(file[at - 4])) | quint32(quint8(file[at - 3])) << 8 | quint32(quint8(file[at - 2])) << 16 |
        quint32(quint8(file[at - 1])) << 24;
    const qsizetype start = at + keyPart.size();
    // The length counts its own four bytes and the four of the checksum. For key "type" in a frame
    // at offset 100, at is 104 and start is 110; a two-byte value makes the length 16, so the
    // value ends at 100 + 16 - 4 = 112.
    return file.mid(start, (at - 4) + qsizetype(length) - 4 - start);
}

class StoreAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        HiveService::instance().reset();
        HiveService::instance().initWithDirectory(dir.path() + "/hive/", registerStoreAdapters);
    }
    void TearDown() override { HiveService::instance().reset(); }

    QTemporaryDir dir;
};

}  // namespace

TEST(StoreAdapters, RegistersTheSevenInTheirOrder)
{
    // The order matters, not just the set: the loop below uses it to tell which ids come before
    // and after a refusal. With id 2 taken, 1 and 0 must be registered, and 15, 18, 16 and 6 must
    // not.
    const std::vector<int> order{1, 0, 2, 15, 18, 16, 6};
    TypeRegistry full;
    registerStoreAdapters(full);
    for (int id : order)
        EXPECT_TRUE(full.isRegistered(id)) << id;

    // Taking each id beforehand stops the registration there: the ones in
    // front of it are registered, the ones after it are not.
    for (std::size_t stop = 0; stop < order.size(); ++stop) {
        TypeRegistry r;
        r.registerAdapter(dummyAdapter(order[stop]));
        try {
            registerStoreAdapters(r);
            // Reached only when nothing was thrown; without it a registration that ignores the
            // clash could go unnoticed.
            ADD_FAILURE() << "no refusal for " << order[stop];
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("There is already a TypeAdapter for typeId %1.").arg(order[stop]));
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            // The taken id is skipped, since the dummy has it registered whatever happens.
            if (i != stop) {
                EXPECT_EQ(r.isRegistered(order[i]), i < stop) << "stop " << order[stop] << " id " << order[i];
            }
        }
    }
}

TEST_F(StoreAdaptersTest, RecordsRoundTripThroughABoxFile)
{
    // The three lists differ in length and content, and the older GUID holds them in another
    // arrangement, so swapped fields would show in the comparison.
    const GUID guid({0}, {0, 1, 2}, {0, 0, 0, 3});
    const libmorvi::GUID older({0, 1, 2}, {0, 0, 0, 3}, {0});
    const GangData gang{
        {GangedModule{QStringLiteral("ws://10.0.0.2:50000/v0"), 4}, GangedModule{QStringLiteral("ws://10.0.0.3:50000/v0"), 1}},
        guid,
        2,
        GangType::relative};
    const GangDataList list{{gang}, QDateTime::fromMSecsSinceEpoch(1714563912000, QTimeZone::utc())};
    const ChainOrder order{QStringLiteral("Drums"), {2, 0, 1}};
    const Entries entries{{Key("chainOrder"), Value::of(order)},        {Key("guid"), Value::of(guid)},
                          {Key("gangType"), Value::of(GangType::none)}, {Key("gangData"), Value::of(gang)},
                          {Key("gangDataList"), Value::of(list)},       {Key("gangedModule"), Value::of(gang.moduleSerialNumbers[0])},
                          {Key("olderGuid"), Value::of(older)}};
    HiveService::instance().openBox("recordBox")->putAll(entries);
    HiveService::instance().store().closeAll();

    // A fresh store reads the file back.
    HiveService::instance().reset();
    // The folder is given without the trailing slash used in SetUp; both spellings have to lead to
    // the same files.
    HiveService::instance().initWithDirectory(dir.path() + "/hive", registerStoreAdapters);
    auto box = HiveService::instance().openBox("recordBox");
    EXPECT_EQ(*box->get("chainOrder").as<ChainOrder>(), order);
    EXPECT_EQ(*box->get("guid").as<GUID>(), guid);
    EXPECT_EQ(*box->get("gangType").as<GangType>(), GangType::none);
    EXPECT_EQ(*box->get("gangData").as<GangData>(), gang);
    ASSERT_NE(box->get("gangDataList").as<GangDataList>(), nullptr);
    EXPECT_EQ(box->get("gangDataList").as<GangDataList>()->gangDatas, list.gangDatas);
    // QDateTime compares the instant, so this does not tell whether the time zone survived.
    EXPECT_EQ(box->get("gangDataList").as<GangDataList>()->timestamp, list.timestamp);
    EXPECT_EQ(*box->get("gangedModule").as<GangedModule>(), gang.moduleSerialNumbers[0]);
    EXPECT_EQ(*box->get("olderGuid").as<libmorvi::GUID>(), older);
}

TEST_F(StoreAdaptersTest, PayloadBytesInTheFile)
{
    const GUID guid({7}, {1}, {2});
    auto box = HiveService::instance().openBox("bytesBox");
    box->putAll({{Key("guid"), Value::of(guid)},
                 {Key("older"), Value::of(libmorvi::GUID({1}, {2}, {7}))},
                 {Key("type"), Value::of(GangType::relative)},
                 {Key("order"), Value::of(ChainOrder{QStringLiteral("a"), {}})}});
    // The file is read through a separate handle below, so the entries have to be written out
    // first.
    box->flush();
    QFile f(box->path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();

    // A list of ints with one element: type 6, count 1, the element as a double.
    auto ints = [](double v) { return QByteArray::fromHex("0601000000") + QByteArray(reinterpret_cast<const char *>(&v), 8); };

    // GUID: type byte 32, three fields, field 0 the reserved list.
    EXPECT_EQ(valueBytes(file, "guid").toHex(), (QByteArray::fromHex("200300") + ints(7) + '\x01' + ints(1) + '\x02' + ints(2)).toHex());
    // The older GUID: type byte 38, field 0 the manufacturer code.
    EXPECT_EQ(valueBytes(file, "older").toHex(), (QByteArray::fromHex("260300") + ints(1) + '\x01' + ints(2) + '\x02' + ints(7)).toHex());
    // 0x22 is 34, that is 32 plus adapter id 2; the single byte after it stands for the enum
    // value.
    EXPECT_EQ(valueBytes(file, "type").toHex(), QByteArray("2201"));
    // Type byte 0x21 and two fields. Field 0 is a string (type 4) of length 1 holding 0x61, the
    // letter a; field 1 is a list of ints (type 6) with count 0, so no elements follow.
    EXPECT_EQ(valueBytes(file, "order").toHex(), QByteArray("210200040100000061010600000000"));
}

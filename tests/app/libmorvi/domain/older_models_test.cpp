/*
 * Pins down the byte form, text form, equality and caching rules of the libmorvi model types. The
 * GUID tests build the expected bytes by hand with intList, compare them with the adapter in both
 * directions, then put both GUID classes through one box store on disk. The cache tests show two
 * ways of holding data: a repository made directly gives a fresh face plate cache on each call,
 * while one from sharedFor() is common to those who ask with the same owner pointer.
 */
#include "libmorvi/domain/cache/module_cache_repository.h"
#include "libmorvi/domain/device_notification.h"
#include "libmorvi/domain/guid_adapter.h"
#include "libmorvi/domain/host.h"

#include "feature/device/domain/guid_adapter.h"

#include "box/box_error.h"
#include "box/box_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace morvi::box;

namespace {

// Builds a list as the box format holds it: a type byte 6, the count as four bytes, then each
// number as an eight-byte double, low byte first. {1} gives 06, 01 00 00 00, 00 00 00 00 00 00 F0
// 3F.
QByteArray intList(const QList<int> &list)
{
    QByteArray out(1, char(6));
    const auto n = std::uint32_t(list.size());
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    for (int v : list) {
        const double d = v;
        // Copying the bits and shifting them out gives the low byte first whatever the byte order
        // of the machine; memcpy avoids reading a double through a pointer of another type.
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i)
            out.append(char((bits >> (8 * i)) & 0xFF));
    }
    return out;
}

TEST(OlderGuidRecord, FieldsAreManufacturerModelReservedInThatOrder)
{
    const libmorvi::GUID guid({1, 2, 3}, {0, 0, 0, 4}, {0});
    // A leading 3, then the three lists led by 0, 1 and 2. The lists differ from each other, so
    // two swapped fields would show.
    const QByteArray expected = QByteArray::fromHex("0300") + intList({1, 2, 3}) + QByteArray(1, char(1)) + intList({0, 0, 0, 4}) +
        QByteArray(1, char(2)) + intList({0});
    EXPECT_EQ(libmorvi::GUIDAdapter::encodePayload(guid).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(libmorvi::GUIDAdapter::decodePayload(expected), guid);
}

TEST(OlderGuidRecord, ShortAndMistypedRecordsFail)
{
    const QByteArray whole = libmorvi::GUIDAdapter::encodePayload(libmorvi::GUID({1}, {2}, {3}));
    // Tries every proper prefix, the empty one included. With one-element lists a record is 1 + 3
    // * (1 + 13) = 43 bytes, so the cuts run from 0 to 42.
    for (int cut = 0; cut < whole.size(); ++cut)
        EXPECT_THROW(libmorvi::GUIDAdapter::decodePayload(whole.left(cut)), BoxError) << cut;
    // The record is complete and its lengths are right, but the first field is the one-character
    // text "x" where a list belongs; the type alone must make it fail.
    const QByteArray textField = QByteArray::fromHex("0300") + QByteArray::fromHex("0401000000") + "x" + QByteArray(1, char(1)) +
        intList({2}) + QByteArray(1, char(2)) + intList({3});
    EXPECT_THROW(libmorvi::GUIDAdapter::decodePayload(textField), BoxError);
}

TEST(OlderGuidRecord, BothGuidAdaptersLiveInOneStoreAndKeepTheirTypes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const GUID newer({0}, {1, 2, 3}, {0, 0, 0, 4});
    const libmorvi::GUID older({1, 2, 3}, {0, 0, 0, 4}, {0});
    // Both stores are set up alike: the directory and the two adapters come before openBox,
    // because the second store has to decode records already on disk when it opens the box.
    const auto open = [&](BoxStore &store) {
        store.setDirectory(dir.path());
        store.registry().registerAdapter(std::make_shared<const GUIDAdapter>());
        store.registry().registerAdapter(std::make_shared<const libmorvi::GUIDAdapter>());
        return store.openBox(QStringLiteral("models"));
    };
    {
        // This store ends with the block, so the values checked below come from the files and not
        // from its memory.
        BoxStore store;
        auto box = open(store);
        box->put(Key("newer"), Value::of(newer));
        box->put(Key("older"), Value::of(older));
        box->close();
    }
    BoxStore store;
    auto box = open(store);
    // A null pointer here would mean the record came back as another type; the assertion stops the
    // test before the pointers are dereferenced below.
    ASSERT_NE(box->get(Key("newer")).as<GUID>(), nullptr);
    ASSERT_NE(box->get(Key("older")).as<libmorvi::GUID>(), nullptr);
    EXPECT_EQ(*box->get(Key("newer")).as<GUID>(), newer);
    EXPECT_EQ(*box->get(Key("older")).as<libmorvi::GUID>(), older);
    box->close();

    QByteArray out;
    BinaryWriter writer(store.registry(), &out);
    writer.write(Value::of(older));
    // The type byte written is 32 above the adapter's own typeId(): 6 + 32 = 38. The payload
    // follows at once with 03 00.
    EXPECT_EQ(std::uint8_t(out.at(0)), 38);
    EXPECT_EQ(out.mid(1, 2), QByteArray::fromHex("0300"));

    const libmorvi::GUIDAdapter a, b;
    EXPECT_EQ(a.typeId(), 6);
    EXPECT_EQ(a.hashCode(), std::size_t(6));
    EXPECT_TRUE(a == b);
}

TEST(OlderDeviceNotification, TextForm)
{
    // 0xEEEEEEEE is above the signed 32-bit range, so it shows that the number is printed
    // unsigned. An invalid QVariant prints as null and a list in brackets.
    const std::pair<libmorvi::DeviceNotification, const char *> cases[] = {
        {{4097, QVariant(2.5)}, "DeviceNotification(targetNumber: 4097, data: 2.5)"},
        {{1, QVariant(true)}, "DeviceNotification(targetNumber: 1, data: true)"},
        {{0xEEEEEEEEu, QVariant(QStringLiteral("ab"))}, "DeviceNotification(targetNumber: 4008636142, data: ab)"},
        {{7, QVariant(QVariantList{1, 2})}, "DeviceNotification(targetNumber: 7, data: [1, 2])"},
        {{8, QVariant()}, "DeviceNotification(targetNumber: 8, data: null)"},
    };
    for (const auto &[n, text] : cases)
        EXPECT_EQ(n.toString(), QString::fromUtf8(text));
}

TEST(OlderModels, EqualityByFields)
{
    using libmorvi::ModelDescription;
    EXPECT_EQ(ModelDescription("M", "N", "1"), ModelDescription("M", "N", "1"));
    EXPECT_NE(ModelDescription("M", "N", "1"), ModelDescription("M", "N", "2"));
    const libmorvi::DevicePort port(libmorvi::DevicePortId(2, PortMode::output), QStringLiteral("Out 3"), 4100);
    EXPECT_EQ(port, libmorvi::DevicePort(libmorvi::DevicePortId(2, PortMode::output), QStringLiteral("Out 3"), 4100));
    // Just the mode within the id differs, so the comparison has to reach into DevicePortId.
    EXPECT_NE(port, libmorvi::DevicePort(libmorvi::DevicePortId(2, PortMode::input), QStringLiteral("Out 3"), 4100));
    EXPECT_NE(libmorvi::GUID({1}, {2}, {3}), libmorvi::GUID({3}, {2}, {1}));
}

TEST(ModuleCaches, FirstValueStaysAndKeysCompareByValue)
{
    libmorvi::ModuleCacheRepository repo;
    const libmorvi::ModelDescription key("MORVI", "EQ", "1.0");
    EXPECT_FALSE(repo.portsCache().getValue(key).has_value());
    repo.portsCache().storeValue(key, {QStringLiteral("In L")});
    // The key is built anew with equal fields, so this store meets the existing entry and "later"
    // is dropped without an error.
    repo.portsCache().storeValue(libmorvi::ModelDescription("MORVI", "EQ", "1.0"), {QStringLiteral("later")});
    EXPECT_EQ(repo.portsCache().getValue(libmorvi::ModelDescription("MORVI", "EQ", "1.0")), QStringList({QStringLiteral("In L")}));
    EXPECT_FALSE(repo.portsCache().getValue(libmorvi::ModelDescription("MORVI", "EQ", "1.1")).has_value());

    // A stored null pointer counts as a value, and so does an empty RiveFileData below:
    // has_value() tells whether something was stored, not whether it can be used.
    repo.boardRiveCache().storeValue(key, nullptr);
    EXPECT_TRUE(repo.boardRiveCache().getValue(key).has_value());
    repo.riveJsonCache().storeValue(key, libmorvi::RiveFileData());
    EXPECT_TRUE(repo.riveJsonCache().getValue(key).has_value());
}

TEST(ModuleCaches, FaceplateAndMeteringCachesAreFreshOnEveryCall)
{
    const libmorvi::ModuleCacheRepository repo;
    const libmorvi::ModelDescription key("MORVI", "EQ", "1.0");
    // The caller has to hold on to the returned cache; what is stored in it is not found through a
    // second call on the repository.
    auto first = repo.facePlateCache();
    first->storeValue(key, {QByteArray("png"), QImage(1, 1, QImage::Format_ARGB32)});
    EXPECT_TRUE(first->getValue(key).has_value());
    EXPECT_FALSE(repo.facePlateCache()->getValue(key).has_value());

    auto metering = repo.meteringRiveCache();
    EXPECT_FALSE(metering->getValue().has_value());
    const auto fileA = std::shared_ptr<const morvi::riv::File>(nullptr);
    metering->setValue(fileA);
    EXPECT_TRUE(metering->getValue().has_value());
    EXPECT_FALSE(repo.meteringRiveCache()->getValue().has_value());
}

// Module repositories of one rive manager share one cache: a model's files are
// fetched and held once; another owner, or a cache nobody holds any more, starts empty.
TEST(ModuleCaches, ASharedCacheServesEveryModuleOfItsOwner)
{
    // The owners serve as addresses alone, so two plain ints are enough to stand for two managers.
    int ownerA = 0;
    int ownerB = 0;
    const libmorvi::ModelDescription key("MORVI", "EQ", "1.0");
    auto first = libmorvi::ModuleCacheRepository::sharedFor(&ownerA);
    auto second = libmorvi::ModuleCacheRepository::sharedFor(&ownerA);
    ASSERT_EQ(first, second);
    EXPECT_NE(libmorvi::ModuleCacheRepository::sharedFor(&ownerB), first);

    first->facePlateCache()->storeValue(key, {QByteArray("png"), QImage(2, 1, QImage::Format_ARGB32)});
    const auto face = second->facePlateCache()->getValue(key);
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->image.width(), 2);
    first->facePlatePngCache().storeValue(key, QByteArray("png"));
    EXPECT_EQ(second->facePlatePngCache().getValue(key), QByteArray("png"));

    // Both holders must let go first: while one of them remains, sharedFor() gives back the same
    // filled cache for this owner.
    first.reset();
    second.reset();
    EXPECT_FALSE(libmorvi::ModuleCacheRepository::sharedFor(&ownerA)->facePlateCache()->getValue(key).has_value());
}

TEST(ModuleCaches, SingleValueCacheKeepsTheFirst)
{
    libmorvi::SingleValueCache<int> cache;
    cache.setValue(1);
    cache.setValue(2);
    EXPECT_EQ(cache.getValue(), 1);
}

}  // namespace

// Opening, recovery, writing, keys, compaction and closing of boxes.
#include "box_test_util.h"

#include "box/box_error.h"
#include "box/frame.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace morvi::box;
using boxtest::readFile;
using boxtest::TestStore;
using boxtest::writeFile;

namespace {

// Each test has its own temporary directory. Opening a second TestStore on it stands for a later
// start of the program, which sees just what reached the files.
class BoxStoreTest : public ::testing::Test {
protected:
    QString file(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QString dir() const { return m_dir.path(); }

    // Writes the frames of texts under keys 0.. and returns the frame offsets
    // plus the end offset.
    std::vector<qsizetype> writeTexts(const QString &box, const QStringList &texts)
    {
        TestStore s(dir());
        auto b = s.store.openBox(box);
        // One entry more than there are texts, so frame i spans offsets[i] to offsets[i + 1].
        std::vector<qsizetype> offsets{0};
        for (const QString &t : texts) {
            b->add(Value(t));
            offsets.push_back(QFileInfo(b->path()).size());
        }
        b->close();
        return offsets;
    }

    QTemporaryDir m_dir;
};

QByteArray frameOf(const Key &key, const Value &v)
{
    TypeRegistry reg;
    QByteArray out;
    appendFrame(out, reg, key, &v);
    return out;
}

// A frame with the given body (key and value bytes) and a correct checksum.
QByteArray soundFrame(const QByteArray &body)
{
    QByteArray f;
    // The length counts its own 4 bytes and the 4 of the checksum, so an empty body gives 8.
    const auto len = std::uint32_t(body.size() + 8);
    for (int i = 0; i < 4; ++i)
        f.append(char((len >> (8 * i)) & 0xFF));
    f.append(body);
    const std::uint32_t crc = crc32Of(f.constData(), std::size_t(f.size()));
    for (int i = 0; i < 4; ++i)
        f.append(char((crc >> (8 * i)) & 0xFF));
    return f;
}

}  // namespace

TEST_F(BoxStoreTest, EmptyFileOpensAsEmptyBox)
{
    ASSERT_TRUE(writeFile(file("empty.hive"), {}));
    TestStore s(dir());
    auto b = s.store.openBox("empty");
    EXPECT_TRUE(b->isEmpty());
    EXPECT_TRUE(s.lines.isEmpty());
    EXPECT_EQ(b->add(Value("x")), 0u);
}

TEST_F(BoxStoreTest, MissingDirectoryIsCreatedAndTrailingSlashDropped)
{
    TestStore s(dir() + "/a/b/");
    EXPECT_EQ(s.store.directory(), dir() + "/a/b");
    auto b = s.store.openBox("x");
    EXPECT_EQ(b->path(), dir() + "/a/b/x.hive");
    EXPECT_TRUE(QFileInfo::exists(b->path()));
}

TEST_F(BoxStoreTest, TornLastFrameIsCutBack)
{
    const auto offsets = writeTexts("torn", {"first", "second value", "third and last"});
    const QByteArray whole = readFile(file("torn.hive"));
    ASSERT_EQ(whole.size(), offsets.back());
    const qsizetype lastStart = offsets[2];
    const qsizetype lastLen = offsets[3] - offsets[2];
    // Bytes kept of the last frame, which is 32 long: 18 plus 14 for its text. 1 and 3 break the
    // length field, 4 keeps just that field, 5 adds the key type, 16 ends inside the text, 28
    // lacks the checksum and 31 its last byte.
    const std::vector<qsizetype> cuts = {1, 3, 4, 5, lastLen / 2, lastLen - 4, lastLen - 1};
    for (qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(writeFile(file("torn.hive"), whole.left(lastStart + cut)));
        TestStore s(dir());
        auto b = s.store.openBox("torn");
        EXPECT_EQ(b->values(), (std::vector<Value>{Value("first"), Value("second value")}));
        EXPECT_EQ(s.lines, QStringList{"Recovering corrupted box."});
        EXPECT_EQ(QFileInfo(file("torn.hive")).size(), lastStart);
        // New frames follow the last whole one.
        EXPECT_EQ(b->add(Value("again")), 2u);
        // The lock would keep the next store out if the box stayed open.
        b->close();
        TestStore again(dir());
        EXPECT_EQ(again.store.openBox("torn")->get(2), Value("again"));
        EXPECT_TRUE(again.lines.isEmpty());
    }
}

TEST_F(BoxStoreTest, FlippedByteDropsThatFrameAndAllAfter)
{
    const QStringList texts = {"zero", "one", "two", "three"};
    const auto offsets = writeTexts("flip", texts);
    const QByteArray whole = readFile(file("flip.hive"));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        QByteArray damaged = whole;
        // The last byte of the text value, before the checksum.
        const qsizetype at = offsets[k + 1] - 5;
        // The text stays as long as it was, so the length field is still right and the checksum
        // has to catch the change. For k = 0 the frame of "zero" is 22 bytes and the flip hits
        // byte 17, its final o.
        damaged[at] = char(damaged[at] ^ 0x01);
        ASSERT_TRUE(writeFile(file("flip.hive"), damaged));
        TestStore s(dir());
        auto b = s.store.openBox("flip");
        std::vector<Value> expected;
        // Frames after k are intact but lie behind the first bad one, where reading stops. For k =
        // 0 nothing is left and the file shrinks to 0 bytes.
        for (int i = 0; i < k; ++i)
            expected.push_back(Value(texts[i]));
        EXPECT_EQ(b->values(), expected);
        EXPECT_EQ(s.lines, QStringList{"Recovering corrupted box."});
        EXPECT_EQ(QFileInfo(file("flip.hive")).size(), offsets[k]);
        b->close();
    }
}

TEST_F(BoxStoreTest, AutomaticKeysStartAtZeroAgainAfterClear)
{
    TestStore s(dir());
    auto b = s.store.openBox("keys");
    EXPECT_EQ(b->add(Value("a")), 0u);
    EXPECT_EQ(b->add(Value("b")), 1u);
    EXPECT_EQ(b->add(Value("c")), 2u);
    b->clear();
    EXPECT_EQ(QFileInfo(b->path()).size(), 0);
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ(b->add(Value("d")), 0u);
    // An explicit integer key moves the automatic counter past itself, so the next add gets 11.
    // The text key after it has no effect on the counter.
    b->put(10, Value("e"));
    b->put("text", Value("f"));
    EXPECT_EQ(b->add(Value("g")), 11u);
    b->close();

    TestStore again(dir());
    auto r = again.store.openBox("keys");
    // The counter is worked out again from the file: its highest integer key is 11.
    EXPECT_EQ(r->add(Value("h")), 12u);
    EXPECT_EQ(r->keys(), (std::vector<Key>{0, 10, 11, 12, "text"}));
}

TEST_F(BoxStoreTest, CompactionThresholds)
{
    struct Case {
        int live;
        int overwrites;
        bool compacts;
    };
    // An overwrite leaves the old frame dead in the file. With 100 live entries 60 dead frames are
    // kept and the 61st sets off a compaction; with 1000 live entries even 100 are kept, so the
    // number of live entries counts too.
    const std::vector<Case> cases = {{100, 60, false}, {100, 61, true}, {1000, 100, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.live << " live, " << c.overwrites << " overwrites");
        const QString name = QStringLiteral("compact%1x%2").arg(c.live).arg(c.overwrites);
        TestStore s(dir());
        auto b = s.store.openBox(name);
        Entries entries;
        // Four digits make each frame 23 bytes, for the v values and the w values alike. A
        // compacted file therefore has exactly its first size: 100 entries take 2300 bytes, and 60
        // overwrites without compaction make 3680.
        for (int i = 0; i < c.live; ++i)
            entries.emplace_back(Key(i), Value(QStringLiteral("v%1").arg(i, 4, 10, QChar('0'))));
        b->putAll(entries);
        const qsizetype oneFramePerEntry = QFileInfo(b->path()).size();
        for (int i = 0; i < c.overwrites; ++i) {
            // Counted before the put, so i = 60 still sees 60 dead frames and the compaction falls
            // inside that last put.
            EXPECT_EQ(b->deletedEntries(), std::size_t(i));
            b->put(i, Value(QStringLiteral("w%1").arg(i, 4, 10, QChar('0'))));
        }
        const qsizetype size = QFileInfo(b->path()).size();
        if (c.compacts) {
            EXPECT_EQ(b->deletedEntries(), 0u);
            EXPECT_EQ(size, oneFramePerEntry);
        } else {
            EXPECT_EQ(b->deletedEntries(), std::size_t(c.overwrites));
            EXPECT_GT(size, oneFramePerEntry);
        }
        EXPECT_FALSE(QFileInfo::exists(file(name + ".hivec")));
        // Writes after a compaction land behind the copied frames.
        b->put("after", Value(true));
        const std::vector<Value> before = b->values();
        b->close();
        TestStore again(dir());
        auto r = again.store.openBox(name);
        EXPECT_EQ(r->values(), before);
        EXPECT_EQ(r->get(0), Value(QStringLiteral("w0000")));
        EXPECT_EQ(r->get(c.live - 1), Value(QStringLiteral("v%1").arg(c.live - 1, 4, 10, QChar('0'))));
        EXPECT_TRUE(again.lines.isEmpty());
    }
}

TEST_F(BoxStoreTest, DeletionsCountAndCompactAway)
{
    TestStore s(dir());
    auto b = s.store.openBox("del");
    for (int i = 0; i < 70; ++i)
        b->add(Value(i));
    b->remove(3);
    b->remove(3);  // not there any more: nothing written
    EXPECT_EQ(b->deletedEntries(), 1u);
    EXPECT_FALSE(b->containsKey(3));
    std::vector<Key> many;
    for (int i = 10; i < 70; ++i)
        many.push_back(i);
    b->removeAll(many);  // 61 deleted, 9 live: compacts
    EXPECT_EQ(b->deletedEntries(), 0u);
    EXPECT_EQ(b->length(), 9u);
    b->close();
    TestStore again(dir());
    auto r = again.store.openBox("del");
    EXPECT_EQ(r->keys(), (std::vector<Key>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
    // Counted anew from the file, so the compaction has left nothing there that would count as
    // deleted.
    EXPECT_EQ(r->deletedEntries(), 0u);
}

TEST_F(BoxStoreTest, NamesAreCaseFolded)
{
    TestStore s(dir());
    auto a = s.store.openBox("hostBox");
    auto b = s.store.openBox("HostBox");
    // Both spellings lead to one box object, so closing it through a also ends it for b.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->name(), QStringLiteral("hostbox"));
    a->add(Value("10.0.0.1"));
    EXPECT_EQ(s.store.box("HOSTBOX")->get(0), Value("10.0.0.1"));
    const QStringList files = QDir(dir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"hostbox.hive", "hostbox.lock"}));
    a->close();
    EXPECT_FALSE(s.store.isBoxOpen("hostBox"));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{"hostbox.hive"});
    EXPECT_THROW(a->add(Value(1)), BoxError);
}

TEST_F(BoxStoreTest, IntegerBeyond2To53ReadsBackRounded)
{
    const std::int64_t twoTo53 = std::int64_t(1) << 53;
    {
        // The box is not closed by hand: the store does it at the end of the block. The lookup
        // below then gets its value from the file and not from what was put in memory.
        TestStore s(dir());
        s.store.openBox("big")->put("n", Value(twoTo53 + 1));
    }
    TestStore s(dir());
    EXPECT_EQ(s.store.openBox("big")->get("n"), Value(twoTo53));
}

TEST_F(BoxStoreTest, ValuesRoundTripInKeyOrder)
{
    // Given out of key order, so the order checked below comes from the box. The byte array is
    // made with its size because its first byte is zero and would end the literal. Key 0 holds a
    // null, which still counts as an entry.
    const Entries entries = {
        {"b", Value(QStringList{"x", "y"})},
        {7, Value(ValueMap{{Value(1), Value("one")}, {Value("two"), Value(2.5)}})},
        {"a", Value(ValueList{Value(), Value(std::vector<std::int64_t>{1, 2}), Value(false)})},
        {2, Value(QByteArray("\x00\x01", 2))},
        {"c", Value(DateTime{1700000000123, true})},
        {0, Value()},
    };
    {
        TestStore s(dir());
        s.store.openBox("mixed")->putAll(entries);
    }
    TestStore s(dir());
    auto b = s.store.openBox("mixed");
    const Entries back = b->toMap();
    ASSERT_EQ(back.size(), entries.size());
    EXPECT_EQ(b->keys(), (std::vector<Key>{0, 2, 7, "a", "b", "c"}));
    for (const auto &[k, v] : entries)
        EXPECT_EQ(b->get(k), v) << k.toDisplay().toStdString();
    // A missing key reads as null unless a default is given, so get alone can't tell it from the
    // null stored under key 0.
    EXPECT_EQ(b->get("missing"), Value());
    EXPECT_EQ(b->get("missing", Value(5)), Value(5));
}

TEST_F(BoxStoreTest, LongKeyIsRefusedAndNothingChanges)
{
    TestStore s(dir());
    auto b = s.store.openBox("long");
    b->put("k", Value(1));
    const QByteArray before = readFile(b->path());
    // The first entry would be fine alone, but the batch goes in whole or not at all: neither its
    // frame nor its key may stay.
    EXPECT_THROW(b->putAll({{"ok", Value(2)}, {QString(300, 'x'), Value(3)}}), BoxError);
    EXPECT_EQ(readFile(b->path()), before);
    EXPECT_EQ(b->keys(), std::vector<Key>{"k"});
    b->put("k2", Value(4));
    b->close();
    TestStore again(dir());
    EXPECT_EQ(again.store.openBox("long")->length(), 2u);
}

TEST_F(BoxStoreTest, SoundFramesThatLieFailTheOpeningCleanly)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString error;
    };
    const QString notEnough = QStringLiteral("Not enough bytes available.");
    // These bodies pass length and checksum, so there is no torn tail to cut: the fault shows when
    // key or value is read. Five zero bytes in front are integer key 0. The text claims 0x3e8 =
    // 1000 bytes and has 3. List counts must be held against the bytes left, as 0xffffffff
    // elements would ask for gigabytes. Type byte 0x25 is the 37 in the message.
    const std::vector<Case> cases = {
        {"text count beyond frame",
         QByteArray::fromHex("0000000000"
                             "04"
                             "e8030000"
                             "616263"),
         notEnough},
        {"huge list count",
         QByteArray::fromHex("0000000000"
                             "06"
                             "ffffffff"
                             "0000"),
         notEnough},
        {"huge text list count",
         QByteArray::fromHex("0000000000"
                             "09"
                             "ffffff7f"),
         notEnough},
        {"huge map count",
         QByteArray::fromHex("0000000000"
                             "0b"
                             "ffffffff"
                             "0000"),
         notEnough},
        {"text key longer than frame",
         QByteArray::fromHex("01"
                             "32"
                             "616263"),
         notEnough},
        {"integer key cut",
         QByteArray::fromHex("00"
                             "0102"),
         notEnough},
        {"no key type", QByteArray(), notEnough},
        {"double cut",
         QByteArray::fromHex("0000000000"
                             "02"
                             "0000"),
         notEnough},
        {"key type 2",
         QByteArray::fromHex("02"
                             "00000000"
                             "00"),
         QStringLiteral("Unsupported key type. Frame might be corrupted.")},
        {"unregistered record",
         QByteArray::fromHex("0000000000"
                             "25"
                             "00"),
         QStringLiteral("Cannot read, unknown typeId: 37. Did you forget to register an "
                        "adapter?")},
        {"stored-object list",
         QByteArray::fromHex("0000000000"
                             "0c"
                             "00000000"),
         QStringLiteral("Cannot read, unknown typeId: 12. Did you forget to register an "
                        "adapter?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The good frame in front shows that a failed opening is all or nothing: its value doesn't
        // make the box open, and the file is kept byte for byte.
        const QByteArray bytes = frameOf(0, Value("good")) + soundFrame(c.body);
        ASSERT_TRUE(writeFile(file("liar.hive"), bytes));
        TestStore s(dir());
        try {
            s.store.openBox("liar");
            ADD_FAILURE() << "opened";
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_FALSE(s.store.isBoxOpen("liar"));
        EXPECT_EQ(readFile(file("liar.hive")), bytes);
        EXPECT_FALSE(QFileInfo::exists(file("liar.lock")));
    }
}

TEST_F(BoxStoreTest, LockKeepsASecondOpenerOut)
{
    TestStore first(dir());
    auto b = first.store.openBox("locked");
    // Both stores live in one process, so the lock has to work between stores and not just between
    // processes.
    TestStore second(dir());
    try {
        second.store.openBox("Locked");
        ADD_FAILURE() << "opened twice";
    } catch (const BoxError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Box locked is open in another process."));
    }
    EXPECT_TRUE(QFileInfo::exists(file("locked.lock")));
    b->close();
    EXPECT_NO_THROW(second.store.openBox("locked"));
}

TEST_F(BoxStoreTest, CompactedFileIsRestoredOrDropped)
{
    const QByteArray frames = frameOf(0, Value("kept"));
    // Only the compaction's file: it becomes the box.
    ASSERT_TRUE(writeFile(file("c.hivec"), frames));
    {
        TestStore s(dir());
        EXPECT_EQ(s.store.openBox("c")->values(), std::vector<Value>{Value("kept")});
        EXPECT_EQ(s.lines, QStringList{"Restoring compacted file."});
    }
    EXPECT_FALSE(QFileInfo::exists(file("c.hivec")));
    // Both files: the compaction never finished, its file is dropped.
    ASSERT_TRUE(writeFile(file("c.hivec"), frameOf(0, Value("half done"))));
    // The c.hive restored above is still there with "kept", while c.hivec says "half done", so the
    // value shows which file was read. Dropping the leftover prints nothing.
    TestStore s(dir());
    EXPECT_EQ(s.store.openBox("c")->values(), std::vector<Value>{Value("kept")});
    EXPECT_TRUE(s.lines.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file("c.hivec")));
}

TEST_F(BoxStoreTest, FailedWriteLeavesFileAndIndexAsTheyWere)
{
    TestStore s(dir());
    auto b = s.store.openBox("full");
    b->put(0, Value("old"));
    const QByteArray before = readFile(b->path());

    // A file-size limit makes the append fail part-way.
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The file has 21 bytes, so the limit is 121. The new frame for key 0 ends at 89 and fits; the
    // 5018 bytes for key 1 do not. A whole frame and part of another may thus reach the file and
    // have to be taken back.
    small.rlim_cur = rlim_t(before.size() + 100);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        b->putAll({{0, Value(QString(50, 'n'))}, {1, Value(QString(5000, 'x'))}});
    } catch (const BoxError &) {
        threw = true;
    }
    // Put back before the checks, since the later add and other tests in this process need to
    // write freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(threw);
    EXPECT_EQ(readFile(b->path()), before);
    EXPECT_EQ(b->keys(), std::vector<Key>{0});
    // Key 0 must still lead to the old frame although a new one was on its way, key 1 must not
    // count as used, and no dead frame may be counted.
    EXPECT_EQ(b->get(0), Value("old"));
    EXPECT_EQ(b->deletedEntries(), 0u);
    EXPECT_EQ(b->add(Value("next")), 1u);
    b->flush();
    b->close();
    TestStore again(dir());
    EXPECT_EQ(again.store.openBox("full")->values(), (std::vector<Value>{Value("old"), Value("next")}));
}

TEST_F(BoxStoreTest, ClosedStoreReleasesEveryBox)
{
    {
        TestStore s(dir());
        s.store.openBox("one");
        s.store.openBox("two");
    }
    // No lock files are left, so destroying the store has closed both boxes.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files, QDir::Name), (QStringList{"one.hive", "two.hive"}));
}

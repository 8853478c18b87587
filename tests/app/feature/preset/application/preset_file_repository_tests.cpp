/*
 * Exercises the storage of presets as JSON files, and the list state built on it, against real
 * folders in a temporary directory. A test puts files in place through the repository or behind
 * its back, runs a repository task to its end with runTask, then compares the listed presets, the
 * raw bytes on disk, the captured log and the read counters. Calling initialize makes the folder,
 * reads it and leaves it watched, while readModulePresets alone reads what is there. Watch events,
 * stream broadcasts and bloc states arrive later than the call that causes them, so those checks
 * poll with waitUntil or settle.
 */
#include "core/log/log_capture.h"
#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/application/preset_file_repository.h"
#include "preset_fixtures.h"
#include "support/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>

using namespace preset_fixtures;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Every entry below the root with its bytes ("<dir>" for folders).
QMap<QString, QByteArray> folderContent(const QString &root)
{
    // The iterator gives entries in no set order. The map is keyed by relative path, so two
    // snapshots compare equal exactly when they hold the same paths with the same content.
    QMap<QString, QByteArray> out;
    // Hidden and System take in dot files and dangling links, so a temporary file left behind by a
    // write would show up as a difference between two snapshots.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : readBytes(path));
    }
    return out;
}

// Sorted, so a test can compare the result without relying on the order in which the repository
// lists its presets. The sort goes by character code, which puts capitals before small letters:
// "Warm Vocal" comes before "vocals".
QStringList names(const QList<ModulePresetPtr> &presets)
{
    QStringList out;
    for (const auto &p : presets)
        out << p->fileName;
    out.sort();
    return out;
}

// Root opens every folder: without these two capabilities the calling
// thread is refused a folder of mode 000 like any other user.
class WithoutFolderOverride {
public:
    // Saves the thread's capability sets, then clears two bits in the effective set alone. The
    // permitted set keeps them, and that is what allows the destructor to raise them again. For a
    // user who holds neither capability nothing changes.
    WithoutFolderOverride()
    {
        // Pid 0 means the calling thread. Other running threads keep their rights, so the object
        // has to be destroyed on the thread that made it.
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capget, &head, m_saved);
        // Version 3 of the interface passes 64 capability bits as two 32-bit halves, so the kernel
        // reads and writes two elements. A single struct here would be overrun.
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        // Both capabilities have numbers below 32 and so lie in the first half. CAP_DAC_OVERRIDE
        // is 1 and CAP_DAC_READ_SEARCH is 2, so the mask cleared is 2 + 4 = 6.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &head, reduced);
    }
    ~WithoutFolderOverride()
    {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &head, m_saved);
    }

private:
    __user_cap_data_struct m_saved[2]{};
};

// Takes the path as raw bytes, because a name that is not UTF-8 would not survive the trip through
// QString. access follows links, so a dangling link counts as absent.
bool existsOnDisk(const QByteArray &path)
{
    return ::access(path.constData(), F_OK) == 0;
}

// Gives each test its own temporary root, removed with the fixture. The preset folder is a
// subfolder that SetUp does not create: tests that put files there first make it themselves, and
// the root leaves room beside it for files the repository must not touch.
class PresetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_dir = m_root.path() + QStringLiteral("/support");
    }
    QString path(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    // The repository gets a function that returns the folder, not the folder itself. The path is
    // captured by value, so it does not depend on the fixture's member. Nothing has been read yet
    // when this returns.
    std::unique_ptr<PresetFileRepository> makeRepository() const
    {
        return std::make_unique<PresetFileRepository>([d = m_dir] { return d; });
    }

    QTemporaryDir m_root;
    QString m_dir;
};

// Pins the exact file format: the order of the keys, the compact form on one line, and the name
// stored as a JSON string inside a JSON string. Reading and saving again must give the same bytes.
TEST_F(PresetFiles, SavedFileHoldsTheNameEncodedTwiceAndReadsBackByteForByte)
{
    auto repo = makeRepository();
    runTask(repo->initialize());
    EXPECT_TRUE(QFileInfo(m_dir).isDir()) << "the folder is made when it is missing";
    EXPECT_TRUE(repo->modulePresets().isEmpty());

    runTask(repo->saveModulePreset(preset(QStringLiteral("Warm Vocal"), guidA(), 2, 3)));
    const QByteArray bytes = readBytes(path(QStringLiteral("Warm Vocal.json")));
    // The value of fileName is itself JSON text. Warm Vocal is first encoded to "Warm Vocal" with
    // its quotes, and those quotes are then escaped by the outer encoding.
    EXPECT_TRUE(bytes.startsWith(R"({"fileName":"\"Warm Vocal\"","controlData":[{)")) << bytes.left(60).toStdString();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains(R"(,"moduleDescription":{"manufacturer":"Maker","name":"Channel","version":"1.0"},"guid":{)"));

    ASSERT_EQ(repo->modulePresets().size(), 1);
    const ModulePresetPtr read = repo->modulePresets().first();
    EXPECT_EQ(read->fileName, QStringLiteral("Warm Vocal"));
    EXPECT_EQ(read->guid, guidA());
    // The third argument given to preset above was 2, and it sets the number of control data
    // entries.
    EXPECT_EQ(read->controlData.size(), 2);
    EXPECT_EQ(QFileInfo(read->filePath).fileName(), QStringLiteral("Warm Vocal.json"));
    EXPECT_EQ(read->toFileBytes(), bytes);

    // Saving the read preset again writes the same bytes.
    runTask(repo->saveModulePreset(*read));
    EXPECT_EQ(readBytes(path(QStringLiteral("Warm Vocal.json"))), bytes);
}

TEST_F(PresetFiles, NamesWithQuotesAndNonAsciiSurviveTheDoubleEncoding)
{
    auto repo = makeRepository();
    runTask(repo->initialize());
    const QString name = QStringLiteral("Über \"Lead\" \\ take");
    runTask(repo->saveModulePreset(preset(name)));
    ASSERT_EQ(repo->modulePresets().size(), 1);
    EXPECT_EQ(repo->modulePresets().first()->fileName, name);
}

TEST_F(PresetFiles, BadFilesAreSkippedWithOneWarningEachAndLeftUntouched)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QByteArray good = preset(QStringLiteral("Good")).toFileBytes();
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Good.json")), good));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Other.json")), preset(QStringLiteral("Other"), guidB()).toFileBytes()));
    // Not preset files at all: no candidate, no warning.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("X.JSON")), good));
    // A folder whose name ends in .json must be passed over by its kind, just as X.JSON is passed
    // over because the suffix is compared with case.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("d.json"))));

    // The variants below each break one thing in a copy of the good file, so a file is refused for
    // that one reason. This one has its name encoded once: the inner text is then the bare word
    // Good, which is no JSON.
    QByteArray once = good;
    once.replace(R"("fileName":"\"Good\"")", R"("fileName":"Good")");
    QByteArray badUtf8 = good;
    // The bytes FF and FE occur nowhere in valid UTF-8. The second escape ends before the k, which
    // is no hex digit.
    badUtf8.replace("Maker", "Ma\xff\xfeker");
    QByteArray nan = good;
    // replace does nothing when its text is not found. Without this check a change in the
    // fixture's values would leave nan, inf and huge as good files, and the test would fail far
    // from the cause.
    ASSERT_TRUE(nan.contains(R"("value":0.5)"));
    nan.replace(R"("value":0.5)", R"("value":"nan")");
    QByteArray inf = good;
    inf.replace(R"("value":0.5)", R"("value":"inf")");
    QByteArray huge = good;
    // This is well-formed JSON, but the largest double is about 1.8e308, so the number has no
    // finite value.
    huge.replace(R"("value":0.5)", R"("value":1e400)");
    QByteArray noGuid = good;
    // guid is the last key, so cutting in front of it and closing the object again leaves valid
    // JSON that lacks just that key.
    noGuid.truncate(noGuid.indexOf(R"(,"guid")"));
    noGuid += '}';
    QByteArray wrongType = good;
    // Wraps the array in an object. The two replacements belong together: the second adds the
    // brace that closes the first, so the text stays valid JSON with the wrong type under
    // controlData.
    wrongType.replace(R"("controlData":[)", R"("controlData":{"x":[)").replace(R"(],"moduleDescription")", R"(]},"moduleDescription")");
    const struct {
        const char *file;
        QByteArray bytes;
    } bad[] = {
        {"once.json", once},
        {"nojson.json", "this is no JSON"},
        {"utf8.json", badUtf8},
        {"truncated.json", good.left(good.size() / 2)},
        {"nan.json", nan},
        {"inf.json", inf},
        {"huge.json", huge},
        {"noguid.json", noGuid},
        {"wrongtype.json", wrongType},
        {"array.json", "[1,2]"},
        {"empty.json", ""},
    };
    for (const auto &b : bad)
        ASSERT_TRUE(writeBytes(path(QString::fromLatin1(b.file)), b.bytes)) << b.file;
    const auto before = folderContent(m_root.path());

    LogCapture log;
    auto repo = makeRepository();
    runTask(repo->initialize());
    EXPECT_EQ(names(repo->modulePresets()), (QStringList{QStringLiteral("Good"), QStringLiteral("Other")}));
    const QStringList warnings = log.messages(LogLevel::warning);
    for (const auto &b : bad) {
        SCOPED_TRACE(b.file);
        // The slash before and the colon after the name make the whole file name match, not the
        // tail of a longer one.
        EXPECT_EQ(warnings.filter(QLatin1Char('/') + QString::fromLatin1(b.file) + QLatin1Char(':')).size(), 1)
            << warnings.join('\n').toStdString();
    }
    // With one warning found for each of the 11 bad files, a total of 11 leaves none for X.JSON or
    // the folder d.json.
    EXPECT_EQ(warnings.size(), static_cast<qsizetype>(std::size(bad)));
    EXPECT_EQ(folderContent(m_root.path()), before) << "a read changes nothing on disk";
}

// Two kinds of change have to be noticed without a call to the repository: new content in a known
// file, and a new file in the folder.
TEST_F(PresetFiles, FileOverwrittenInPlaceIsReadAgain)
{
    auto repo = makeRepository();
    runTask(repo->initialize());
    runTask(repo->saveModulePreset(preset(QStringLiteral("First"))));
    ASSERT_EQ(names(repo->modulePresets()), QStringList{QStringLiteral("First")});
    // Let the watch events of our own write pass before the other program writes.
    testing_support::spin(std::chrono::milliseconds(50));

    // Another program rewrites the same file (same inode): only a watch on
    // the file itself sees that.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("First.json")), preset(QStringLiteral("Renamed inside")).toFileBytes()));
    // The list shows the name stored inside the file, so the new content is visible although the
    // file is still called First.json.
    EXPECT_TRUE(waitUntil([&] { return names(repo->modulePresets()) == QStringList{QStringLiteral("Renamed inside")}; }));

    // A file dropped in by someone else shows up too.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("New.json")), preset(QStringLiteral("New")).toFileBytes()));
    EXPECT_TRUE(waitUntil([&] { return repo->modulePresets().size() == 2; }));
}

// An unchanged file is not read again, and one that could not be read is
// told of once, not at every read of the folder.
TEST_F(PresetFiles, UnchangedFilesAreNotDecodedAgain)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    for (const char *n : {"One", "Two", "Three"})
        ASSERT_TRUE(writeBytes(path(QString::fromLatin1(n) + QStringLiteral(".json")), preset(QString::fromLatin1(n)).toFileBytes()));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("bad.json")), "no JSON"));
    // No settling time: every file counts as old enough to be trusted.
    PresetFileRepository repo([d = m_dir] { return d; }, std::chrono::milliseconds(0));
    runTask(repo.readModulePresets());
    ASSERT_EQ(repo.modulePresets().size(), 3);
    // Three good files and the bad one: a failed decode counts too.
    EXPECT_EQ(repo.decodeCount(), 4);
    const auto first = repo.modulePresets();

    LogCapture log;
    runTask(repo.readModulePresets());
    EXPECT_EQ(repo.decodeCount(), 4) << "nothing is decoded again, the bad file neither";
    EXPECT_TRUE(log.messages(LogLevel::warning).isEmpty()) << "the bad file was told of once";
    // The lists compare shared pointers, so equality means the very same objects and not just
    // equal content.
    EXPECT_EQ(repo.modulePresets(), first) << "the same preset objects";

    // Another size is another file; a removed file leaves the list.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Two.json")), preset(QStringLiteral("Two changed")).toFileBytes()));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Three.json"))));
    runTask(repo.readModulePresets());
    EXPECT_EQ(names(repo.modulePresets()), (QStringList{QStringLiteral("One"), QStringLiteral("Two changed")}));
    // 4 + 1: Two.json was decoded again, One.json was taken from the earlier read, and the removed
    // Three.json needs no decoding.
    EXPECT_EQ(repo.decodeCount(), 5);
    // The bad file changed: read, and told of, again.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("bad.json")), "still no JSON"));
    runTask(repo.readModulePresets());
    EXPECT_EQ(repo.decodeCount(), 6);
    // The capture began after the first read, so this one warning belongs to the changed content
    // of bad.json, which grew from 7 to 13 bytes.
    EXPECT_EQ(log.messages(LogLevel::warning).size(), 1);
    EXPECT_EQ(names(repo.modulePresets()), (QStringList{QStringLiteral("One"), QStringLiteral("Two changed")}));
}

// File times are coarse: a rewrite of the same size right after a read can
// carry the same times. A file changed that recently is never trusted.
TEST_F(PresetFiles, AFileRewrittenJustAfterItsReadIsReadAgain)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QByteArray a = preset(QStringLiteral("Aaaa")).toFileBytes();
    const QByteArray b = preset(QStringLiteral("Bbbb")).toFileBytes();
    // With equal sizes the rewrite cannot be told by its size, so a repository that relied on size
    // and times could go on showing Aaaa.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_TRUE(writeBytes(path(QStringLiteral("p.json")), a));
    auto repo = makeRepository();  // the normal settling time, no watch
    runTask(repo->readModulePresets());
    ASSERT_EQ(names(repo->modulePresets()), QStringList{QStringLiteral("Aaaa")});
    ASSERT_TRUE(writeBytes(path(QStringLiteral("p.json")), b));
    runTask(repo->readModulePresets());
    EXPECT_EQ(names(repo->modulePresets()), QStringList{QStringLiteral("Bbbb")});
}

// Two files hold the same preset name, so a delete that went by the name would hit the wrong one.
// The file path noted when the preset was read has to decide.
TEST_F(PresetFiles, DeleteRemovesTheFileThePresetWasReadFrom)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QByteArray warm = preset(QStringLiteral("Warm Vocal")).toFileBytes();
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Warm Vocal.json")), warm));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("copy.json")), warm));
    auto repo = makeRepository();
    runTask(repo->initialize());
    ASSERT_EQ(repo->modulePresets().size(), 2);
    ModulePresetPtr copy;
    for (const auto &p : repo->modulePresets())
        if (p->filePath.endsWith(QStringLiteral("/copy.json")))
            copy = p;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fileName, QStringLiteral("Warm Vocal")) << "listed under the name stored inside";

    runTask(repo->deleteModulePreset(copy));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("copy.json"))));
    EXPECT_EQ(readBytes(path(QStringLiteral("Warm Vocal.json"))), warm);
    // Checked without waiting: the task of a delete ends after the folder has been read again.
    ASSERT_EQ(repo->modulePresets().size(), 1);
    EXPECT_TRUE(repo->modulePresets().first()->filePath.endsWith(QStringLiteral("/Warm Vocal.json")));

    // The same preset again: its file is gone, nothing happens.
    const int reads = repo->readCount();
    runTask(repo->deleteModulePreset(copy));
    // An unchanged counter shows that a delete which finds no file does not start a new read
    // either.
    EXPECT_EQ(repo->readCount(), reads);
}

// Three kinds of name are refused: one with a separator, one that climbs out of the folder, and
// one that is too long. The long one has 130 characters of two bytes each in UTF-8, 260 in all,
// while Linux allows 255 bytes. A limit counted in characters would let it through.
TEST_F(PresetFiles, NamesThatAreNoFileNameComponentWriteAndDeleteNothing)
{
    ASSERT_TRUE(QDir().mkpath(m_dir + QStringLiteral("/a")));
    // Files the refused names would reach if they were paths.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("a/b.json")), preset(QStringLiteral("a/b")).toFileBytes()));
    // From the preset folder, ../x leads to this file in the root. It is the one a careless delete
    // would remove.
    ASSERT_TRUE(writeBytes(m_root.path() + QStringLiteral("/x.json"), preset(QStringLiteral("x")).toFileBytes()));
    auto repo = makeRepository();
    runTask(repo->initialize());
    const auto before = folderContent(m_root.path());
    const int reads = repo->readCount();

    // The last is 260 bytes of UTF-8: longer than a file name may be.
    for (const QString &name : {QStringLiteral("a/b"), QStringLiteral("../x"), QString(130, QChar(0xDC))}) {
        SCOPED_TRACE(name.toStdString());
        runTask(repo->saveModulePreset(preset(name)));
        runTask(repo->deleteModulePreset(std::make_shared<ModulePreset>(preset(name))));
        // A preset that claims a file outside the folder is not deleted either.
        auto outside = std::make_shared<ModulePreset>(preset(name));
        // Sets the path directly, so the delete cannot rely on the name check of a path it builds
        // itself. For ../x it names the existing file above.
        outside->filePath = m_dir + QLatin1Char('/') + name + QStringLiteral(".json");
        runTask(repo->deleteModulePreset(outside));
    }
    // The snapshot starts at the temporary root, not at the preset folder, and so covers x.json
    // outside it as well.
    EXPECT_EQ(folderContent(m_root.path()), before);
    EXPECT_EQ(repo->readCount(), reads) << "no re-read follows a refused name";
}

// The name alone identifies a saved preset. The GUID plays no part, so the second save overwrites
// the first and model A is left without a preset.
TEST_F(PresetFiles, SavingAnExistingNameReplacesItWhateverItsModel)
{
    auto repo = makeRepository();
    runTask(repo->initialize());
    runTask(repo->saveModulePreset(preset(QStringLiteral("Shared"), guidA())));
    runTask(repo->saveModulePreset(preset(QStringLiteral("Shared"), guidB())));
    ASSERT_EQ(repo->modulePresets().size(), 1);
    EXPECT_EQ(repo->modulePresets().first()->guid, guidB());
}

TEST_F(PresetFiles, AFailedSaveThrowsLogsAndKeepsNothingHalfWritten)
{
    // The folder's parent is a plain file: nothing can be created there.
    ASSERT_TRUE(writeBytes(m_root.path() + QStringLiteral("/blocked"), "x"));
    // Creating a folder below a plain file fails for every user, root included, which a folder
    // without write permission would not ensure.
    PresetFileRepository repo([d = m_root.path() + QStringLiteral("/blocked/support")] { return d; });
    LogCapture log;
    EXPECT_THROW(runTask(repo.saveModulePreset(preset(QStringLiteral("Lost")))), std::runtime_error);
    ASSERT_EQ(log.messages(LogLevel::error).size(), 1);
    EXPECT_TRUE(log.messages(LogLevel::error).first().contains(QStringLiteral("Lost")));
    // The error record must be the last one logged, because back() is what gets inspected for the
    // cause.
    ASSERT_TRUE(log.records.back().error.has_value());
    EXPECT_FALSE(log.records.back().error->isEmpty()) << "the cause is logged";
}

// A preset without values is refused with a failure, whether its name is
// new or that of a good preset, which stays as it was.
TEST_F(PresetFiles, APresetWithoutValuesIsRefusedAndKeepsTheOneOfItsName)
{
    auto repo = makeRepository();
    runTask(repo->initialize());
    runTask(repo->saveModulePreset(preset(QStringLiteral("Warm"), guidA(), 2, 3)));
    const QByteArray good = readBytes(path(QStringLiteral("Warm.json")));
    ASSERT_FALSE(good.isEmpty());
    for (const QString name : {QStringLiteral("Warm"), QStringLiteral("New")}) {
        SCOPED_TRACE(name.toStdString());
        LogCapture log;
        // A count of 0 gives a preset with no control data. The refusal has to come before the
        // file is opened for writing, or the good Warm.json would be lost.
        EXPECT_THROW(runTask(repo->saveModulePreset(preset(name, guidA(), 0))), std::runtime_error);
        EXPECT_FALSE(log.messages(LogLevel::warning).isEmpty());
    }
    EXPECT_EQ(readBytes(path(QStringLiteral("Warm.json"))), good);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("New.json"))));
    ASSERT_EQ(repo->modulePresets().size(), 1);
    EXPECT_EQ(repo->modulePresets().first()->controlData.size(), 2);
}

TEST_F(PresetFiles, AnUnlistableFolderEndsTheReadWithoutBroadcast)
{
    auto repo = makeRepository();
    int broadcasts = 0;
    auto sub = repo->presetListStream().listen([&](const QList<ModulePresetPtr> &) { ++broadcasts; });
    runTask(repo->readModulePresets());  // the folder was never made
    // Broadcasts are delivered later, so a count taken right after the read would be 0 in either
    // case. The pause gives a wrong one time to arrive.
    testing_support::spin(std::chrono::milliseconds(10));
    EXPECT_EQ(broadcasts, 0);
    runTask(repo->initialize());
    // The same listener now gets its first list, an empty one: a folder that can be read is
    // broadcast even when it holds nothing.
    EXPECT_TRUE(waitUntil([&] { return broadcasts == 1; }));
}

// Runs the same sequence for three ways in which a folder cannot be listed: a good read, a failed
// one, then a good one again. The failure must leave the old list in place and add one warning,
// since an empty list would look as if the presets had been deleted.
TEST_F(PresetFiles, AFolderThatCannotBeListedKeepsThePreviousList)
{
    struct Case {
        const char *what;
        std::function<void(const QString &dir, QString &shown)> spoil;
        std::function<void(const QString &dir)> mend;
    };
    const QString elsewhere = m_root.path() + QStringLiteral("/elsewhere");
    // The first case changes the preset folder itself. The other two leave it alone and point the
    // repository elsewhere: the assignment to shown inside the argument both redirects it and
    // yields the path to create.
    const std::vector<Case> cases{
        {"unreadable", [](const QString &dir, QString &) { QFile::setPermissions(dir, {}); },
         [](const QString &dir) { QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }},
        {"a plain file", [&](const QString &, QString &shown) { writeBytes(shown = elsewhere, "x"); },
         [&](const QString &) { QFile::remove(elsewhere); }},
        {"a dangling link",
         [&](const QString &, QString &shown) { QFile::link(m_root.path() + QStringLiteral("/gone"), shown = elsewhere); },
         [&](const QString &) { QFile::remove(elsewhere); }},
    };
    ASSERT_TRUE(QDir().mkpath(m_dir));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Warm Vocal.json")), preset(QStringLiteral("Warm Vocal")).toFileBytes()));
    QString shown = m_dir;
    // Captured by reference, so a change of shown takes effect at the next read of the same
    // repository, which still holds its previous list.
    PresetFileRepository repo([&shown] { return shown; });
    QList<QStringList> broadcasts;
    auto sub = repo.presetListStream().listen([&](const QList<ModulePresetPtr> &list) { broadcasts << names(list); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        broadcasts.clear();
        shown = m_dir;
        runTask(repo.readModulePresets());
        ASSERT_TRUE(waitUntil([&] { return broadcasts.size() == 1; }));

        LogCapture log;
        c.spoil(m_dir, shown);
        {
            // Limited to the one read that must fail, so that the folder is mended and read again
            // with the former rights.
            WithoutFolderOverride asAnyUser;
            runTask(repo.readModulePresets());
        }
        EXPECT_EQ(names(repo.modulePresets()), QStringList{QStringLiteral("Warm Vocal")});
        EXPECT_EQ(log.messages(LogLevel::warning).size(), 1);
        c.mend(m_dir);
        shown = m_dir;
        runTask(repo.readModulePresets());
        // Broadcasts keep their order: had the failed read sent one, it would lie between.
        ASSERT_TRUE(waitUntil([&] { return broadcasts.size() >= 2; }));
        EXPECT_EQ(broadcasts, (QList<QStringList>{{QStringLiteral("Warm Vocal")}, {QStringLiteral("Warm Vocal")}}));
    }
}

// Linux file names are plain bytes. The name on disk is Latin-1, while the preset's name inside
// the file is proper UTF-8, and both reading and deleting have to reach the file by its real
// bytes.
TEST_F(PresetFiles, AFileWhoseNameOnDiskIsNotUtf8IsReadAndDeleted)
{
    ASSERT_TRUE(QDir().mkpath(m_dir));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("Warm Vocal.json")), preset(QStringLiteral("Warm Vocal")).toFileBytes()));
    // In UTF-8 the byte E9 would open a sequence of three bytes, but a dot follows, so the name is
    // invalid. The file is made with open because a QString path cannot carry that byte.
    const QByteArray latin1 = QFile::encodeName(m_dir) + "/Caf\xe9.json";
    const QByteArray bytes = preset(QStringLiteral("Café")).toFileBytes();
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    auto repo = makeRepository();
    runTask(repo->readModulePresets());
    ASSERT_EQ(names(repo->modulePresets()), (QStringList{QStringLiteral("Café"), QStringLiteral("Warm Vocal")}));

    ModulePresetPtr cafe;
    for (const auto &p : repo->modulePresets())
        if (p->fileName == QStringLiteral("Café"))
            cafe = p;
    runTask(repo->deleteModulePreset(cafe));
    EXPECT_FALSE(existsOnDisk(latin1));
    EXPECT_EQ(names(repo->modulePresets()), QStringList{QStringLiteral("Warm Vocal")});
}

// The list state holder over a real folder.
class PresetList : public PresetFiles {
protected:
    void SetUp() override
    {
        PresetFiles::SetUp();
        m_repo = makeRepository();
        runTask(m_repo->initialize());
        // The bloc is given the repository by reference, so the repository has to outlive it.
        m_bloc = std::make_unique<ModulePresetListBloc>(*m_repo);
    }
    void TearDown() override
    {
        // The order matters: the bloc is closed and destroyed first, while the repository it works
        // on still exists.
        m_bloc->close();
        m_bloc.reset();
        m_repo.reset();
    }
    // Events are handled after add or save has returned, so tests wait here for the state they
    // expect. It looks at the current state and can miss one that is replaced quickly; for those a
    // test listens to the bloc.
    bool settle(const std::function<bool(const ModulePresetListState &)> &pred)
    {
        return waitUntil([&] { return pred(m_bloc->state()); });
    }
    // An empty optional means that the model has no entry at all, which differs from an entry with
    // an empty name.
    std::optional<QString> selected(const GUID &g) const
    {
        const auto &m = m_bloc->state().selectedPresetFileNameByGuid;
        return m.contains(g.string()) ? std::optional<QString>(m.value(g.string())) : std::nullopt;
    }
    std::unique_ptr<PresetFileRepository> m_repo;
    std::unique_ptr<ModulePresetListBloc> m_bloc;
};

TEST_F(PresetList, SavingSelectsAtOnceAndKeepsTheSelectionAfterTheReRead)
{
    QList<ModulePresetListState> states;
    // Listening starts before the save, so the first state recorded is the one that the save
    // itself brings about.
    auto sub = m_bloc->listen([&](const ModulePresetListState &s) { states << s; });
    m_bloc->save(preset(QStringLiteral("Warm Vocal")));
    ASSERT_TRUE(settle([](const auto &s) { return s.modulePresets.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !states.isEmpty(); }));
    EXPECT_TRUE(states.first().modulePresets.isEmpty()) << "the selection comes before the write";
    EXPECT_EQ(states.first().selectedPresetFileNameByGuid.value(guidA().string()), QStringLiteral("Warm Vocal"));
    EXPECT_EQ(m_bloc->state().getSelectedPresetIndexForGuid(guidA()), 0);
    EXPECT_EQ(m_bloc->state().getSelectedPresetIndexForGuid(guidB()), std::nullopt);
}

// Both presets are of model A, and the map must end up empty: the selection of Lost is removed and
// that of Keep, whose file is gone too, does not come back.
TEST_F(PresetList, AFailedSaveTakesBackItsSelection)
{
    m_bloc->save(preset(QStringLiteral("Keep")));
    ASSERT_TRUE(settle([](const auto &s) { return s.modulePresets.size() == 1; }));
    // The folder turns into a file: the next save cannot be written.
    ASSERT_TRUE(QDir(m_dir).removeRecursively());
    ASSERT_TRUE(writeBytes(m_dir, "not a folder"));
    LogCapture log;
    const auto written = m_bloc->save(preset(QStringLiteral("Lost")));
    EXPECT_TRUE(waitUntil([&] { return !log.messages(LogLevel::error).isEmpty(); }));
    EXPECT_TRUE(settle([](const auto &s) { return s.selectedPresetFileNameByGuid.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return written.isCompleted(); }));
    EXPECT_TRUE(written.hasFailed()) << "the saver learns the file was not written";
}

TEST_F(PresetList, DeletingTheSelectedPresetClearsItsSelection)
{
    m_bloc->save(preset(QStringLiteral("One")));
    m_bloc->save(preset(QStringLiteral("Two"), guidB()));
    ASSERT_TRUE(settle([](const auto &s) { return s.modulePresets.size() == 2; }));
    ModulePresetPtr one;
    for (const auto &p : m_bloc->state().modulePresets)
        if (p->fileName == QStringLiteral("One"))
            one = p;
    ASSERT_TRUE(one);
    ASSERT_EQ(selected(guidA()), QStringLiteral("One"));
    runTask(m_bloc->deletePreset(one));
    // The task can end before the new list has reached the bloc, so the shorter list is waited
    // for.
    EXPECT_TRUE(settle([](const auto &s) { return s.modulePresets.size() == 1; }));
    EXPECT_EQ(selected(guidA()), std::nullopt);
    EXPECT_EQ(selected(guidB()), QStringLiteral("Two"));
}

TEST_F(PresetList, SelectOutsideTheListClearsOnlyThatModel)
{
    m_bloc->save(preset(QStringLiteral("One")));
    m_bloc->save(preset(QStringLiteral("Two"), guidB()));
    ASSERT_TRUE(settle([](const auto &s) { return s.modulePresets.size() == 2; }));
    // With two presets the valid indices are 0 and 1, so these are the values just below and just
    // above the range.
    for (const int index : {-1, 2}) {
        SCOPED_TRACE(index);
        // Selects a valid entry first. Otherwise the cleared state would already hold on the
        // second round and the wait below would prove nothing.
        m_bloc->add(ModulePresetListSelect(guidA(), 0));
        ASSERT_TRUE(settle([&](const auto &) { return selected(guidA()).has_value(); }));
        m_bloc->add(ModulePresetListSelect(guidA(), index));
        EXPECT_TRUE(settle([&](const auto &) { return !selected(guidA()).has_value(); }));
        EXPECT_EQ(selected(guidB()), QStringLiteral("Two"));
    }
    // The index is into the whole list, whatever model sits there.
    const int twoAt = m_bloc->state().modulePresets[0]->fileName == QStringLiteral("Two") ? 0 : 1;
    m_bloc->add(ModulePresetListSelect(guidA(), twoAt));
    EXPECT_TRUE(settle([&](const auto &) { return selected(guidA()) == QStringLiteral("Two"); }));
    // The stored name is Two, but the index is looked up among presets of the given model, and Two
    // belongs to model B.
    EXPECT_EQ(m_bloc->state().getSelectedPresetIndexForGuid(guidA()), std::nullopt) << "Two is not of model A";
}

TEST_F(PresetList, SearchMatchesNamesIgnoringCase)
{
    for (const char *n : {"Warm Vocal", "vocals", "Drums"})
        m_bloc->save(preset(QString::fromLatin1(n)));
    ASSERT_TRUE(settle([](const auto &s) { return s.modulePresets.size() == 3; }));
    m_bloc->add(ModulePresetListSearchChanged(QStringLiteral("VOC")));
    ASSERT_TRUE(settle([](const auto &s) { return s.searchQuery == QStringLiteral("VOC"); }));
    // Compared through names, which puts the capital W before the small v.
    EXPECT_EQ(names(m_bloc->state().filteredPresets()), (QStringList{QStringLiteral("Warm Vocal"), QStringLiteral("vocals")}));
    m_bloc->add(ModulePresetListSearchChanged(QString()));
    ASSERT_TRUE(settle([](const auto &s) { return s.searchQuery.isEmpty(); }));
    // An empty query filters nothing and keeps the order of the list.
    EXPECT_EQ(m_bloc->state().filteredPresets(), m_bloc->state().modulePresets);
}

// The state is a value: setting or removing a selection returns a changed copy. Starting from B,
// adding A gives two entries, and removing A gives back the map with B alone.
TEST(PresetListState, WithSelectedPresetForGuidSetsAndRemovesOneEntry)
{
    ModulePresetListState s;
    s.selectedPresetFileNameByGuid.insert(guidB().string(), QStringLiteral("B"));
    const auto set = s.withSelectedPresetForGuid(QStringLiteral("A"), guidA());
    EXPECT_EQ(set.selectedPresetFileNameByGuid.size(), 2);
    const auto removed = set.withSelectedPresetForGuid(std::nullopt, guidA());
    EXPECT_EQ(removed.selectedPresetFileNameByGuid, s.selectedPresetFileNameByGuid);
    EXPECT_EQ(s.selectedPresetFileNameByGuid.size(), 1) << "the old state is not changed";
}

}  // namespace

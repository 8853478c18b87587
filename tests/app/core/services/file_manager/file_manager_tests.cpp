#include "core/platform/platform_services.h"
#include "core/services/file_manager/file_manager_service.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {
// Answers from preset fields and records the arguments it got. The defaults, an empty list and no
// location, are what a cancelled dialog gives.
struct FakeDialogs : FileDialogService {
    QStringList picked;
    std::optional<QString> saveLocation;
    bool throwing = false;
    QString lastTitle, lastSuggested;
    QStringList lastExtensions;
    QStringList startedIn;  // per dialog, where it opened
    bool lastMultiple = false;

    QCoro::Task<QStringList> pickFiles(QString title, QString initialDirectory, QStringList extensions, bool multiple) override
    {
        // The body is a coroutine, so the exception is kept in the task and comes out where the
        // task is awaited, not at the call. Nothing is recorded in that case.
        if (throwing)
            throw std::runtime_error("dialog broke");
        lastTitle = title;
        startedIn << initialDirectory;
        lastExtensions = extensions;
        lastMultiple = multiple;
        // Returns a copy, so the preset answer is still there for the next call in the same test.
        QStringList out = picked;
        co_return out;
    }
    QCoro::Task<std::optional<QString>> pickDirectory(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(QString, QString initialDirectory, QString suggestedName,
                                                         QStringList extensions) override
    {
        if (throwing)
            throw std::runtime_error("dialog broke");
        startedIn << initialDirectory;
        lastSuggested = suggestedName;
        lastExtensions = extensions;
        std::optional<QString> out = saveLocation;
        co_return out;
    }
};

struct FakeSaver : FileSaverService {
    QString dir;
    QString lastName, lastExtension;
    QCoro::Task<QString> saveFile(QString name, QByteArray bytes, QString extension) override
    {
        lastName = name;
        lastExtension = extension;
        const QString path = dir + QLatin1Char('/') + name + QLatin1Char('.') + extension;
        QFile f(path);
        // Opening does not create folders, so pointing dir at a missing one is enough to provoke
        // this failure.
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("disk full");
        f.write(bytes);
        // The file is closed when the body's locals go, before the awaiting side resumes, so a
        // test may read the path straight away.
        co_return path;
    }
};

// Not registered by the fixture; a test that cares about the starting folder adds it. A null
// documents string plays a platform that has no such folder.
struct FakeDirectories : DirectoryService {
    QString documents;
    QString applicationSupportDirectory() override { return {}; }
    QString documentsDirectory() override { return documents; }
};

// A file that cannot be opened reads as empty, so a missing file fails a comparison with non-empty
// bytes instead of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct FileManagerTest : ::testing::Test {
    FileManagerTest()
    {
        saver->dir = tmp.path();
        PlatformServices::instance().add<FileDialogService>(QStringLiteral("file_picker"), dialogs);
        PlatformServices::instance().add<FileSaverService>(QStringLiteral("file_saver"), saver);
    }
    // Drops the registry's references to the fakes, so that the next test in this process starts
    // without them.
    ~FileManagerTest() override { PlatformServices::instance().clear(); }

    QTemporaryDir tmp;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeSaver> saver = std::make_shared<FakeSaver>();
};

// Runs the task and gives the failure's text, or "no failure" when it succeeds. Just
// FileManagerException is caught: a std::runtime_error that leaked from a fake unwrapped would
// escape and fail the test.
template<typename T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const FileManagerException &e) {
        return e.what();
    }
    return "no failure";
}
}  // namespace

TEST_F(FileManagerTest, PickMultipleJsonFiles)
{
    // The fake's list is still empty here, and an empty pick must come back as nullopt, not as an
    // empty list.
    EXPECT_EQ(runTask(FileManagerService::pickMultipleJsonFiles()), std::nullopt) << "cancelled";
    EXPECT_EQ(dialogs->lastExtensions, QStringList{QStringLiteral("json")});
    EXPECT_TRUE(dialogs->lastMultiple);
    dialogs->picked = {QStringLiteral("/a/x.json"), QStringLiteral("/a/y.json")};
    EXPECT_EQ(runTask(FileManagerService::pickMultipleJsonFiles()), dialogs->picked);
    dialogs->throwing = true;
    EXPECT_EQ(failureOf(FileManagerService::pickMultipleJsonFiles()), "Failed to pick multiple JSON files: dialog broke");
}

TEST_F(FileManagerTest, SaveFileWritesCompactUtf8Json)
{
    // Keys are out of alphabetical order and the numbers are one double and one integer, so the
    // bytes below also show that insertion order is kept and that 400.0 does not shrink to 400.
    Json map = {{"name", "Caf\u00e9 \u2013 live"}, {"gain", 400.0}, {"slot", 3}};
    const QString path = runTask(FileManagerService::saveFile(map, QStringLiteral("preset")));
    EXPECT_EQ(path, tmp.path() + QStringLiteral("/preset.json"));
    EXPECT_EQ(saver->lastExtension, QStringLiteral("json"));
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes, QByteArray("{\"name\":\"Caf\xc3\xa9 \xe2\x80\x93 live\",\"gain\":400.0,\"slot\":3}"));
    EXPECT_EQ(JsonUtil::parse(bytes), map) << "reads back equal";
}

TEST_F(FileManagerTest, SaveFileNames)
{
    struct Case {
        const char *given;
        const char *saved;
    };
    // An empty name gets a default, while separators become underscores, runs of dots shrink and
    // outer dots and spaces go. For "../../etc/passwd" these steps give ".._.._etc_passwd", then
    // "._._etc_passwd", then "_._etc_passwd".
    const std::vector<Case> cases{
        {"", "exported_file"}, {"My Snapshot", "My Snapshot"}, {"../../etc/passwd", "_._etc_passwd"}, {"a/b\\c", "a_b_c"}, {"/", "_"},
        {"x..y", "x.y"},       {" .hidden. ", "hidden"},
    };
    for (const auto &c : cases) {
        runTask(FileManagerService::saveFile(Json::object(), QString::fromUtf8(c.given)));
        EXPECT_EQ(saver->lastName, QString::fromUtf8(c.saved)) << c.given;
        EXPECT_FALSE(saver->lastName.contains(QLatin1Char('/')));
    }
    // These names have nothing left once dots and spaces are stripped. Unlike the empty name they
    // are refused rather than replaced by the default.
    for (const char *bad : {"..", "...", " . ", " "}) {
        // Cleared so that a name left by an earlier save cannot pass for one made by this call.
        saver->lastName.clear();
        const auto failure = failureOf(FileManagerService::saveFile(Json::object(), QString::fromUtf8(bad)));
        // rfind with position 0 matches at the start alone, so this tests the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(failure.rfind("Failed to export data to file: ", 0), 0u) << bad << ": " << failure;
        EXPECT_TRUE(saver->lastName.isEmpty()) << "nothing saved for " << bad;
    }
    // The seven cases give seven different names, so a file written elsewhere or over another one
    // would lower the count. Hidden files are listed too, in case a leading dot survived.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 7) << "every file inside the folder";
}

TEST_F(FileManagerTest, SaverFailureIsReported)
{
    saver->dir = tmp.path() + QStringLiteral("/missing");
    EXPECT_EQ(failureOf(FileManagerService::saveFile(Json::object(), QStringLiteral("x"))), "Failed to export data to file: disk full");
}

TEST_F(FileManagerTest, SaveAsFile)
{
    Json map = {{"a", 1}};
    // No location is set yet, which the fake reports as a cancelled dialog. The name is suggested
    // without an extension, since that travels separately.
    EXPECT_EQ(runTask(FileManagerService::saveAsFile(map, QStringLiteral("snap"))), std::nullopt) << "cancelled";
    EXPECT_EQ(dialogs->lastSuggested, QStringLiteral("snap"));
    EXPECT_EQ(dialogs->lastExtensions, QStringList{QStringLiteral("json")});

    dialogs->saveLocation = tmp.path() + QStringLiteral("/chosen.json");
    EXPECT_EQ(runTask(FileManagerService::saveAsFile(map, QStringLiteral("snap"))), dialogs->saveLocation);
    EXPECT_EQ(readAll(*dialogs->saveLocation), QByteArray("{\"a\":1}"));

    // The parent folders do not exist and must not be created on the way; the write has to fail
    // with this method's own prefix.
    dialogs->saveLocation = tmp.path() + QStringLiteral("/no/such/dir/x.json");
    EXPECT_EQ(failureOf(FileManagerService::saveAsFile(map, QStringLiteral("snap"))).rfind("Failed to save file: ", 0), 0u);
}

// A name typed without an extension is saved as a JSON file, so that the
// open dialog (which lists *.json) shows it; a name with one keeps it.
TEST_F(FileManagerTest, SaveAsFileAddsTheJsonExtensionToABareName)
{
    const Json map = {{"a", 1}};
    struct Case {
        // A trailing dot is completed, not doubled: "ends." becomes "ends.json". In "setup.v2" the
        // part after the dot already counts as an extension, so nothing is added.
        const char *chosen, *written;
    } cases[] = {
        {"snap1", "snap1.json"},
        {"snapshot_2026-12-16T23-42-29-153", "snapshot_2026-12-16T23-42-29-153.json"},
        {"ends.", "ends.json"},
        {"chosen.json", "chosen.json"},
        {"setup.v2", "setup.v2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs->saveLocation = tmp.filePath(QString::fromLatin1(c.chosen));
        const auto path = runTask(FileManagerService::saveAsFile(map, QStringLiteral("snap")));
        EXPECT_EQ(path, tmp.filePath(QString::fromLatin1(c.written)));
        EXPECT_EQ(readAll(tmp.filePath(QString::fromLatin1(c.written))), QByteArray("{\"a\":1}"));
        // Where the name was changed, no file may remain under the name as typed.
        if (qstrcmp(c.chosen, c.written) != 0)
            EXPECT_FALSE(QFile::exists(tmp.filePath(QString::fromLatin1(c.chosen))));
    }
}

// Both dialogs open in the documents folder, or in the home folder when
// there is no such folder; never in the process's working folder.
TEST_F(FileManagerTest, DialogsOpenInTheDocumentsFolderOrHome)
{
    // The test keeps its own pointer, so it can change the folder between cases without
    // registering the service again.
    auto directories = std::make_shared<FakeDirectories>();
    PlatformServices::instance().add<DirectoryService>(QStringLiteral("directories"), directories);
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Documents")));
    dialogs->saveLocation = std::nullopt;
    struct Case {
        const char *what;
        QString documents, expected;
    } cases[] = {
        {"documents folder", tmp.filePath(QStringLiteral("Documents")), tmp.filePath(QStringLiteral("Documents"))},
        {"documents folder missing", tmp.filePath(QStringLiteral("NoSuchFolder")), QDir::homePath()},
        {"no documents folder", QString(), QDir::homePath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        directories->documents = c.documents;
        // Emptied per case, so the list then holds two entries: the open dialog's folder, then the
        // save dialog's.
        dialogs->startedIn.clear();
        runTask(FileManagerService::pickMultipleJsonFiles());
        runTask(FileManagerService::saveAsFile(Json::object(), QStringLiteral("x")));
        EXPECT_EQ(dialogs->startedIn, (QStringList{c.expected, c.expected}));
    }
    // Clearing removes the dialogs along with the directory service, so the dialogs have to be
    // added back.
    PlatformServices::instance().clear();
    PlatformServices::instance().add<FileDialogService>(QStringLiteral("file_picker"), dialogs);
    dialogs->startedIn.clear();
    runTask(FileManagerService::pickMultipleJsonFiles());
    EXPECT_EQ(dialogs->startedIn, QStringList{QDir::homePath()}) << "without a directory service";
}

TEST_F(FileManagerTest, SaveFileWithDirectoryReplaces)
{
    const QString path = tmp.path() + QStringLiteral("/MORVI Logs 1.csv");
    // Two saves under one name: the second text must stand alone, not follow the first. The name
    // is passed bare, and the method adds ".csv".
    runTask(
        FileManagerService::saveFileWithDirectory(QStringLiteral("old text that is longer"), tmp.path(), QStringLiteral("MORVI Logs 1")));
    runTask(FileManagerService::saveFileWithDirectory(QStringLiteral("Time,Level,Message,Callstack\n\u00e9"), tmp.path(),
                                                      QStringLiteral("MORVI Logs 1")));
    EXPECT_EQ(readAll(path), QByteArray("Time,Level,Message,Callstack\n\xc3\xa9"));
    EXPECT_EQ(failureOf(FileManagerService::saveFileWithDirectory(QStringLiteral("x"), tmp.path() + QStringLiteral("/missing"),
                                                                  QStringLiteral("y")))
                  .rfind("Failed to save file: ", 0),
              0u);
}

// Uses no fixture, because that would register the services whose absence is tested. The lookup
// failure must arrive as the same exception type, with the same prefix, as a failed write.
TEST(FileManagerNoServices, MissingServiceIsAFailure)
{
    PlatformServices::instance().clear();
    EXPECT_EQ(failureOf(FileManagerService::saveFile(Json::object(), QStringLiteral("x"))).rfind("Failed to export data to file: ", 0), 0u);
}

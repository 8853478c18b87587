// The snapshot strip, driven through its buttons and tiles over fake file
// dialogs and in-memory hosts.
#include "../../creator/support/memory_host.h"
#include "../domain/snapshot_fixture_util.h"
#include "core/log/log_capture.h"
#include "core/platform/platform_services.h"
#include "fakes/fake_dns_sd.h"
#include "feature/snapshot/application/snapshot_bloc.h"
#include "feature/snapshot/presentation/snapshot_section.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Stands in for the system dialogs. Tests queue answers before the click that opens a dialog, and
// each call takes one from the front, so several dialogs in one test are answered in queue order.
struct FakeDialogs : FileDialogService {
    QList<QStringList> picks;  // one answer per open dialog; empty: cancelled
    QList<std::optional<QString>> saveAnswers;  // one answer per save dialog
    // While set, pickFiles throws before it touches the queue; the exception reaches the code that
    // awaits the task.
    bool throwing = false;
    QStringList suggested;
    QCoro::Task<QStringList> pickFiles(QString, QString, QStringList, bool) override
    {
        if (throwing)
            throw std::runtime_error("dialog broke");
        // takeFirst must not run on an empty list, hence the check; a test that queued nothing
        // gets the same result as a cancelled dialog.
        QStringList out = picks.isEmpty() ? QStringList() : picks.takeFirst();
        co_return out;
    }
    QCoro::Task<std::optional<QString>> pickDirectory(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(QString, QString, QString name, QStringList) override
    {
        // Noted before the answer is taken, so the suggested name is kept for cancelled dialogs
        // too.
        suggested << name;
        std::optional<QString> out = saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
        co_return out;
    }
};

// A host whose snapshot form the test sets.
class ScriptedHost : public MemoryHost {
public:
    using MemoryHost::MemoryHost;
    SnapshotHost scripted;
    // Hands out a copy of what the test last set. Assigning scripted changes the host's setup
    // without an event, which is how a test makes a setup change unseen.
    SnapshotHost snapshotHost() const override { return scripted; }
};

// Every record shares one name and guid; id, slot and the serial number built from the id tell
// them apart. For example, record(2, 2) is "Comp" in slot 2 with serial MOD-2.
PresetModule record(int id, int slot)
{
    PresetModule r;
    r.id = id;
    r.guid = GUID({0}, {1}, {9});
    r.name = QStringLiteral("Comp");
    r.slotNumber = slot;
    r.serialNumber = QStringLiteral("MOD-%1").arg(id);
    return r;
}

}  // namespace

// Runs a real SnapshotSection on a real DeviceManager whose factory makes ScriptedHosts. Tests act
// through clicks and read the outcome from the tiles, the bloc state and the lists recorded here.
// The helpers that click wait until the work has ended, so a test can check right after them.
class SnapshotSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, yet TearDown still runs, which is why settle
        // copes with a missing section.
        ASSERT_TRUE(dir.isValid());
        PlatformServices::instance().add<FileDialogService>(QStringLiteral("file_picker"), dialogs);
        // This list is static and outlives a manager, so hosts left by an earlier test are dropped
        // before the new manager is made.
        DeviceManager::_hostInitList().clear();
        DeviceManagerSettings settings;
        // Short delays keep reconnects and retries well inside the five-second waits used below.
        settings.reconnectInterval = 20ms;
        settings.firstHostListDelay = 1ms;
        settings.retryDelayFirst = 20ms;
        settings.retryDelayMax = 40ms;
        manager = std::make_unique<DeviceManager>(
            [this](const HostRepositoryArgs &args) -> HostRepositoryPtr {
                MemoryHostConfig cfg;
                // Read before the host is appended, so the count is that of the hosts already
                // made: the first is HOST-1, the second HOST-2.
                cfg.serialNumber = QStringLiteral("HOST-%1").arg(made.size() + 1);
                cfg.modules = {MemoryModule::make(1, 1, DeviceUrl(args.address, args.port))};
                auto host = std::make_shared<ScriptedHost>(args.address, args.port, cfg);
                // The test shares ownership with the manager, so it can script a host after the
                // manager has taken it.
                made << host;
                return host;
            },
            settings);
        // Both prompt streams are flattened to text in order of arrival. Success becomes "ok: "
        // and every other type "error: ", so one list comparison checks kind, wording, order and
        // the absence of further prompts.
        promptSub = manager->promptRepository().promptStream().listen([this](const Prompt &p) {
            prompts << (p.type == PromptType::success ? QStringLiteral("ok: ") : QStringLiteral("error: ")) + p.message;
        });
        appliedSub = manager->snapshotNotifier().snapshotStream().listen([this](const Snapshot &s) { applied << s.id; });
        SnapshotGangAccess gangs;
        // Evaluated at the call, so gangs a test sets after SetUp are still seen when it saves.
        gangs.gangData = [this] { return gangDatas; };
        gangs.deselectAll = [this] { ++deselects; };
        section = std::make_unique<SnapshotSection>(*manager, nullptr, gangs);
        section->resize(900, SnapshotSection::sectionHeight);
        section->show();
    }
    // The order matters: the section works on the manager, so it goes first, then work still
    // posted is drained while the manager and both subscriptions live, and the manager goes last.
    void TearDown() override
    {
        section.reset();
        settle();
        promptSub.cancel();
        appliedSub.cancel();
        manager.reset();
        PlatformServices::instance().clear();
    }

    // Waits until the section's bloc runs no handler and no post is pending, since a handler may
    // post more work and a post may start a handler. During TearDown the section is already gone
    // and only the posts count.
    void settle()
    {
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return (!section || section->bloc().runningHandlers() == 0) && morvi::pendingPosts() == 0; }, 5s));
        // Widgets released with deleteLater are destroyed now, so a later lookup by object name
        // cannot find a tile that was already removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::shared_ptr<ScriptedHost> addHost()
    {
        const qsizetype before = manager->hosts().size();
        manager->addHost(QStringLiteral("10.0.0.%1").arg(before + 1), 50000);
        EXPECT_TRUE(testing_support::waitUntil([&] { return manager->hosts().size() == before + 1; }, 5s));
        settle();
        return made.last();
    }

    template<typename W>
    W *find(const QString &name) const
    {
        // A function that returns a value cannot use ASSERT, so a missing widget is only recorded
        // here and null goes back; click then stops on it, while a test that uses the pointer
        // directly has no such guard.
        auto *w = section->findChild<W *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    void click(QWidget *w, QPoint at = {})
    {
        // This leaves click only, not the calling test, which goes on to its next line.
        ASSERT_NE(w, nullptr);
        // A null point stands for "not given" and means the centre. QPoint(0, 0) is null as well,
        // so the top left corner cannot be asked for.
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        settle();
    }
    void clickButton(const char *key) { click(find<QWidget>(QString::fromLatin1(key))); }
    // The number is the tile's present position, not a lasting identity: after tile 0 is removed,
    // the former tile 1 answers to 0.
    void tapTile(int i) { click(find<SnapshotItem>(QStringLiteral("snapshot_item_%1").arg(i))); }
    QStringList tiles() const
    {
        // Ids in list order, so comparisons check the order of the tiles as well as their names.
        QStringList out;
        for (auto *item : section->list()->items())
            out << item->model().id;
        return out;
    }
    const SnapshotData &data() const { return section->bloc().state().data; }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // An existing file of that name is overwritten. The file is flushed and closed when f
        // leaves scope, so its bytes are complete before a caller loads the path.
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The smallest file that loads. It names no host, so it can be applied even when the manager
    // has none.
    QString emptySnapshotFile(const QString &name) { return writeFile(name, QByteArrayLiteral("{\"hosts\":[],\"gangDatas\":[]}")); }
    void load(QStringList files)
    {
        // The list goes in as one answer, several files for a single dialog. An empty list is
        // queued too and reads as a cancel.
        dialogs->picks << files;
        clickButton(SnapshotSection::loadKey);
    }
    void saveAs(const QString &fileName)
    {
        // Only the path is handed over; the code under test writes the file, into the temporary
        // folder that is removed with the fixture.
        dialogs->saveAnswers << dir.filePath(fileName);
        clickButton(SnapshotSection::saveKey);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::unique_ptr<DeviceManager> manager;
    QList<std::shared_ptr<ScriptedHost>> made;
    std::unique_ptr<SnapshotSection> section;
    QList<GangData> gangDatas;
    int deselects = 0;
    QStringList prompts;
    QStringList applied;
    morvi::Subscription promptSub;
    morvi::Subscription appliedSub;
};

TEST_F(SnapshotSectionTest, LayoutOfTheStrip)
{
    EXPECT_EQ(section->height(), 115);
    auto *save = find<QPushButton>(QString::fromLatin1(SnapshotSection::saveKey));
    auto *loadButton = find<QPushButton>(QString::fromLatin1(SnapshotSection::loadKey));
    auto *del = find<QToolButton>(QString::fromLatin1(SnapshotSection::deleteModeKey));
    EXPECT_EQ(save->size(), QSize(156, 28));
    EXPECT_EQ(loadButton->size(), QSize(156, 28));
    EXPECT_EQ(del->size(), QSize(28, 28));
    // The gap from the right edge of one button to the left edge of the next: with save at x = 0,
    // load starts at 166.
    EXPECT_EQ(loadButton->x() - (save->x() + save->width()), 10);
    EXPECT_EQ(save->text(), QStringLiteral("Save As A Snapshot"));
    EXPECT_EQ(loadButton->text(), QStringLiteral("Load Snapshot"));
    EXPECT_EQ(del->toolTip(), QStringLiteral("Delete Snapshot"));
    // The same button enters and leaves delete mode, so its tooltip has to follow the mode.
    click(del);
    EXPECT_TRUE(section->isDeleteMode());
    EXPECT_EQ(del->toolTip(), QStringLiteral("Cancel"));
    // rgba() puts alpha in the top byte, so the leading FF means opaque.
    EXPECT_EQ(SnapshotItem::colourAt(2).rgba(), 0xFFFF00F5u);
    EXPECT_EQ(SnapshotItem::colourAt(4).rgba(), 0xFF6FBCCCu);
}

TEST_F(SnapshotSectionTest, SavingNamesTilesUniquely)
{
    // One gang, so that the written file has an entry to count even though it has no hosts.
    gangDatas = {GangData{}};
    // All three saves write the same path. The file is replaced each time, while each save adds a
    // tile, so the tile ids need a suffix.
    saveAs(QStringLiteral("A.json"));
    saveAs(QStringLiteral("A.json"));
    saveAs(QStringLiteral("A.json"));
    EXPECT_EQ(tiles(), (QStringList{"A", "A (1)", "A (2)"}));
    // The prompt names the file, not the tile, and so stays "A" for "A (1)" and "A (2)".
    EXPECT_EQ(prompts, (QStringList(3, QStringLiteral("ok: File A exported successfully!"))));
    EXPECT_TRUE(dialogs->suggested.first().startsWith(QStringLiteral("snapshot_")));
    // A colon is not allowed in file names on Windows, so a suggested name with one could not be
    // saved there.
    EXPECT_FALSE(dialogs->suggested.first().contains(QLatin1Char(':')));
    // With no module on any host, the file holds an empty host list.
    QFile written(dir.filePath(QStringLiteral("A.json")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Json saved = JsonUtil::parse(written.readAll());
    EXPECT_TRUE(saved["hosts"].is_array() && saved["hosts"].empty());
    EXPECT_EQ(saved["gangDatas"].size(), 1u);

    click(find<QWidget>(QString::fromLatin1(SnapshotSection::deleteModeKey)));
    // Position 1 holds "A (1)"; removing it leaves a hole in the numbering.
    click(find<QWidget>(QStringLiteral("snapshot_item_close_1")));
    EXPECT_EQ(tiles(), (QStringList{"A", "A (2)"}));
    saveAs(QStringLiteral("A.json"));
    // "A" is taken and "A (1)" is free again, so the freed number is used rather than "A (3)". The
    // new tile goes to the end, not into the old gap.
    EXPECT_EQ(tiles(), (QStringList{"A", "A (2)", "A (1)"}));
    // A removed tile leaves its file.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("A.json"))));

    // A cancelled save dialog.
    prompts.clear();
    dialogs->saveAnswers << std::nullopt;
    clickButton(SnapshotSection::saveKey);
    // Cancelling a save is reported as a failed export, whereas cancelling a load stays silent.
    EXPECT_EQ(prompts, QStringList{"error: File export failed. Please try again."});
    EXPECT_EQ(tiles().size(), 3);
}

// A name typed without ".json" is saved as a JSON file, which the load
// dialog (filter *.json) lists, and it loads back as it was saved.
TEST_F(SnapshotSectionTest, ASnapshotSavedUnderABareNameLoadsBack)
{
    auto host = addHost();
    // This is a copy, so the change to the path reaches the host only through setHostCreatorData.
    HostCreatorData d = host->hostCreatorData();
    d.paths[0].moduleRepositories = {host->moduleRepositories().first()};
    host->setHostCreatorData(d);
    // The form the host reports for saving. Its module is listed both for the host and in the
    // path, with the same id, slot and serial number.
    SnapshotHost sh;
    sh.hostName = QStringLiteral("HOST-1");
    sh.presetModules = {record(1, 1)};
    sh.slotCount = 1;
    Path p;
    p.label = QStringLiteral("Vox");
    p.presetModules = {record(1, 1)};
    sh.paths = {p};
    host->scripted = sh;
    // Adding a host may prompt as well; only the prompts of the save are to be compared.
    prompts.clear();
    saveAs(QStringLiteral("snap1"));
    ASSERT_EQ(tiles(), QStringList{"snap1"});
    EXPECT_EQ(prompts, QStringList{"ok: File snap1 exported successfully!"});
    // The suffix must be part of the name written, not a second file next to a bare one.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("snap1"))));
    // Copied out, because removing the tile below takes the snapshot out of the state.
    const Snapshot saved = data().originalStateSnapshots.first();

    // A new run would not have the tile: take it away, then load what an
    // open dialog for JSON files lists in that folder.
    click(find<QWidget>(QString::fromLatin1(SnapshotSection::deleteModeKey)));
    click(find<QWidget>(QStringLiteral("snapshot_item_close_0")));
    ASSERT_TRUE(tiles().isEmpty());
    QStringList listed;
    // entryList returns bare names, while the dialog answers with full paths, so the folder is put
    // in front.
    for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files))
        listed << dir.filePath(name);
    ASSERT_EQ(listed, QStringList{dir.filePath(QStringLiteral("snap1.json"))});
    prompts.clear();
    load(listed);
    EXPECT_EQ(prompts, QStringList{"ok: Snapshots loaded successfully!"});
    ASSERT_EQ(tiles(), QStringList{"snap1"});
    // Compares the hosts that were saved with those read back, so a field lost on the way to JSON
    // or back shows here.
    EXPECT_EQ(data().originalStateSnapshots.first().hosts, saved.hosts);
}

TEST_F(SnapshotSectionTest, LoadingFiles)
{
    // The tile id comes from the file name: "%20" becomes a space and both ".host" and ".json" are
    // dropped.
    load({emptySnapshotFile(QStringLiteral("My%20Setup.host.json"))});
    EXPECT_EQ(tiles(), QStringList{"My Setup"});
    EXPECT_EQ(prompts, QStringList{"ok: Snapshots loaded successfully!"});

    // The same file again: only the error.
    prompts.clear();
    load({dir.filePath(QStringLiteral("My%20Setup.host.json"))});
    // Unlike a save, a load does not number a name that is taken; it refuses the file, and with
    // nothing else loaded there is no success prompt.
    EXPECT_EQ(prompts, QStringList{"error: Snapshot \"My Setup\" already exists. Rename and try again."});
    EXPECT_EQ(tiles(), QStringList{"My Setup"});

    // Three files, the second not JSON.
    prompts.clear();
    load({emptySnapshotFile(QStringLiteral("one.json")), writeFile(QStringLiteral("two.json"), "not json"),
          emptySnapshotFile(QStringLiteral("three.json"))});
    EXPECT_EQ(tiles(), (QStringList{"My Setup", "one", "three"}));
    // The bad file is reported on its own, and the two good ones share one success prompt that
    // comes after the error.
    EXPECT_EQ(prompts, (QStringList{"error: Invalid file. Please select a valid file.", "ok: Snapshots loaded successfully!"}));

    // A cancelled dialog changes nothing; a broken one says so.
    prompts.clear();
    load({});
    EXPECT_TRUE(prompts.isEmpty());
    dialogs->throwing = true;
    // Clicked directly rather than through load, which would queue an answer that the throwing
    // dialog never takes.
    clickButton(SnapshotSection::loadKey);
    EXPECT_EQ(prompts, QStringList{"error: Failed to open File Manager. Please try again."});
    EXPECT_EQ(tiles().size(), 3);
}

TEST_F(SnapshotSectionTest, BadFilesAreRefusedOneByOne)
{
    const QByteArray valid = snapshot_fixtures::text(QStringLiteral("valid_hosts.json"));
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each case fails at a different stage: text that is not complete JSON, JSON with the wrong
    // root, or an object with an unusable field. In the UTF-8 case, C3 announces a second byte in
    // the range 80 to BF, and 28 is outside it.
    const Case cases[] = {
        {"not json", "{\"hosts\": ["},
        {"bad utf8", QByteArray("{\"hosts\":[],\"gangDatas\":[],\"x\":\"\xC3\x28\"}")},
        {"truncated", valid.left(valid.size() / 2)},
        {"no slot count", snapshot_fixtures::text(QStringLiteral("fail_no_slot_count.json"))},
        {"nan value", snapshot_fixtures::text(QStringLiteral("fail_value_nan.json"))},
        {"gangs text no array", snapshot_fixtures::text(QStringLiteral("fail_gangs_text_not_a_list.json"))},
        {"an array", "[]"},
    };
    LogCapture log;
    for (const auto &c : cases) {
        // Adds the case name to failure messages, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        prompts.clear();
        // The bad file comes first and a good one follows in the same dialog, so a loader that
        // gave up at the first error would lose the second tile.
        load({writeFile(QString::fromLatin1(c.name) + QStringLiteral(".json"), c.bytes),
              emptySnapshotFile(QString::fromLatin1(c.name) + QStringLiteral("_ok.json"))});
        EXPECT_EQ(prompts, (QStringList{"error: Invalid file. Please select a valid file.", "ok: Snapshots loaded successfully!"}));
        EXPECT_EQ(tiles().last(), QString::fromLatin1(c.name) + QStringLiteral("_ok"));
    }
    // One good tile for each of the seven cases, and none from a bad file.
    EXPECT_EQ(tiles().size(), 7);
    EXPECT_TRUE(log.contains(QStringLiteral("PresetBloc._snapshotLoaded Error: "), LogLevel::error));
    // Loading only adds tiles; applying a snapshot takes a tap.
    EXPECT_TRUE(applied.isEmpty());
}

TEST_F(SnapshotSectionTest, NonFiniteValueIsNamedInTheLog)
{
    // A value given as the text "nan" reads as a number but is no value.
    Json doc = snapshot_fixtures::document(QStringLiteral("valid_hosts.json"));
    // Only the first control value found is replaced, so the rest of the document stays valid and
    // the refusal can come from nothing else. The loops go by reference, which changes doc itself.
    bool placed = false;
    for (auto &host : doc["hosts"])
        for (auto &m : host["presetModules"])
            for (auto &r : m["presetRives"])
                if (!placed) {
                    r["value"] = "nan";
                    placed = true;
                }
    // Without a control value the document would still be valid and the checks below would fail
    // for the wrong reason.
    if (!placed)
        GTEST_SKIP() << "fixture without control values";
    LogCapture log;
    load({writeFile(QStringLiteral("nan.json"), QByteArray::fromStdString(doc.dump()))});
    EXPECT_EQ(prompts, QStringList{"error: Invalid file. Please select a valid file."});
    // The user sees a general message, so the log has to carry the name of the field.
    EXPECT_TRUE(log.contains(QStringLiteral("value"), LogLevel::error)) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tiles().isEmpty());
}

TEST_F(SnapshotSectionTest, SelectingAppliesAndSelectingAgainDeselects)
{
    load({emptySnapshotFile(QStringLiteral("a.json")), emptySnapshotFile(QStringLiteral("b.json")),
          emptySnapshotFile(QStringLiteral("c.json"))});
    // Tiles a, b and c sit at 0, 1 and 2, so this selects c.
    tapTile(2);
    EXPECT_EQ(data().selectedSnapshotIndex, 2);
    EXPECT_EQ(applied, QStringList{"c"});
    EXPECT_EQ(deselects, 1);
    tapTile(2);
    // -1 stands for no selection. Deselecting applies nothing, so the list of applied ids stays as
    // it was.
    EXPECT_EQ(data().selectedSnapshotIndex, -1);
    EXPECT_EQ(applied, QStringList{"c"});
    EXPECT_EQ(deselects, 1);  // a tap on the selected tile keeps the gang selection

    // Removal keeps the selection on its tile.
    tapTile(2);
    click(find<QWidget>(QString::fromLatin1(SnapshotSection::deleteModeKey)));
    // In delete mode the tile body takes no taps.
    tapTile(0);
    // Two entries, both "c", from the first and third tap; the tap in delete mode added none.
    EXPECT_EQ(applied.size(), 2);
    click(find<QWidget>(QStringLiteral("snapshot_item_close_0")));
    EXPECT_EQ(tiles(), (QStringList{"b", "c"}));
    // The selected tile c moved from 2 to 1 when a was removed, and the stored index has to move
    // with it or it would point past the end.
    EXPECT_EQ(data().selectedSnapshotIndex, 1);
    click(find<QWidget>(QStringLiteral("snapshot_item_close_1")));
    // Removing the selected tile itself clears the selection instead of passing it to a neighbour.
    EXPECT_EQ(data().selectedSnapshotIndex, -1);
    click(find<QWidget>(QStringLiteral("snapshot_item_close_0")));
    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_FALSE(section->isDeleteMode());  // turned off with the last tile
}

TEST_F(SnapshotSectionTest, FilteredTileShowsItsFirstHighConflictAndLeaves)
{
    // One snapshot host against no present host.
    load({writeFile(QStringLiteral("far.json"), snapshot_fixtures::text(QStringLiteral("valid_hosts.json")))});
    ASSERT_EQ(tiles(), QStringList{"far"});
    ASSERT_TRUE(data().resolvedSnapshots[0].filtered);
    // Taken before the tap, since the tap removes the snapshot together with its conflicts.
    const QString message = data().resolvedSnapshots[0].conflicts[0]->message();
    prompts.clear();
    tapTile(0);
    EXPECT_EQ(prompts, QStringList{QStringLiteral("error: ") + message});
    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_TRUE(applied.isEmpty());
}

TEST_F(SnapshotSectionTest, ASetupChangedUnseenIsNotApplied)
{
    auto host = addHost();
    // The host shows a module in its paths and reports it in its snapshot form.
    HostCreatorData d = host->hostCreatorData();
    d.paths[0].moduleRepositories = {host->moduleRepositories().first()};
    host->setHostCreatorData(d);
    SnapshotHost sh;
    sh.hostName = QStringLiteral("HOST-1");
    sh.presetModules = {record(1, 1), record(2, 2)};
    sh.slotCount = 2;
    Path p;
    p.label = QStringLiteral("Vox");
    p.presetModules = {record(1, 1)};
    // A copy of the first path with label and module replaced, so each of the two modules has a
    // path of its own.
    Path q = p;
    q.label = QStringLiteral("Bass");
    q.presetModules = {record(2, 2)};
    sh.paths = {p, q};
    host->scripted = sh;
    saveAs(QStringLiteral("setup.json"));
    ASSERT_EQ(tiles(), QStringList{"setup"});

    // The module goes without a module-list event.
    SnapshotHost gone = sh;
    // The second module disappears from all three places: the module list, its path, where an
    // empty position stays behind, and the slot count. The reported form remains consistent in
    // itself.
    gone.presetModules.removeLast();
    gone.paths[1].presetModules = {std::nullopt};
    gone.slotCount = 1;
    host->scripted = gone;
    prompts.clear();
    // No event announced the change, so the outcome worked out earlier still allows this snapshot.
    // Only a check against the host's present form, made at the tap, can find the missing module.
    tapTile(0);
    ASSERT_EQ(prompts.size(), 1);
    // The expected text is built from the conflict itself, so this pins its type, slot 2 and the
    // module name, not the wording.
    EXPECT_EQ(
        prompts[0],
        QStringLiteral("error: ") +
            SnapshotConflict(SnapshotConflictType::slotModuleNotPresentInSystem, {.slot = 2, .selectedModuleName = QStringLiteral("Comp")})
                .message());
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(tiles().isEmpty());
}

TEST_F(SnapshotSectionTest, ModuleChangesRecheckEverySnapshot)
{
    load({emptySnapshotFile(QStringLiteral("a.json"))});
    auto module = MemoryModule::make(4, 2, DeviceUrl(QStringLiteral("10.0.0.9"), 50000));
    auto &stream = manager->moduleRepositoriesStream();
    QList<SnapshotStateKind> kinds;
    auto sub = section->bloc().listen([&](const SnapshotState &s) { kinds << s.kind; });
    // Put straight onto the manager's stream, so the section's bloc sees a new module list without
    // a host being added.
    stream.add({module});
    settle();
    ASSERT_EQ(data().originalStateSnapshots.size(), 1);
    // The exact list shows one recheck and no other state on the way.
    EXPECT_EQ(kinds, QList<SnapshotStateKind>{SnapshotStateKind::resolvedSuccess});
    // The same serial numbers again: nothing.
    kinds.clear();
    stream.add({module});
    settle();
    EXPECT_TRUE(kinds.isEmpty());
    sub.cancel();
}

TEST_F(SnapshotSectionTest, SavedSnapshotsAreRecheckedOnlyWhenTheModulesChange)
{
    // A running device manager, so that it lists the hosts' modules.
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
    // The DNS-SD service is registered before this, so that it is there when init runs.
    testing_support::runTask(manager->init(), 5s);
    addHost();  // its module is there before the strip's state holder
    ASSERT_TRUE(testing_support::waitUntil([&] { return manager->moduleRepositories().size() == 1; }, 5s));
    // A bloc of its own rather than the section's, which was made in SetUp before there were
    // modules. This one starts with the module already listed.
    SnapshotBloc bloc(*manager);
    QList<SnapshotStateKind> kinds;
    auto sub = bloc.listen([&](const SnapshotState &s) { kinds << s.kind; });
    // Does for this bloc what settle does for the section's, whose handlers settle counts instead.
    auto idle = [&] { return testing_support::waitUntil([&] { return bloc.runningHandlers() == 0 && morvi::pendingPosts() == 0; }, 5s); };
    dialogs->saveAnswers << dir.filePath(QStringLiteral("saved.json"));
    bloc.add(SnapshotSaved({}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return kinds.contains(SnapshotStateKind::savingSuccess); }, 5s));
    // The success state may be emitted while the save handler is still running; waiting for idle
    // keeps its late states out of the next comparison.
    ASSERT_TRUE(idle());
    kinds.clear();

    auto &stream = manager->moduleRepositoriesStream();
    stream.add(manager->moduleRepositories());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(kinds.isEmpty()) << "the same modules: no recheck";
    // Starts from the present list, so the new one differs by exactly one added module.
    auto more = manager->moduleRepositories();
    more << MemoryModule::make(4, 2, DeviceUrl(QStringLiteral("10.0.0.9"), 50000));
    stream.add(more);
    ASSERT_TRUE(idle());
    EXPECT_EQ(kinds, QList<SnapshotStateKind>{SnapshotStateKind::resolvedSuccess});
    sub.cancel();
    bloc.close();
}

// While a selection runs every tile carries the moving highlight; it stops
// with the selection's end.
TEST_F(SnapshotSectionTest, LoadingHighlightSweepsAcrossEveryTileWhileASelectionRuns)
{
    load({emptySnapshotFile(QStringLiteral("a.json")), emptySnapshotFile(QStringLiteral("b.json"))});
    QList<bool> shimmering;
    // Sampled inside the listener, because tapTile returns only after the selection has ended and
    // the highlight with it.
    auto sub = section->bloc().listen([&](const SnapshotState &s) {
        if (!s.is(SnapshotStateKind::loading))
            return;
        for (auto *item : section->list()->items())
            shimmering << item->isShimmering();
    });
    tapTile(1);
    // The listener holds references to locals of this test, so it must not outlive them.
    sub.cancel();
    // Two entries for two tiles: the loading state came once, and the tile that was not tapped
    // shimmered too.
    EXPECT_EQ(shimmering, (QList<bool>{true, true}));
    for (auto *item : section->list()->items())
        EXPECT_FALSE(item->isShimmering());

    // The band moves: two moments of one pass paint differently, and the
    // tile without loading has no band at all.
    SnapshotItem::Model m{0, -1, false, QStringLiteral("a"), true, false};
    // A tile on its own, without strip or callbacks, so nothing but the test moves its animation
    // between the two pictures. With no layout around it, its size has to be set by hand.
    SnapshotItem tile(m, {}, {});
    tile.resize(SnapshotItem::tileWidth, SnapshotItem::tileHeight);
    ASSERT_TRUE(tile.isShimmering());
    // Sets the moment directly instead of waiting for it, at one fifth and later four fifths of a
    // pass. The later product multiplies first: with whole numbers, 4 / 5 alone would be 0.
    tile.shimmer()->setCurrentTime(SnapshotItem::shimmerPeriodMs / 5);
    const qreal early = tile.shimmerPhase();
    const QImage first = tile.grab().toImage();
    tile.shimmer()->setCurrentTime(SnapshotItem::shimmerPeriodMs * 4 / 5);
    EXPECT_GT(tile.shimmerPhase(), early);
    const QImage later = tile.grab().toImage();
    EXPECT_NE(first, later);
    // Brighter where the band stands: left early, right later.
    const auto brightness = [](const QImage &img, int x) { return qGray(img.pixel(x, 2)); };
    // Compares a pixel near the left edge with one near the right in the same picture, so the
    // check depends on the band's place and not on exact colours.
    EXPECT_GT(brightness(first, 20), brightness(first, SnapshotItem::tileWidth - 10));
    EXPECT_GT(brightness(later, SnapshotItem::tileWidth - 20), brightness(later, 10));
    m.isLoading = false;
    SnapshotItem still(m, {}, {});
    EXPECT_FALSE(still.isShimmering());
}

// Renders the strip selected, in delete mode and loading, one above the
// other, into MORVI_SCREENS_OUT (or the temp folder) as snapshot-strip.png.
TEST_F(SnapshotSectionTest, RendersTheStripStates)
{
    // The names also show a decoded "%20" and a text too long for its tile.
    load({emptySnapshotFile(QStringLiteral("Live%20Set.json")), emptySnapshotFile(QStringLiteral("Rehearsal.json")),
          emptySnapshotFile(QStringLiteral("Drums and a very long snapshot name.json")),
          emptySnapshotFile(QStringLiteral("Mixdown.json"))});
    // The loading look, caught while the selection of tile 1 runs, mid-sweep.
    QImage loading;
    auto sub = section->bloc().listen([&](const SnapshotState &s) {
        // Keeps the first loading picture only; a later loading state would otherwise replace it.
        if (!s.is(SnapshotStateKind::loading) || !loading.isNull())
            return;
        // Each animation is set to 45 percent of its pass, so the picture shows the band in the
        // same place on each run. A tile without an animation is passed over.
        for (auto *item : section->list()->items())
            if (item->shimmer())
                item->shimmer()->setCurrentTime(SnapshotItem::shimmerPeriodMs * 45 / 100);
        loading = section->grab().toImage();
    });
    tapTile(1);
    sub.cancel();
    ASSERT_FALSE(loading.isNull());
    QList<QImage> shots;
    // The order from top to bottom is selected, delete mode, loading. The loading picture was
    // taken first but is added last.
    shots << section->grab().toImage();
    click(find<QWidget>(QString::fromLatin1(SnapshotSection::deleteModeKey)));
    shots << section->grab().toImage();
    click(find<QWidget>(QString::fromLatin1(SnapshotSection::deleteModeKey)));
    shots << loading;
    // Room for exactly three pictures: at 115 pixels each the sheet is 345 high, and they start at
    // 0, 115 and 230. Another picture would need a larger factor.
    QImage sheet(shots[0].width(), shots[0].height() * 3, QImage::Format_ARGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    for (int i = 0; i < shots.size(); ++i)
        p.drawImage(0, i * shots[0].height(), shots[i]);
    // Painting has to be finished before the image is saved.
    p.end();
    const QByteArray out = qgetenv("MORVI_SCREENS_OUT");
    // An unset and an empty variable both lead to the temp folder. A folder that is named must
    // already exist, since saving an image creates none.
    const QString dirPath = out.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(out);
    EXPECT_TRUE(sheet.save(dirPath + QStringLiteral("/snapshot-strip.png")));
    EXPECT_EQ(shots[0].height(), 115);
}

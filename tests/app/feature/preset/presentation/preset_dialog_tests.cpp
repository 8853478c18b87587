// The Load Module Preset and Paste to Multiple Modules dialogs, driven by
// clicks and keys; what the state holders received is checked.
#include "../../module/presentation/board_fixture.h"
#include "../application/preset_fixtures.h"
#include "async/dispatcher.h"
#include "feature/module/application/module_compare_bloc.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/application/preset_file_repository.h"
#include "feature/preset/presentation/preset_dialog.h"
#include "feature/preset/presentation/preset_module_preview.h"
#include "feature/preset/presentation/preset_module_previews.h"
#include "feature/preset/presentation/preset_paste_multiple.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/client_button.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/module_repository_selection.h"
#include "presentation_2/search_text_field.h"
#include "presentation_2/spinner.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

const GUID kChannel{{0}, {1}, {2}};  // FakeModuleRepository's model
// One preset and one module carry this second guid, so the tests can check that presets and
// modules of another model are filtered out.
const GUID kOther{{0}, {9}, {9}};

// The gain goes into the first control of the first board and serves as the preset's fingerprint:
// 80 for Warm Vocal, 20 for Bright and 40 for vocals. Tests recognise a preset by that number when
// it arrives in a preview or in onLoad.
ModulePreset channelPreset(const QString &name, const GUID &guid = kChannel, double gain = 80)
{
    ModulePreset p;
    p.fileName = name;
    p.moduleDescription = ModelDescription(QStringLiteral("Maker"), QStringLiteral("Channel"), QStringLiteral("1.0"));
    p.guid = guid;
    p.controlData = testBoards();
    p.controlData[0].riveControls[0].value = gain;
    return p;
}

// Runs the dialog over a real preset repository in a temporary directory and a real list bloc; the
// modules are fakes. State changes arrive asynchronously, so tests wait on a bloc's state first
// and then let the widgets catch up before reading them.
class PresetDialogTest : public BoardTestBase {
protected:
    void SetUp() override
    {
        BoardTestBase::SetUp();
        ASSERT_TRUE(root.isValid());
        repo = std::make_unique<PresetFileRepository>([d = root.path()] { return d; });
        runTask(repo->initialize());
        // Three presets belong to kChannel and one to kOther. The last has Vocal in its name on
        // purpose: a search for VOC matches it by name, so its absence from the rows proves the
        // guid filter still applies while searching.
        for (const auto &p : {channelPreset("Warm Vocal"), channelPreset("Bright", kChannel, 20), channelPreset("vocals", kChannel, 40),
                              channelPreset("Vocal Other", kOther)})
            runTask(repo->saveModulePreset(p));
        list = std::make_unique<ModulePresetListBloc>(*repo);
        // The list bloc reads the files asynchronously. Without this wait indexOf() could return
        // -1 for a preset that is already on disk.
        ASSERT_TRUE(waitUntil([&] { return list->state().modulePresets.size() == 4; }));
        window.resize(1280, 820);
        window.show();
        compare = std::make_unique<ModuleCompareBloc>(module);
        second = FakeModuleRepository::make(6, 2);
        foreign = FakeModuleRepository::make(7, 3);
        // Turns this fake into a module of another model, which the paste dialog must leave out.
        foreign->m_guid = kOther;
        modules = {module, second, foreign};
    }
    void TearDown() override
    {
        // The dialogs hold pointers to the blocs and broadcasts of this fixture, so they go before
        // anything is closed. Direct children suffice, and they also keep qDeleteAll from deleting
        // a host that was already destroyed along with its parent.
        qDeleteAll(window.findChildren<DialogHost *>(QString(), Qt::FindDirectChildrenOnly));
        // Objects released with deleteLater() wait for the event loop; this destroys them now,
        // while the blocs they may refer to still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(10);
        compare->close();
        list->close();
    }
    // Builds a fresh but equal set of inputs on each call, differing only in isStereo when asked.
    // SetInputsIgnoresEqualInputs relies on that.
    PresetDialogInputs inputs(bool stereo = false)
    {
        PresetDialogInputs in;
        in.boardRiveFile = module->m_boardFile;
        in.artboardIndex = 0;
        in.controlData = testBoards();
        in.guid = kChannel;
        in.controlValues = &liveBoards;
        // Appends one entry per call, so loaded.size() counts how often a preset was loaded.
        in.onLoad = [this](const QList<RiveDatum> &b) { loaded << b; };
        in.sourceDeviceUrl = module->deviceUrl();
        in.label = QStringLiteral("H1S1");
        in.isStereo = stereo;
        in.compareBloc = compare.get();
        return in;
    }
    // The dialog gets the modules in two ways: a callback that returns the current value of
    // modules, and a broadcast that announces changes. A test that changes the list therefore
    // assigns modules first and then adds it to moduleList.
    PresetDialogContext context()
    {
        return PresetDialogContext{list.get(), [this] { return modules; }, &moduleList};
    }
    DialogHost *open(bool stereo = false)
    {
        DialogHost *host = PresetDialog::open(&window, inputs(stereo), context());
        settle();
        return host;
    }
    // Searches the window's whole widget tree by object name. It returns null when nothing has
    // that name or the match is not a T, which the tests also use to check that a widget is
    // absent. When several widgets share a name, only one comes back.
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return window.findChild<T *>(key);
    }
    // Every state emitted so far has reached the widgets.
    static bool delivered()
    {
        // A bloc's state() can already show a new value while its listeners are still queued.
        // Reading rows straight after waiting on the state could thus see the old ones.
        return waitUntil([] { return morvi::pendingPosts() == 0; }, std::chrono::seconds(10));
    }
    // The position in the whole list, not among the visible rows, because the row widgets are
    // named by that index. An unknown name gives -1, for which row() finds no widget and click()
    // fails.
    int indexOf(const QString &name) const
    {
        const auto &all = list->state().modulePresets;
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i]->fileName == name)
                return int(i);
        return -1;
    }
    QWidget *row(const QString &name) const { return find(QStringLiteral("preset_row_%1").arg(indexOf(name))); }
    // Maps the row widgets back to preset names. The prefix preset_row_ is 11 characters long, so
    // preset_row_2 yields index 2 of the whole list.
    QStringList rowNames() const
    {
        QStringList out;
        for (auto *w : window.findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("preset_row_")))
                out << list->state().modulePresets[w->objectName().mid(11).toInt()]->fileName;
        // Makes the result independent of widget order. The sort is case-sensitive, so uppercase
        // comes first: Bright, Warm Vocal, vocals. Expected lists must be written in that order.
        out.sort();
        return out;
    }
    void click(QWidget *w)
    {
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        settle();
    }
    // A click reaches the selection through the list bloc, so this waits for the bloc to report
    // the index and then lets the buttons and previews follow. It works for presets of kChannel
    // only.
    void select(const QString &name)
    {
        click(row(name));
        ASSERT_TRUE(waitUntil([&] { return list->state().getSelectedPresetIndexForGuid(kChannel) == indexOf(name); }));
        settle();
    }
    // The dialog mixes two button classes that report their state differently: isEnabled() for
    // ClientButton, isActive() for SvgIconButton. A key that matches neither gives false.
    bool enabled(const QString &key) const
    {
        if (auto *b = find<ClientButton>(key))
            return b->isEnabled();
        if (auto *s = find<SvgIconButton>(key))
            return s->isActive();
        return false;
    }
    // Keeps a picture for people to look at; nothing is compared. A second copy goes to the
    // directory named by MORVI_SHEET_DIR when that is set.
    void savePng(const QString &name)
    {
        settle(60);
        const QImage img = window.grab().toImage();
        img.save(pngPath(name));
        const QByteArray dir = qgetenv("MORVI_SHEET_DIR");
        if (!dir.isEmpty())
            img.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Members are destroyed in reverse order, so this order matters: the window goes before the
    // blocs its widgets use, the list before the repository it refers to, and the directory last.
    QTemporaryDir root;
    std::unique_ptr<PresetFileRepository> repo;
    std::unique_ptr<ModulePresetListBloc> list;
    std::unique_ptr<ModuleCompareBloc> compare;
    QWidget window;
    // The dialog inputs carry the address of this broadcast, so it must outlive any open dialog.
    morvi::Broadcast<RiveDataList> liveBoards;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> moduleList;
    std::shared_ptr<FakeModuleRepository> second, foreign;
    QList<ModuleRepositoryPtr> modules;
    QList<QList<RiveDatum>> loaded;
};

TEST_F(PresetDialogTest, WithoutSelectionOnlyTheCurrentPreviewShowsAndActionsAreDisabled)
{
    open();
    ASSERT_TRUE(find(QStringLiteral("preset_dialog")));
    EXPECT_EQ(find(QStringLiteral("preset_dialog_box"))->width(), 855);
    EXPECT_EQ(find(QStringLiteral("preset_list_column"))->width(), 230);
    EXPECT_EQ(find(QStringLiteral("preset_search_field"))->size(), QSize(196, 28));
    EXPECT_EQ(find(QStringLiteral("preset_delete_button"))->size(), QSize(24, 24));
    EXPECT_EQ(find(QStringLiteral("preset_delete_button"))->toolTip(), QStringLiteral("Delete Preset"));
    EXPECT_EQ(find<MorviSearchBar>(QStringLiteral("preset_search_field"))->lineEdit()->placeholderText(), QStringLiteral("Search Presets"));
    EXPECT_EQ(find(QStringLiteral("preset_current_preview"))->size(), QSize(573, 358));
    EXPECT_FALSE(find(QStringLiteral("preset_selected_preview")));
    EXPECT_FALSE(enabled(QStringLiteral("preset_load_button")));
    EXPECT_FALSE(enabled(QStringLiteral("preset_paste_multiple_button")));
    EXPECT_FALSE(enabled(QStringLiteral("preset_delete_button")));
    // Four presets are stored, but Vocal Other has the guid kOther, which leaves three rows.
    EXPECT_EQ(rowNames(), (QStringList{"Bright", "Warm Vocal", "vocals"})) << "other models' presets never show";
    EXPECT_EQ(row(QStringLiteral("Bright"))->height(), 24);
    EXPECT_FALSE(find(QStringLiteral("preset_part_left_button"))) << "no part buttons for a mono module";
    EXPECT_TRUE(find(QStringLiteral("preset_preview_label")));
    // The preview creates its controller asynchronously; waiting for it also gets the board into
    // the picture saved next.
    EXPECT_TRUE(waitUntil(
        [&] { return find<PresetModulePreview>(QStringLiteral("preset_current_preview"))->bloc().state().controller != nullptr; }));
    savePng(QStringLiteral("preset_dialog_empty"));
}

TEST_F(PresetDialogTest, ARowTapSelectsByIndexInTheWholeListAndEnablesTheActions)
{
    open();
    select(QStringLiteral("vocals"));
    EXPECT_EQ(list->state().selectedPresetFileNameByGuid.value(kChannel.string()), QStringLiteral("vocals"));
    EXPECT_TRUE(enabled(QStringLiteral("preset_load_button")));
    EXPECT_TRUE(enabled(QStringLiteral("preset_paste_multiple_button")));
    EXPECT_TRUE(enabled(QStringLiteral("preset_delete_button")));
    // This preview exists only while a preset is selected; the test before this one checks that it
    // is missing otherwise.
    auto *selected = find<PresetModulePreview>(QStringLiteral("preset_selected_preview"));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->size(), QSize(573, 358));
    ASSERT_TRUE(waitUntil([&] { return selected->bloc().state().controller != nullptr; }));
    // channelPreset stored 40 as the gain of vocals. Seeing 40 here, not 80 or 20, shows that the
    // row click picked the right entry of the unfiltered list.
    EXPECT_EQ(selected->bloc().state().controller->number(QStringLiteral("gain")), 40.0) << "the preset's values";

    // Tapping the selected row again keeps it selected.
    click(row(QStringLiteral("vocals")));
    EXPECT_EQ(list->state().getSelectedPresetIndexForGuid(kChannel), indexOf(QStringLiteral("vocals")));
    savePng(QStringLiteral("preset_dialog_selection"));
}

TEST_F(PresetDialogTest, TypingSearchesAndAHiddenSelectionStaysSelected)
{
    open();
    select(QStringLiteral("Bright"));
    auto *edit = find<MorviSearchBar>(QStringLiteral("preset_search_field"))->lineEdit();
    edit->setFocus();
    // Uppercase on purpose: VOC has to match both Warm Vocal and vocals, so the search ignores
    // case and looks inside the name. Bright, the selected preset, drops out of the rows.
    QTest::keyClicks(edit, QStringLiteral("VOC"));
    ASSERT_TRUE(waitUntil([&] { return list->state().searchQuery == QStringLiteral("VOC"); }));
    // The query is already in the state, but the rows change only once that state has been
    // delivered to the widgets.
    ASSERT_TRUE(delivered());
    EXPECT_EQ(rowNames(), (QStringList{"Warm Vocal", "vocals"}));
    EXPECT_TRUE(enabled(QStringLiteral("preset_load_button")));
    EXPECT_TRUE(find(QStringLiteral("preset_selected_preview")));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return list->state().searchQuery == QStringLiteral("VO"); }));
}

TEST_F(PresetDialogTest, ANewDialogEmptiesThePreviousSearch)
{
    // The query lives in the list bloc, which outlasts a dialog. Setting it here, before any
    // dialog exists, stands for what an earlier dialog left behind.
    list->add(ModulePresetListSearchChanged(QStringLiteral("bright")));
    ASSERT_TRUE(waitUntil([&] { return list->state().searchQuery == QStringLiteral("bright"); }));
    open();
    EXPECT_TRUE(waitUntil([&] { return list->state().searchQuery.isEmpty(); }));
    ASSERT_TRUE(delivered());
    EXPECT_EQ(rowNames().size(), 3);
}

TEST_F(PresetDialogTest, DeleteRemovesTheSelectedPresetsFileWithoutAsking)
{
    open();
    select(QStringLiteral("Bright"));
    // Taken before the click, because the entry holding the path is gone from the list afterwards.
    const QString file = list->state().modulePresets[indexOf(QStringLiteral("Bright"))]->filePath;
    ASSERT_TRUE(QFile::exists(file));
    click(find(QStringLiteral("preset_delete_button")));
    EXPECT_TRUE(waitUntil([&] { return list->state().modulePresets.size() == 3; }));
    EXPECT_FALSE(QFile::exists(file));
    // The selection is stored by file name per guid, so it has to be dropped with the preset;
    // otherwise the buttons would stay enabled for a file that no longer exists.
    EXPECT_EQ(list->state().getSelectedPresetIndexForGuid(kChannel), std::nullopt);
    settle();
    EXPECT_FALSE(enabled(QStringLiteral("preset_delete_button")));
    EXPECT_EQ(rowNames(), (QStringList{"Warm Vocal", "vocals"}));
}

TEST_F(PresetDialogTest, APresetWhoseFileNameIsNotUtf8IsListedAndDeleted)
{
    // Named on disk in Latin-1, as another system may have left it.
    const QByteArray onDisk = QFile::encodeName(root.path()) + "/Caf\xe9.json";
    const QByteArray bytes = channelPreset(QStringLiteral("Café")).toFileBytes();
    // Uses the system call directly so that the single byte 0xE9 reaches the disk as it is. Going
    // through a QString would encode the name again, and é would become two bytes under UTF-8.
    const int fd = ::open(onDisk.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    // The list was read in SetUp, before this file existed, so it has to be read again: four
    // presets become five.
    runTask(list->read());
    ASSERT_TRUE(waitUntil([&] { return list->state().modulePresets.size() == 5; }));
    open();
    select(QStringLiteral("Café"));
    click(find(QStringLiteral("preset_delete_button")));
    EXPECT_TRUE(waitUntil([&] { return list->state().modulePresets.size() == 4; }));
    // Checks the raw byte name, since a path rebuilt from a QString might name a different file
    // and hide a failed delete.
    EXPECT_NE(::access(onDisk.constData(), F_OK), 0);
    EXPECT_EQ(indexOf(QStringLiteral("Café")), -1);
}

TEST_F(PresetDialogTest, LoadAppliesThePresetSetsTheBaselineAndCloses)
{
    DialogHost *host = open();
    // The host may be destroyed once it closes, so the final check goes through a QPointer and
    // accepts either a deleted host or one that is still closing.
    QPointer<DialogHost> h(host);
    select(QStringLiteral("Warm Vocal"));
    click(find(QStringLiteral("preset_load_button")));
    // Exactly one load, and its first control holds 80, the gain Warm Vocal was saved with.
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first()[0].riveControls[0].value, 80.0);
    EXPECT_TRUE(waitUntil([&] { return module->m_baseline == loaded.first(); })) << "the compare baseline is the preset";
    EXPECT_TRUE(waitUntil([&] { return h.isNull() || h->isClosing(); }));
}

TEST_F(PresetDialogTest, PartButtonsOfAStereoModuleChooseThePartOfTheCurrentPreview)
{
    open(true);
    select(QStringLiteral("Warm Vocal"));
    auto *left = find(QStringLiteral("preset_part_left_button"));
    ASSERT_TRUE(left);
    // One bloc holds the part and board choice, so a click under either preview can be checked in
    // the same state.
    auto &shared = find<PresetModulePreviewsDesktop>(QStringLiteral("preset_previews"))->sharedBloc();
    ASSERT_TRUE(waitUntil([&] { return shared.state().controller != nullptr; }));
    // Both subtitles carry the buttons of the shared holder.
    QList<QWidget *> rights;
    for (auto *w : window.findChildren<QWidget *>(QStringLiteral("preset_part_right_button")))
        rights << w;
    // find() would return just one of the two, so they are collected by name: one button per
    // preview subtitle.
    ASSERT_EQ(rights.size(), 2);
    click(rights.last());
    EXPECT_TRUE(waitUntil([&] { return shared.state().monoPartIndex == 1; })) << "left boards only: still shown, right marked";
    EXPECT_EQ(shared.state().controller->artboardName(), QStringLiteral("Main"));
    // The right button under the other preview leads to the same state, so the index stays 1 and
    // does not toggle back.
    click(rights.first());
    settle();
    EXPECT_EQ(shared.state().monoPartIndex, 1);
    click(left);
    EXPECT_TRUE(waitUntil([&] { return shared.state().monoPartIndex == 0; }));
    // A board tab under the current preview picks that board.
    click(find<PresetModulePreview>(QStringLiteral("preset_current_preview"))->findChild<QWidget *>(QStringLiteral("art_board_tab_1")));
    // The tab changes the board index and with it the controller's artboard, from Main to EQ.
    EXPECT_TRUE(waitUntil([&] { return shared.state().artboardIndex == 1; }));
    EXPECT_EQ(shared.state().controller->artboardName(), QStringLiteral("EQ"));
    savePng(QStringLiteral("preset_dialog_stereo"));
}

TEST_F(PresetDialogTest, SetInputsIgnoresEqualInputs)
{
    // Created without a parent, so the test owns the dialog and deletes it at the end.
    auto *dialog = new PresetDialog(inputs(), context());
    QPointer<PresetDialogDesktop> first(dialog->desktop());
    dialog->setInputs(inputs());
    // The same inner widget means nothing was rebuilt, although inputs() made a new object with a
    // new onLoad lambda.
    EXPECT_EQ(dialog->desktop(), first.data());
    auto changed = inputs();
    changed.label = QStringLiteral("H2S1");
    dialog->setInputs(changed);
    settle();
    // A changed label replaces the inner widget, and the QPointer turns null once the old one has
    // been destroyed.
    EXPECT_TRUE(first.isNull());
    delete dialog;
}

// Reaches the paste dialog the way a user does: select a preset in the load dialog, then press its
// paste button.
class PasteDialogTest : public PresetDialogTest {
protected:
    QWidget *tile(int i) const { return find(QStringLiteral("preset_paste_module_tile_%1").arg(i)); }
    // Dereferences the dialog without a check, so call it only while the paste dialog is open.
    PresetMultiPasteBloc &paste() const { return find<PresetPasteMultiple>(QStringLiteral("preset_paste_dialog"))->bloc(); }
    // Clicks the ModuleWidget inside the tile, not the tile itself.
    void tap(QWidget *cell)
    {
        ASSERT_TRUE(cell);
        auto *t = cell->findChild<ModuleWidget *>();
        ASSERT_TRUE(t);
        QTest::mouseClick(t, Qt::LeftButton, Qt::NoModifier, t->rect().center());
        settle();
    }
    // Returns the host of the load dialog, not of the paste dialog; the tests use it to see
    // whether the load dialog is hidden, closed or shown again.
    DialogHost *openPaste()
    {
        DialogHost *host = open();
        select(QStringLiteral("Warm Vocal"));
        click(find(QStringLiteral("preset_paste_multiple_button")));
        return host;
    }
};

TEST_F(PasteDialogTest, OpensMarkingTheSourceAndHidesTheLoadDialog)
{
    DialogHost *load = openPaste();
    ASSERT_TRUE(find(QStringLiteral("preset_paste_dialog")));
    EXPECT_FALSE(load->isVisible()) << "the Load Module Preset dialog draws nothing meanwhile";
    EXPECT_EQ(find(QStringLiteral("preset_paste_dialog_box"))->width(), 590);
    EXPECT_EQ(find(QStringLiteral("preset_paste_preview"))->size(), QSize(573, 348));
    ASSERT_TRUE(tile(0) && tile(1));
    EXPECT_FALSE(tile(2)) << "modules of other models are not listed";
    auto *selection = find<ModuleRepositorySelection>(QStringLiteral("module_repository_selection"));
    // The first tile is the module whose device URL was passed as sourceDeviceUrl, and it starts
    // out marked.
    EXPECT_EQ(selection->marks(), (QList<bool>{true, false}));

    // With a mixed selection the button marks every tile; pressed again when all are marked, it
    // clears them.
    click(find(QStringLiteral("preset_paste_select_all_button")));
    EXPECT_TRUE(waitUntil([&] { return selection->marks() == QList<bool>{true, true}; }));
    click(find(QStringLiteral("preset_paste_select_all_button")));
    EXPECT_TRUE(waitUntil([&] { return selection->marks() == QList<bool>{false, false}; }));
    tap(tile(1));
    EXPECT_TRUE(waitUntil([&] { return paste().state().isSelected(second) == true; }));
    EXPECT_TRUE(waitUntil([&] { return selection->marks() == QList<bool>{false, true}; }));
    savePng(QStringLiteral("preset_paste_dialog"));
}

TEST_F(PasteDialogTest, ModulesArrivingAndLeavingFollowTheList)
{
    openPaste();
    auto arriving = FakeModuleRepository::make(8, 4);
    // The source module leaves, second stays and a new one arrives, so one broadcast covers
    // removal and addition together.
    modules = {second, arriving};
    moduleList.add(modules);
    auto *selection = find<ModuleRepositorySelection>(QStringLiteral("module_repository_selection"));
    ASSERT_TRUE(waitUntil([&] { return paste().state().modules.size() == 2 && paste().state().modules[1].first == arriving; }));
    // The source's mark has left with it and second was never marked, so both remaining tiles are
    // unmarked. The tiles follow the bloc a little later, hence the second wait.
    EXPECT_TRUE(waitUntil([&] {
        return selection->tiles().size() == 2 && selection->marks() == QList<bool>{false, false};
    })) << "a new module shows unmarked";
}

TEST_F(PasteDialogTest, PasteWithTheSourceListedClosesBothDialogs)
{
    QPointer<DialogHost> load(openPaste());
    // The source is marked from the start, so this tap makes two marked modules.
    tap(tile(1));
    ASSERT_TRUE(waitUntil([&] { return paste().state().isSelected(second) == true; }));
    click(find(QStringLiteral("preset_paste_execute_button")));
    EXPECT_TRUE(waitUntil([&] { return load.isNull() || load->isClosing(); }));
    // Deletes the closed dialog now; until then find() could still return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(find(QStringLiteral("preset_paste_dialog")));
    // Both marked modules received the preset's values, without a control update.
    for (auto *m : {module.get(), second.get()}) {
        SCOPED_TRACE(m->id());
        EXPECT_FALSE(m->controlCalls.isEmpty());
        for (const auto &c : m->controlCalls)
            EXPECT_TRUE(c.suppress);
    }
    // This module has another guid and was never offered as a tile, so the paste must not reach
    // it.
    EXPECT_TRUE(foreign->controlCalls.isEmpty());
}

TEST_F(PasteDialogTest, PasteWithoutTheSourceListedShowsTheLoadDialogAgain)
{
    QPointer<DialogHost> load(openPaste());
    // Removing the source from the list also removes the only mark. The paste button then has no
    // target, and with the source gone the load dialog comes back instead of closing.
    modules = {second};
    moduleList.add(modules);
    ASSERT_TRUE(waitUntil([&] { return paste().state().modules.size() == 1; }));
    click(find(QStringLiteral("preset_paste_execute_button")));
    // The paste dialog counts as closed when its widget is gone or its host has begun to close.
    ASSERT_TRUE(waitUntil([&] {
        return !find(QStringLiteral("preset_paste_dialog")) || DialogHost::of(find(QStringLiteral("preset_paste_dialog")))->isClosing();
    }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    ASSERT_FALSE(load.isNull());
    EXPECT_FALSE(load->isClosing());
    EXPECT_TRUE(load->isVisible());
    EXPECT_TRUE(second->controlCalls.isEmpty()) << "nothing was marked";
}

TEST_F(PasteDialogTest, TheCloseIconShowsTheLoadDialogAgain)
{
    QPointer<DialogHost> load(openPaste());
    auto *close = find(QStringLiteral("preset_paste_close_button"));
    ASSERT_TRUE(close);
    QTest::mousePress(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
    QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
    // Without this the closed dialog could still be found below, waiting for its deferred
    // deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    ASSERT_FALSE(load.isNull());
    EXPECT_TRUE(load->isVisible());
    EXPECT_FALSE(find(QStringLiteral("preset_paste_dialog")));
}

}  // namespace

// A preview with no board to draw (a preset saved without values, an
// artboard its file lacks) shows no spinner: nothing is loading. A preset
// with values loads and the spinner goes too.
TEST(PresetModulePreviewView, NothingToDrawShowsNoSpinner)
{
    // A copy of the usual boards whose first entry names an artboard that does not exist in the
    // faceplate file.
    QList<RiveDatum> missing = testBoards();
    missing[0].riveArtboard = QStringLiteral("Nowhere");
    const struct {
        const char *what;
        QList<RiveDatum> boards;
        bool drawn;
    } cases[] = {{"no values", {}, false}, {"an artboard the file lacks", missing, false}, {"values", testBoards(), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PresetModulePreview preview(300, 150, PresetModulePreview::Inputs{testFaceplateFile(), 0, c.boards, nullptr}, nullptr, std::nullopt);
        // A child widget counts as visible only when its ancestors are shown. Without this the
        // spinner would be reported hidden in every case and the last check would prove nothing.
        preview.show();
        auto *spinner = preview.findChild<Spinner *>();
        ASSERT_NE(spinner, nullptr);
        // Loading ends in one of two ways, a controller or nothingToShow, so the wait accepts
        // both; the next check tells which one this case should reach.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return preview.bloc().state().controller != nullptr || preview.bloc().state().nothingToShow; }));
        EXPECT_EQ(preview.bloc().state().controller != nullptr, c.drawn);
        // The spinner is hidden after the state changes, so it gets up to two seconds to
        // disappear.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !spinner->isVisible(); }, std::chrono::seconds(2)))
            << "the preview spins for a board it will never draw";
    }
}

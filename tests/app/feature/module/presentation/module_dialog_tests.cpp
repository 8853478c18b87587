/*
 * Drives the module dialog and the boxes it opens (preset save and load, side chain popup, link
 * question) inside a real window, with fakes for the host, the modules and the editor. Tests put
 * fake modules into two lists, the host's and the creator's, open the dialog on one of them, click
 * widgets found by object name, and then read what the fakes recorded. Publishing a new list on
 * the creator's stream makes the dialog look its module up again, which is how reconnects are
 * played. Functions in the process-wide dialog services are replaced per test and restored in
 * teardown, after the window is gone.
 */
#include "board_fixture.h"

#include "fakes/stub_host_repository.h"
#include "fakes/test_gangs.h"
#include "feature/module/application/module_repository_absent.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/module/presentation/dialog/preset_save_dialog.h"
#include "feature/module/presentation/dialog/side_chain_selection_dialog.h"
#include "feature/module/presentation/rive/module_dialog_board.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/widgets/gang_icon/module_control_gang_icon.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using testing_support::waitUntil;

namespace {
// Plays the editor behind the dialog: getters return what a test has put into the public lists,
// and the two notification methods append their arguments to lists that tests read afterwards. The
// streams are handed out by reference, so a value a test publishes reaches the dialog's own
// subscription.
class FakeCreator : public ModuleDialogCreator {
public:
    QList<ModuleRepositoryPtr> m_modules;
    QList<HostRepositoryPtr> m_hosts;
    // No test here fills this, so editorPaths() reports an editor without paths.
    QList<Path> m_paths;
    // The four integers stand in the order moduleRemoved() receives them. It builds the record by
    // brace initialisation, so reordering the fields would swap the recorded values without a
    // compile error.
    struct Removed {
        ModuleRepositoryPtr module;
        int hostPathIndex, hostIndex, creatorPathIndex, row;
    };
    QList<Removed> removed;
    // One side chain message as sent: a pair is a bus number with its ARGB colour, and an empty
    // optional means that slot carries no pick. The colour is 64 bits wide because a value such as
    // 0xFF203040 does not fit a signed 32-bit integer.
    struct SideChain {
        DeviceUrl url;
        std::optional<std::pair<int, qint64>> first, second;
    };
    QList<SideChain> sideChains;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> listStream;
    morvi::Broadcast<bool> stereoStream;

    QList<ModuleRepositoryPtr> modules() const override { return m_modules; }
    morvi::Broadcast<QList<ModuleRepositoryPtr>> &moduleListStream() override { return listStream; }
    // Both host getters answer from one list, so a test cannot make the editor's hosts differ from
    // the creator's.
    QList<HostRepositoryPtr> hosts() const override { return m_hosts; }
    QList<HostRepositoryPtr> editorHosts() const override { return m_hosts; }
    QList<Path> editorPaths() const override { return m_paths; }
    morvi::Broadcast<bool> &moduleIsStereoUpdatedStream() override { return stereoStream; }
    void moduleRemoved(const ModuleRepositoryPtr &m, int hp, int hi, int cp, int row) override { removed.append({m, hp, hi, cp, row}); }
    void moduleSideChainUpdated(const DeviceUrl &url, std::optional<std::pair<int, qint64>> a,
                                std::optional<std::pair<int, qint64>> b) override
    {
        sideChains.append({url, a, b});
    }
};

// Shared by the fixture's host repository, the modules made for it and the popup's configuration,
// so they agree on which host they belong to.
const DeviceUrl kHost(QStringLiteral("127.0.0.1"), 50000);

// A save service whose writes all succeed at once, keeping what it was given.
std::function<morvi::Completer<void>(const ModulePreset &)> savesInto(QList<ModulePreset> &saves)
{
    // Captures the caller's list by reference, so the list has to outlive the function that is
    // installed in the services. The completer is completed before it is returned, which lets the
    // dialog carry on as after a finished write without the test completing anything.
    return [&saves](const ModulePreset &p) {
        saves << p;
        morvi::Completer<void> written;
        written.complete();
        return written;
    };
}
}  // namespace

// Owns the window, one host and the fake editor for a test. The helpers below open the dialog and
// reach its widgets by object name, and the subclassed fixture supplies the board file and boards
// that the modules draw.
class ModuleDialogTest : public BoardTestBase {
protected:
    void SetUp() override
    {
        BoardTestBase::SetUp();
        window = std::make_unique<QWidget>();
        // The size and position numbers in the tests start from this 1000 by 720 window.
        window->resize(1000, 720);
        window->setAutoFillBackground(true);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, QColor(0xFF121212));
        window->setPalette(pal);
        window->show();
        // The creator lists this one host, so it sits at index 0, which is also the hostIndex
        // given to modules and to the dialog's configuration.
        host = std::make_shared<StubHostRepository>(kHost.address, kHost.port);
        creator.m_hosts = {host};
        // A copy taken before the test body runs, because tests assign their own functions
        // straight into the shared object.
        saved = ModuleDialogServices::current();
    }
    void TearDown() override
    {
        // The window goes first, and the dialogs in it with it, while the creator they report to
        // still exists. As a member declared after the window, the creator would otherwise be
        // destroyed before it. The short spin then lets pending events run before the services
        // change back.
        window.reset();
        testing_support::spin(std::chrono::milliseconds(20));
        ModuleDialogServices::current() = saved;
    }
    // Makes a module and appends it to both the host's list and the creator's. Since it appends, a
    // test that loops or plays a reconnect has to clear both lists first, or the old instance
    // stays in them next to the new one. Calling it twice with the same id and slot gives two
    // instances of one device.
    std::shared_ptr<FakeModuleRepository> makeModule(int id, int slot, QStringList ports = {"in", "out"})
    {
        auto m = FakeModuleRepository::make(id, slot, ports, kHost);
        m->setBoards(testBoards());
        // Borrows the board file from the base fixture's module, so BoardTestBase::SetUp() must
        // have run before this.
        m->m_boardFile = module->m_boardFile;
        m->m_state.hostIndex = 0;
        host->modules << m;
        creator.m_modules << m;
        return m;
    }
    // Opens the dialog as a tile would, or as the creator grid would. The grid's four positions
    // are four different numbers, so an index that got mixed up on the way to moduleRemoved()
    // shows in the result. The returned pointer is owned by the dialog host and dangles once that
    // host is deleted.
    ModuleDialogV2 *openFor(ModuleRepositoryPtr m, bool fromCreator)
    {
        ModuleDialogConfig c;
        c.module = std::move(m);
        c.openedFromCreator = fromCreator;
        if (fromCreator) {
            c.creatorPathIndex = 2;
            c.hostPathIndex = 1;
            c.hostIndex = 0;
            c.row = 3;
        }
        // Kept as a QPointer: a closed host is deleted later from the event loop, and the pointer
        // then turns null by itself.
        dialogHost = ModuleDialogV2::open(window.get(), c, creator);
        settle(40);
        return static_cast<ModuleDialogV2 *>(dialogHost->content());
    }
    // The module dialog's "save preset" box, opened by its button.
    PresetSaveDialog *openSaveDialog(ModuleRepositoryPtr m)
    {
        openFor(std::move(m), false);
        click(find<SvgIconButton>("module_dialog_save_preset_button"));
        settle();
        return find<PresetSaveDialog>("preset_save_dialog");
    }
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return window->findChild<T *>(key);
    }
    // Lists the dialog's icon buttons that exist, whether active or greyed out. The result is
    // sorted because findChildren() follows the widget tree, so expected lists must be sorted too.
    QStringList shownButtons() const
    {
        QStringList out;
        for (auto *b : window->findChildren<SvgIconButton *>())
            if (b->objectName().startsWith("module_dialog_"))
                out << b->objectName();
        out.sort();
        return out;
    }
    // Sends the press to the widget itself at its centre, whatever may lie over it. The widget
    // must not be null.
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // The preset dialog's stand-in; its "Load Preset" sets the compare
    // baseline through the holder it was given, as the real one does.
    static DialogHost *openFakePresetDialog(const PresetDialogRequest &r)
    {
        auto *content = new QWidget;
        content->setObjectName("fake_preset_dialog");
        content->resize(200, 100);
        auto *load = new QPushButton("Load Preset", content);
        load->setObjectName("fake_preset_load_button");
        // The content widget is the connection's context, so the connection ends when the dialog's
        // content is destroyed. The compare holder is captured at opening time: a click after the
        // module was replaced would still go to the old holder, which the reconnect test relies
        // on.
        QObject::connect(load, &QPushButton::clicked, content, [compare = r.compareBloc] {
            ModulePreset p;
            p.fileName = QStringLiteral("Loaded");
            compare->add(ModuleComparePresetBaselineUpdated(p));
        });
        return DialogHost::open(r.window, content);
    }

    std::unique_ptr<QWidget> window;
    std::shared_ptr<StubHostRepository> host;
    FakeCreator creator;
    QPointer<DialogHost> dialogHost;
    ModuleDialogServices saved;
};

TEST_F(ModuleDialogTest, StereoModuleShowsLabelAndUnlinksAtOnce)
{
    auto m = makeModule(1, 1);
    m->m_stereo = true;
    m->m_state.pathLabel = QStringLiteral("Vocals");
    // The added board is the right-hand counterpart of the first and reuses its controls, so this
    // linked module has a board for each side.
    m->setBoards({testBoards()[0], testBoards()[1], testBoard(2, MonoPart::right, testBoards()[0].riveControls, "Main")});
    auto *dialog = openFor(m, true);
    ASSERT_NE(find<QLabel>("module_dialog_path_label"), nullptr);
    EXPECT_EQ(find<QLabel>("module_dialog_path_label")->text(), QStringLiteral("Vocals"));
    // A linked pair is one module, so it has no A and B tabs and shows a single path label
    // instead.
    EXPECT_EQ(find("module_dialog_mono_tab_A"), nullptr);
    EXPECT_EQ(find<QLabel>("module_dialog_audio_channel_text")->text(), QStringLiteral("STEREO"));
    auto *link = find<SvgIconButton>("module_dialog_stereo_link_button");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->toolTip(), QStringLiteral("Unlink"));
    window->grab().save(pngPath("module_dialog_stereo"));
    click(link);
    settle();
    // The request is there right after the click, with no confirm function installed by this test:
    // unlinking goes through directly, while linking asks, as the next test shows.
    EXPECT_EQ(m->setIsStereoValues, QList<bool>{false});
    EXPECT_TRUE(dialog->isVisible());
}

// Plays one stereo module split into two mono instances, in slots 3 and 4. The second one's
// original slot is 3, which ties it to the first. Opening the dialog on slot 4 has to show both
// halves and start on the second.
TEST_F(ModuleDialogTest, UnlinkedPairOpensOnTabBAndLinkAsksFirst)
{
    auto a = makeModule(2, 3);
    a->m_previousStereo = true;
    a->m_state.pathLabel = QStringLiteral("Left");
    auto b = makeModule(2, 4);
    b->m_previousStereo = true;
    b->m_originalSlot = 3;
    b->m_state.pathLabel = QStringLiteral("Right");
    QStringList asked;
    bool answer = true;
    // Records what was asked and answers from a variable, so the exact wording can be compared
    // below.
    ModuleDialogServices::current().confirm = [&](QWidget *, QString title, QString text) -> QCoro::Task<bool> {
        asked << title << text;
        co_return answer;
    };
    auto *dialog = openFor(b, true);
    EXPECT_EQ(dialog->activeTab(), 1);
    EXPECT_EQ(dialog->activeModule(), b);
    ASSERT_NE(find("module_dialog_mono_tab_A"), nullptr);
    ASSERT_NE(find("module_dialog_mono_tab_B"), nullptr);
    EXPECT_NE(find("module_dialog_audio_channel_mono_right_icon"), nullptr);
    EXPECT_EQ(find("module_dialog_unlinked_marker"), nullptr);  // only with tab A
    click(find<SvgIconButton>("module_dialog_stereo_link_button"));
    settle();
    EXPECT_EQ(asked, (QStringList{"Warning", "Switching back to Stereo will change your routing.\nAre you sure you want to proceed?"}));
    // Linked through the first slot's instance: the host keeps the one it is
    // given and drops the second slot's.
    EXPECT_EQ(a->setIsStereoValues, QList<bool>{true});
    // The second half must not get the request as well, or the link would be sent twice.
    EXPECT_TRUE(b->setIsStereoValues.isEmpty());
    a->m_stereo = false;  // the fake switched; the editor would re-resolve
    a->m_previousStereo = true;

    // Tab A: marker shown; closing the active tab A leaves B.
    click(find("module_dialog_mono_tab_A"));
    settle();
    EXPECT_EQ(dialog->activeTab(), 0);
    EXPECT_NE(find("module_dialog_unlinked_marker"), nullptr);
    window->grab().save(pngPath("module_dialog_unlinked_tab_a"));
    // Closes a tab only: the module stays in the creator's list, which is why publishing that same
    // list again restores the tab below. Tab B stays active when it does.
    click(find("module_dialog_mono_tab_A_close"));
    settle();
    EXPECT_EQ(dialog->activeTab(), 1);
    EXPECT_EQ(find("module_dialog_mono_tab_A"), nullptr);
    // The next module-list change brings tab A back.
    creator.listStream.add(creator.m_modules);
    settle();
    EXPECT_NE(find("module_dialog_mono_tab_A"), nullptr);
    EXPECT_EQ(dialog->activeTab(), 1);
}

// "Link" asked, then the module reconnects (new instances in the same
// slots): the question about the old instance goes with it, and an answer
// that still comes links nothing. Asked again, it links the new instance.
TEST_F(ModuleDialogTest, TheLinkQuestionEndsWithTheModuleItWasAskedFor)
{
    enum class Asking { overTheWindow, answeredLater };
    for (const Asking asking : {Asking::overTheWindow, Asking::answeredLater}) {
        SCOPED_TRACE(asking == Asking::overTheWindow ? "a question over the window" : "an answer that comes later");
        host->modules.clear();
        creator.m_modules.clear();
        // Each call makes a fresh pair in the same slots, so comparing pointers tells the old
        // instances from the new ones.
        const auto pair = [&] {
            auto a = makeModule(7, 3);
            a->m_previousStereo = true;
            auto b = makeModule(7, 4);
            b->m_previousStereo = true;
            b->m_originalSlot = 3;
            return std::pair{a, b};
        };
        const auto [a, b] = pair();
        morvi::Completer<bool> later;
        QPointer<DialogHost> question;
        // A lambda coroutine reads its captures through the closure object and not from its own
        // frame, so the function it was called through must stay alive while it waits. The next
        // loop pass assigns a new function, by which time the dialog and its question have been
        // closed.
        ModuleDialogServices::current().confirm = [&](QWidget *w, QString, QString) -> QCoro::Task<bool> {
            if (asking == Asking::answeredLater)
                co_return co_await later;
            auto *content = new QWidget;
            content->setObjectName(QStringLiteral("link_question"));
            content->resize(200, 100);
            question = DialogHost::open(w, content);
            const DialogHost::Choice choice = co_await question->result();
            // A choice that holds a value counts as yes. The test answers with
            // close(QVariant(true)); a question closed without a value links nothing.
            co_return choice.has_value();
        };
        auto *dialog = openFor(a, true);
        ASSERT_EQ(dialog->activeModule(), a);
        click(find<SvgIconButton>("module_dialog_stereo_link_button"));
        settle();
        // In the deferred pass no dialog is made, so there is no question pointer to check.
        ASSERT_TRUE(asking == Asking::answeredLater || question);

        // The module's connection ends and it comes back as new instances.
        host->modules.clear();
        creator.m_modules.clear();
        // Both lists were emptied just above, so the published list holds the new pair alone and
        // the dialog cannot resolve to the old instances.
        const auto [a2, b2] = pair();
        creator.listStream.add(creator.m_modules);
        settle();
        ASSERT_EQ(dialog->activeModule(), a2);
        if (asking == Asking::overTheWindow)
            EXPECT_TRUE(!question || question->isClosing()) << "the question outlived its module";
        else
            later.complete(true);
        settle();
        // Checked for the old pair and for the new first half: the late answer must neither reach
        // the instance it was asked for nor be passed on to its replacement.
        EXPECT_TRUE(a->setIsStereoValues.isEmpty());
        EXPECT_TRUE(b->setIsStereoValues.isEmpty());
        EXPECT_TRUE(a2->setIsStereoValues.isEmpty());

        // Asked for the instance shown now, "Yes" links it.
        later = morvi::Completer<bool>();
        // The completer was renewed just before this click because the deferred pass has already
        // used up the first one. Without that, the second question would be answered at once
        // instead of waiting.
        click(find<SvgIconButton>("module_dialog_stereo_link_button"));
        settle();
        if (asking == Asking::overTheWindow) {
            ASSERT_TRUE(question);
            question->close(QVariant(true));
        } else {
            later.complete(true);
        }
        settle();
        EXPECT_EQ(a2->setIsStereoValues, QList<bool>{true});
        EXPECT_TRUE(b2->setIsStereoValues.isEmpty());
        dialogHost->close();
        settle();
    }
}

// Which buttons exist depends on who opened the dialog and on the module. A tile gives three, the
// grid adds compare, remove and side chain, and the link button comes on top for a stereo module.
// A single-width dual channel module has several ports but no link button.
TEST_F(ModuleDialogTest, ButtonsByOpenerAndModule)
{
    struct Case {
        const char *name;
        bool fromCreator;
        bool stereo, previousStereo, singleWidthDual;
        QStringList buttons;
    };
    const QStringList tile{"module_dialog_gang_button", "module_dialog_load_preset_button", "module_dialog_save_preset_button"};
    const QStringList creatorMono{"module_dialog_compare_button", "module_dialog_gang_button",        "module_dialog_load_preset_button",
                                  "module_dialog_remove_button",  "module_dialog_save_preset_button", "module_dialog_sidechain_button"};
    QStringList creatorStereo = creatorMono;
    creatorStereo << "module_dialog_stereo_link_button";
    // The lists are compared with the sorted result of shownButtons(), so the appended name has to
    // be sorted in rather than left at the end.
    creatorStereo.sort();
    const Case cases[] = {
        {"from a tile", false, true, false, false, tile},
        {"mono from the grid", true, false, false, false, creatorMono},
        {"stereo from the grid", true, true, false, false, creatorStereo},
        {"single-width dual channel", true, false, false, true, creatorMono},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = makeModule(10, 1, {"in left", "in right", "out left", "out right"});
        m->m_stereo = c.stereo;
        m->m_previousStereo = c.previousStereo;
        m->m_singleWidthDual = c.singleWidthDual;
        openFor(m, c.fromCreator);
        EXPECT_EQ(shownButtons(), c.buttons);
        dialogHost->close();
        settle();
        // The module of this pass must leave both lists, since the next pass makes another one
        // with the same id and slot.
        host->modules.clear();
        creator.m_modules.clear();
    }
}

// The button exists in each case and differs in being active. It takes both a bus that lies on a
// path and a module port named "auxiliary"; removing either one greys it out.
TEST_F(ModuleDialogTest, SideChainEnabledOnlyWithBusAndAuxiliaryPort)
{
    struct Case {
        const char *name;
        bool busWithPath;
        bool auxiliary;
        bool enabled;
    };
    const Case cases[] = {
        {"both", true, true, true}, {"no bus with a path", false, true, false}, {"no auxiliary port", true, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bus list is set before the dialog opens, because the button's state is read right
        // after opening. An empty path index stands for a bus that is on no path.
        host->data.busses = {Bus(1, 0xFFFF0000, c.busWithPath ? std::optional<int>(0) : std::nullopt)};
        auto m = makeModule(11, 1, c.auxiliary ? QStringList{"in", "out", "auxiliary"} : QStringList{"in", "out"});
        openFor(m, true);
        EXPECT_EQ(find<SvgIconButton>("module_dialog_sidechain_button")->isActive(), c.enabled);
        dialogHost->close();
        settle();
        host->modules.clear();
        creator.m_modules.clear();
    }
}

// The module dialog steps aside for the preset dialog instead of closing: its host is hidden, the
// content object stays the same, and both come back when the preset dialog ends.
TEST_F(ModuleDialogTest, PresetLoadHidesTheDialogUntilItCloses)
{
    auto m = makeModule(12, 2);
    QPointer<DialogHost> preset;
    PresetDialogRequest request;
    ModuleDialogServices::current().openPresetDialog = [&](const PresetDialogRequest &r) {
        // Copied, because the reference is only good during the call and the fields are checked
        // after the event loop has run.
        request = r;
        preset = openFakePresetDialog(r);
        return preset.data();
    };
    auto *dialog = openFor(m, false);
    click(find<SvgIconButton>("module_dialog_load_preset_button"));
    settle();
    ASSERT_TRUE(preset);
    EXPECT_TRUE(dialog->isHiddenForPreset());
    EXPECT_FALSE(dialogHost->isVisible());
    // Host index 0 is shown counting from one, and the module sits in slot 2, hence H1S2.
    EXPECT_EQ(request.label, QStringLiteral("H1S2"));
    EXPECT_EQ(request.riveData.size(), 2);
    preset->close();
    settle();
    EXPECT_FALSE(dialog->isHiddenForPreset());
    EXPECT_TRUE(dialogHost->isVisible());
}

TEST_F(ModuleDialogTest, SizeFollowsTheWindowAndRemoveReachesTheEditor)
{
    auto m = makeModule(13, 1);
    auto *dialog = openFor(m, true);
    // At this window size the board is 0.8 of the window's width: 1000 gives 800.
    EXPECT_NEAR(dialog->boardSize().width(), 800, 0.01);
    EXPECT_NEAR(dialog->boardSize().height(), 499.17, 0.01);
    EXPECT_EQ(dialog->size(), QSize(812, 580));  // 579.17 rounded up
    // The frame takes 6 pixels on the left and right and 40 above and below the board: 6 + 800 + 6
    // = 812 and 40 + 500 + 40 = 580.
    EXPECT_EQ(dialog->boardArea()->geometry(), QRect(6, 40, 800, 500));
    window->grab().save(pngPath("module_dialog_mono_creator"));
    click(find<SvgIconButton>("module_dialog_remove_button"));
    settle();
    ASSERT_EQ(creator.removed.size(), 1);
    EXPECT_EQ(creator.removed[0].module, m);
    EXPECT_EQ(std::make_tuple(creator.removed[0].hostPathIndex, creator.removed[0].hostIndex, creator.removed[0].creatorPathIndex,
                              creator.removed[0].row),
              std::make_tuple(1, 0, 2, 3));
    // Removing also closes the dialog. Depending on how far the event loop got, its host is still
    // closing or already deleted, and both count.
    EXPECT_TRUE(!dialogHost || dialogHost->isClosing());
}

TEST_F(ModuleDialogTest, KeepsFollowingTheWindowWhenItChangesSize)
{
    auto *dialog = openFor(makeModule(13, 1), true);
    ASSERT_EQ(dialog->size(), QSize(812, 580));
    const struct {
        int windowWidth;
        // The height stays 720 throughout, so the size is not simply proportional to the width:
        // 1600 gives a board 893 wide, far less than double. The last row returns to the starting
        // width and must give the starting size, which shows that nothing adds up over several
        // resizes.
        QSize dialog;
    } cases[] = {{1600, QSize(905, 637)}, {700, QSize(642, 474)}, {1000, QSize(812, 580)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windowWidth);
        window->resize(c.windowWidth, 720);
        // The window system may apply a resize later, so the geometry is read once the window
        // reports its new width.
        ASSERT_TRUE(waitUntil([&] { return window->width() == c.windowWidth; }));
        EXPECT_EQ(dialog->size(), c.dialog);
        EXPECT_LE(dialog->width(), window->width());
        EXPECT_EQ(dialog->boardArea()->geometry(), QRect(6, 40, c.dialog.width() - 12, c.dialog.height() - 80));
        const QPoint at = dialog->mapTo(window.get(), QPoint(0, 0));
        // Centred with whole-number division, so an odd remainder goes to the right: for 1600 that
        // is (1600 - 905) / 2 = 347, leaving 348 on the other side.
        EXPECT_EQ(at, QPoint((c.windowWidth - c.dialog.width()) / 2, (720 - c.dialog.height()) / 2));
        auto *lower = find("module_dialog_lower");
        ASSERT_NE(lower, nullptr);
        // QRect::bottom() is the last row inside the rectangle, so one is added to compare it with
        // a height. The lower bar must end exactly at the dialog's lower edge.
        EXPECT_EQ(lower->geometry().bottom() + 1, dialog->height());
        EXPECT_EQ(lower->width(), dialog->width());
    }
}

TEST_F(ModuleDialogTest, ClosesWhenTheModuleLeavesTheList)
{
    auto m = makeModule(14, 1);
    creator.m_modules.clear();
    host->modules.clear();
    // Keeps both lists non-empty, so the dialog closes because its own module is missing from them
    // and not because there are no modules.
    auto other = makeModule(15, 2);
    // Resolved against the list, the dialog's module is still found through
    // its own repository; a list without any instance closes it.
    openFor(m, true);
    ASSERT_TRUE(dialogHost);
    ModuleDialogV2 *dialog = static_cast<ModuleDialogV2 *>(dialogHost->content());
    dialog->handleTabClosed(0);
    settle();
    // Stricter than a check for closing: after the events have run, the host must be deleted and
    // the pointer null.
    EXPECT_FALSE(dialogHost);
    Q_UNUSED(other);
}

// Builds the popup directly on the stack, without a dialog host, and checks its size, its place,
// the preselected bus and what a click sends. A click on a bus must report through the creator,
// update the module's state and call onClose once.
TEST_F(ModuleDialogTest, SideChainPopupSizesAndPicks)
{
    struct Case {
        const char *name;
        int busses;
        bool dual;
        int width;
        bool slots;
    };
    const Case cases[] = {
        {"two of three with a path", 2, false, 176, false}, {"dual side chain", 2, true, 281, true}, {"ten busses", 10, false, 437, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host->data.busses.clear();
        // Bus numbers start at 1 while path indexes start at 0. The colours are multiples of
        // 0x203040, so bus 1 is 0xFF203040. From the eighth bus on the product needs more than 24
        // bits, but the carry falls into alpha bits that are already set.
        for (int i = 0; i < c.busses; ++i)
            host->data.busses << Bus(i + 1, 0xFF000000 | (0x203040 * (i + 1)), i);
        host->data.busses << Bus(c.busses + 1, 0xFF00FF00, std::nullopt);  // no path: not offered
        auto m = makeModule(16, 1, {"in", "out", "auxiliary"});
        ModuleBloc bloc(m);
        SideChainSelectionDialog::Config config;
        config.anchor = QPoint(500, 300);
        config.hostUrl = kHost;
        config.deviceUrl = m->deviceUrl();
        config.canDualSideChain = c.dual;
        config.busNumber = 2;
        SideChainSelectionDialog popup(config, bloc, creator);
        EXPECT_EQ(popup.busses().size(), c.busses);
        EXPECT_EQ(popup.width(), c.width);
        EXPECT_EQ(popup.findChild<QWidget *>("side_chain_slot_list") != nullptr, c.slots);
        // The popup is centred on a point 12 pixels right of the anchor and placed 40 below it.
        // Width 176 gives 512 - 87.5 = 424.5, rounded to 425; width 281 gives 512 - 140 = 372;
        // width 437 gives 512 - 218 = 294. The y value is 300 + 40.
        EXPECT_EQ(popup.popupPosition(), QPoint(int(std::lround(500 + 12 - (c.width - 1) / 2.0)), 340));
        auto *busList = popup.findChild<QWidget *>("side_chain_bus_list");
        ASSERT_NE(busList, nullptr);
        const auto cells = busList->findChildren<_ItemButton *>();
        ASSERT_EQ(cells.size(), c.busses);
        // Cells follow the bus order, so bus number 2 from the configuration is the cell at index
        // 1.
        EXPECT_TRUE(cells[1]->isSelected());  // bus 2
        EXPECT_EQ(cells[1]->borderColor(), QColor(0xFFE0E0E0));
        EXPECT_NE(popup.findChild<QLabel *>("side_chain_selection_bus_label_1"), nullptr);
        int closed = 0;
        popup.onClose = [&] { ++closed; };
        if (c.dual) {
            // Picking a slot changes where the next bus goes and does not close the popup, which
            // is why the close count below is still one.
            click(popup.findChild<QWidget *>("side_chain_slot_list")->findChildren<_ItemButton *>()[1]);
            EXPECT_EQ(popup.selectedSlot(), 1);
        }
        click(popup.findChild<QWidget *>("side_chain_bus_list")->findChildren<_ItemButton *>()[0]);
        settle();
        EXPECT_EQ(closed, 1);
        ASSERT_FALSE(creator.sideChains.isEmpty());
        const auto &sent = creator.sideChains.last();
        EXPECT_EQ(sent.url, m->deviceUrl());
        if (c.dual) {
            // With the second slot selected, the first pair is sent empty and bus 1 arrives in the
            // second. Without slots the same click fills the first pair.
            EXPECT_FALSE(sent.first);
            EXPECT_EQ(sent.second, std::make_pair(1, qint64(0xFF203040)));
            EXPECT_EQ(bloc.state().secondChainedBusNumber, 1);
        } else {
            EXPECT_EQ(sent.first, std::make_pair(1, qint64(0xFF203040)));
            EXPECT_EQ(bloc.state().chainedBusNumber, 1);
        }
        if (c.dual) {
            QWidget frame;
            frame.resize(popup.width() + 40, popup.height() + 40);
            frame.setAutoFillBackground(true);
            QPalette pal = frame.palette();
            pal.setColor(QPalette::Window, QColor(0xFF3A3A3A));
            frame.setPalette(pal);
            popup.setParent(&frame);
            popup.move(20, 20);
            frame.show();
            settle();
            frame.grab().save(pngPath("side_chain_popup_dual"));
            // The popup lives on the stack, but a parent widget deletes its children. It has to
            // leave the frame before the frame goes out of scope here, or it would be destroyed
            // twice.
            popup.setParent(nullptr);
        }
        bloc.close();
        host->modules.clear();
        creator.m_modules.clear();
    }
}

TEST_F(ModuleDialogTest, SideChainButtonOpensThePopupUnderIt)
{
    host->data.busses = {Bus(1, 0xFFFF0000, 0), Bus(2, 0xFF00AAFF, 1)};
    auto m = makeModule(17, 1, {"in", "out", "auxiliary"});
    openFor(m, true);
    auto *button = find<SvgIconButton>("module_dialog_sidechain_button");
    click(button);
    settle();
    auto *popup = find<SideChainSelectionDialog>("side_chain_selection_dialog");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->anchorPosition(), button->mapToGlobal(QPoint(0, 0)));
    window->grab().save(pngPath("module_dialog_side_chain_popup"));

    // Under the button while it fits there, else above it pointing down; the
    // module dialog is centred again when the window changes size, and the
    // popup follows its button.
    auto windowRect = [&](QWidget *w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    window->resize(1000, 900);
    settle();
    // The dialog moves by half the change of height: the least height the popup fits under it.
    const int fits = 2 * (windowRect(popup).bottom() + 1) - 900;
    // Starts with room below, then tests 3 pixels on either side of the limit, which leaves space
    // for the half pixels lost in centring, and ends at the usual height.
    for (const int height : {900, fits + 3, fits - 3, 720}) {
        SCOPED_TRACE(height);
        window->resize(1000, height);
        settle();
        // The popup must be the same object after each resize: it is moved along with its button
        // and not closed and opened again.
        ASSERT_EQ(find<SideChainSelectionDialog>("side_chain_selection_dialog"), popup);
        EXPECT_EQ(popup->anchorPosition(), button->mapToGlobal(QPoint(0, 0)));
        const QRect p = windowRect(popup);
        const QRect b = windowRect(button);
        EXPECT_EQ(p.topLeft(), popup->positionIn(*window));
        EXPECT_NEAR(p.left() + popup->contentWidth() / 2, b.left() + 12, 1);  // the pointer
        EXPECT_EQ(popup->isAbove(), height < fits);
        if (popup->isAbove()) {
            // Above, the popup ends 16 pixels over the button's top edge; below, it starts 40
            // pixels under that same edge.
            EXPECT_EQ(p.bottom() + 1, b.top() - 16);
        } else {
            EXPECT_EQ(p.top(), b.top() + 40);
            EXPECT_LE(p.bottom() + 1, window->height());
        }
    }
    window->grab().save(pngPath("module_dialog_side_chain_popup_above"));
}

// A name the store refuses keeps "Save" grey and says why where a failed
// write does; a name it takes clears that again.
TEST_F(ModuleDialogTest, ARefusedPresetNameSaysWhyUnderTheField)
{
    QList<ModulePreset> saves;
    ModuleDialogServices::current().savePreset = savesInto(saves);
    auto *box = openSaveDialog(makeModule(19, 1));
    ASSERT_NE(box, nullptr);
    auto *field = box->findChild<QLineEdit *>("preset_save_name_field");
    auto *error = box->findChild<QLabel *>("preset_save_error");
    auto *save = box->findChild<QWidget *>("preset_save_button");
    ASSERT_TRUE(field && error && save);
    // The accepted name comes last on purpose: a successful save closes the box, so no further row
    // could be typed into it.
    struct Case {
        const char *what;
        QString typed;
        QString why;  // empty: saved
    };
    const Case cases[] = {
        {"a folder in it", QStringLiteral("a/b"), QStringLiteral("A preset name cannot contain \"/\".")},
        {"too long", QString(300, QLatin1Char('x')), QStringLiteral("The preset name is too long.")},
        {"just short enough, after a refused one", QString(250, QLatin1Char('x')), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        field->clear();
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(error->isVisible(), !c.why.isEmpty());
        if (!c.why.isEmpty())
            EXPECT_EQ(error->text(), c.why);
        EXPECT_EQ(box->canSave(), c.why.isEmpty());
        const qsizetype before = saves.size();
        // Clicked in the refused cases as well, to show that the grey button writes nothing: the
        // count grows by one for an accepted name and by zero otherwise.
        click(save);
        EXPECT_EQ(saves.size() - before, c.why.isEmpty() ? 1 : 0);
    }
}

TEST_F(ModuleDialogTest, AFailedPresetWriteKeepsTheSaveDialogOpenAndSaysSo)
{
    QList<morvi::Completer<void>> writes;
    // Hands out a write that stays open and keeps its completer in the list, so the test decides
    // later whether that write fails or succeeds. The write is counted at the moment the dialog
    // asks for it.
    ModuleDialogServices::current().savePreset = [&](const ModulePreset &) {
        writes << morvi::Completer<void>();
        return writes.last();
    };
    auto m = makeModule(18, 1);
    auto *box = openSaveDialog(m);
    ASSERT_NE(box, nullptr);
    // Watches the box's own host, since box itself would dangle once that host has been deleted.
    QPointer<DialogHost> hp(DialogHost::of(box));
    auto *field = box->findChild<QLineEdit *>("preset_save_name_field");
    auto *error = box->findChild<QLabel *>("preset_save_error");
    ASSERT_NE(error, nullptr);
    QTest::keyClicks(field, "Warm Vocal");
    click(box->findChild<QWidget *>("preset_save_button"));
    ASSERT_EQ(writes.size(), 1);
    // Waiting for the file: no second write, no baseline yet.
    click(box->findChild<QWidget *>("preset_save_button"));
    EXPECT_EQ(writes.size(), 1);
    EXPECT_TRUE(m->compareBaselineControlValues().isEmpty());

    // The label gives a short message and the tooltip carries the reason from the exception, so a
    // long system text does not have to fit in the box.
    writes[0].failWith(std::runtime_error("could not save Warm Vocal.json: No space left on device"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Could not save the preset"));
    EXPECT_TRUE(error->toolTip().contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(hp && !hp->isClosing());
    EXPECT_TRUE(m->compareBaselineControlValues().isEmpty());
    window->grab().save(pngPath("preset_save_dialog_failed"));

    // Tried again and written: baseline set, closed.
    click(box->findChild<QWidget *>("preset_save_button"));
    // A second write being started shows that the failure has released the block on repeated saves
    // seen above.
    ASSERT_EQ(writes.size(), 2);
    writes[1].complete();
    ASSERT_TRUE(waitUntil([&] { return !hp || hp->isClosing(); }));
    EXPECT_TRUE(waitUntil([&] { return m->compareBaselineControlValues().size() == 2; }));
}

// First checks the name rule on boxes made without a host, one per row, then saves once through
// the module dialog and follows the preset to its end.
TEST_F(ModuleDialogTest, PresetSaveTable)
{
    QList<ModulePreset> saves;
    ModuleDialogServices::current().savePreset = savesInto(saves);
    struct Case {
        QString text;
        bool enabled;
    };
    // With ".json" a file name holds at most 255 bytes of UTF-8.
    const Case cases[] = {{"", false},
                          {"Warm", true},
                          {"   ", true},
                          {"a/b", false},
                          {QString("x") + QChar(0), false},
                          {QString(250, QChar('a')), true},
                          {QString(251, QChar('a')), false},
                          {QString(125, QChar(0xDC)), true},
                          {QString(130, QChar(0xDC)), false}};
    // The limit counts bytes, not characters. 250 letters plus the 5 bytes of ".json" make 255 and
    // pass; 251 make 256 and fail. The letter 0xDC takes two bytes in UTF-8, so 125 of them make
    // 250 and pass, while 130 make 260 and fail. Blanks are accepted as a name, but a slash or a
    // null character is not.
    auto m = makeModule(18, 1);
    ModuleCompareBloc compare(m);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        PresetSaveDialog dialog(m, compare);
        auto *field = dialog.findChild<QLineEdit *>("preset_save_name_field");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Module preset name"));
        field->setText(c.text);
        EXPECT_EQ(dialog.canSave(), c.enabled);
    }
    compare.close();
    // Through the module dialog: typed, saved, baseline set, closed.
    auto *box = openSaveDialog(m);
    ASSERT_NE(box, nullptr);
    QPointer<DialogHost> hp(DialogHost::of(box));
    EXPECT_EQ(box->parentWidget()->size(), QSize(350, 132));
    auto *field = box->findChild<QLineEdit *>("preset_save_name_field");
    // The field takes the focus without a click, so the user can type at once. Focus may arrive a
    // little later, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }, std::chrono::seconds(1)));
    QTest::keyClicks(field, "Warm Vocal");
    window->grab().save(pngPath("preset_save_dialog"));
    click(box->findChild<QWidget *>("preset_save_button"));
    settle();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].fileName, QStringLiteral("Warm Vocal"));
    EXPECT_EQ(saves[0].guid, m->modelGuid());
    // The preset carries the module's current values and its model id, so it holds what the module
    // had at the time of saving.
    EXPECT_EQ(saves[0].controlData, *m->riveData());
    EXPECT_EQ(m->compareBaselineControlValues().size(), 2);
    EXPECT_TRUE(!hp || hp->isClosing());
    EXPECT_EQ(static_cast<ModuleDialogV2 *>(dialogHost->content())->compareBloc()->state().baselineControlValues.size(), 4);
}

// A host that reconnects hands out new repositories: the dialog shows the new
// instance with new state holders, and a sub-dialog made for the old ones
// closes instead of acting on them.
TEST_F(ModuleDialogTest, SubDialogsCloseWhenTheModuleListReplacesTheirStateHolders)
{
    struct Case {
        const char *name;
        const char *opener;
        // The sub-dialog's host and the button that would act on the old holders.
        std::function<std::pair<DialogHost *, QWidget *>()> opened;
    };
    QList<ModulePreset> saves;
    ModuleDialogServices::current().savePreset = savesInto(saves);
    ModuleDialogServices::current().openPresetDialog = [&](const PresetDialogRequest &r) { return openFakePresetDialog(r); };
    const Case cases[] = {
        {"preset save", "module_dialog_save_preset_button",
         [&]() -> std::pair<DialogHost *, QWidget *> {
             // Called repeatedly while the test waits for the box and once more to fetch the
             // result, so "Warm" may be typed more than once. That does no harm, as the name only
             // has to be valid for the save button to become active.
             auto *box = find<PresetSaveDialog>("preset_save_dialog");
             if (!box)
                 return {nullptr, nullptr};
             QTest::keyClicks(box->findChild<QLineEdit *>("preset_save_name_field"), "Warm");
             return {DialogHost::of(box), box->findChild<QWidget *>("preset_save_button")};
         }},
        {"side chain", "module_dialog_sidechain_button",
         [&]() -> std::pair<DialogHost *, QWidget *> {
             auto *popup = find<SideChainSelectionDialog>("side_chain_selection_dialog");
             if (!popup)
                 return {nullptr, nullptr};
             // value(0) gives null for an empty list instead of reading past its end, and the
             // assertion on the button below then reports it.
             return {DialogHost::of(popup), popup->findChild<QWidget *>("side_chain_bus_list")->findChildren<_ItemButton *>().value(0)};
         }},
        {"preset load", "module_dialog_load_preset_button",
         [&]() -> std::pair<DialogHost *, QWidget *> {
             auto *content = find("fake_preset_dialog");
             if (!content)
                 return {nullptr, nullptr};
             return {DialogHost::of(content), content->findChild<QWidget *>("fake_preset_load_button")};
         }},
    };
    host->data.busses = {Bus(1, 0xFFFF0000, 0)};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host->modules.clear();
        creator.m_modules.clear();
        auto before = makeModule(30, 2, {"in", "out", "auxiliary"});
        auto *dialog = openFor(before, true);
        click(find<SvgIconButton>(c.opener));
        ASSERT_TRUE(waitUntil([&] { return c.opened().first != nullptr; }, std::chrono::seconds(2)));
        const auto [subHost, button] = c.opened();
        // Guarded pointers, because replacing the module may delete the sub-dialog together with
        // its button before they are looked at again.
        QPointer<DialogHost> sub(subHost);
        QPointer<QWidget> act(button);
        ASSERT_TRUE(act);

        // Reconnected: the same module (device URL) as a new repository.
        host->modules.clear();
        creator.m_modules.clear();
        auto after = makeModule(30, 2, {"in", "out", "auxiliary"});
        creator.listStream.add(creator.m_modules);
        ASSERT_TRUE(waitUntil([&] { return dialog->activeModule() == after; }, std::chrono::seconds(2)));
        EXPECT_TRUE(!sub || sub->isClosing());
        // Tries the old button if it can still be seen. Such a click must have no effect, which
        // the empty save and side chain lists show afterwards.
        if (act && act->isVisible())
            click(act);
        // Deferred deletions are carried out here and now, so the next check can demand that the
        // sub-dialog is gone and not merely closing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(sub);
        EXPECT_TRUE(saves.isEmpty());
        EXPECT_TRUE(creator.sideChains.isEmpty());
        // The dialog goes on with the new holders, shown again after the preset dialog.
        ASSERT_TRUE(waitUntil([&] { return !dialog->isHiddenForPreset() && dialogHost->isVisible(); }, std::chrono::seconds(2)));
        ASSERT_NE(dialog->compareBloc(), nullptr);
        // Still disabled, so no compare baseline has come over from the old state, including from
        // the fake load button.
        EXPECT_EQ(dialog->compareBloc()->state().status, ModuleCompareStatus::disabled);
        dialogHost->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The board tag's gang mark follows gangs made and removed while it is shown.
TEST_F(ModuleDialogTest, BoardTagFollowsTheGangs)
{
    // Declared before the dialog opens, since the tag's mark takes its state from the gangs that
    // exist.
    TestGangs gangs;
    auto m = makeModule(31, 2);
    openFor(m, true);
    auto *tag = find("module_dialog_board_tag");
    ASSERT_NE(tag, nullptr);
    auto *icon = tag->findChild<ModuleControlGangIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    const int plainWidth = tag->width();
    // The module sits in slot 2, which makes it a member of this gang of slots 2 and 3.
    gangs.create(m->hostUrl().url(), {2, 3}, 0xFF22AAFF);
    ASSERT_TRUE(waitUntil([&] { return icon->color() == std::optional<quint32>(0xFF22AAFF) && icon->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_GT(tag->width(), plainWidth);
    gangs.removeAll();
    ASSERT_TRUE(waitUntil([&] { return !icon->color() && !icon->isVisible(); }, std::chrono::seconds(2)));
    // Back to exactly the earlier width: the hidden mark must not leave its space reserved in the
    // tag.
    EXPECT_EQ(tag->width(), plainWidth);
}

// While its module is away the dialog shows a stand-in: it says so, draws
// the last values dimmed on a board that turns no knob, and offers nothing
// that sends to the module or reads its values. Gangs and removing the
// module from its path stay.
TEST_F(ModuleDialogTest, AnAwayModuleSaysSoAndOffersNoValueAction)
{
    QList<ModulePreset> saves;
    ModuleDialogServices::current().savePreset = savesInto(saves);
    int presetDialogs = 0;
    // The counters show whether a pressed button got through. The confirm function below answers
    // yes, so a question that did appear would also carry its action on.
    ModuleDialogServices::current().openPresetDialog = [&](const PresetDialogRequest &r) {
        ++presetDialogs;
        return openFakePresetDialog(r);
    };
    int questions = 0;
    ModuleDialogServices::current().confirm = [&](QWidget *, QString, QString) -> QCoro::Task<bool> {
        ++questions;
        co_return true;
    };
    host->data.busses = {Bus(1, 0xFFFF0000, 0)};
    struct Case {
        const char *name;
        bool fromCreator;
        bool stereo, previousStereo;
        QStringList offered;  // the buttons still active
    };
    const Case cases[] = {
        {"from a tile", false, false, false, {"module_dialog_gang_button"}},
        {"a linked module from the grid", true, true, true, {"module_dialog_gang_button", "module_dialog_remove_button"}},
        {"an unlinked half from the grid", true, false, true, {"module_dialog_gang_button", "module_dialog_remove_button"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto live = makeModule(30, 3, {"in", "out", "auxiliary"});
        live->m_stereo = c.stereo;
        live->m_previousStereo = c.previousStereo;
        live->setBoards(testBoardsWithGain(73));
        // The absent repository is made from the live one, so link state and boards have to be set
        // before this. It then takes the live module's place in both lists, which makeModule() had
        // filled.
        const ModuleRepositoryPtr away = ModuleRepositoryAbsent::of(*live);
        host->modules = {away};
        creator.m_modules = {away};
        auto *dialog = openFor(away, c.fromCreator);
        ASSERT_EQ(dialog->activeModule(), away);

        auto *note = find<QLabel>("module_dialog_away_note");
        EXPECT_NE(note, nullptr) << "the dialog does not say the module is away";
        if (note) {
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), ModuleDialogV2::awayNote());
        }
        QStringList offered;
        for (auto *b : window->findChildren<SvgIconButton *>())
            if (b->objectName().startsWith("module_dialog_") && b->isActive())
                offered << b->objectName();
        offered.sort();
        EXPECT_EQ(offered, c.offered);
        // Pressed anyway, none of them opens or sends anything.
        for (const char *key : {"module_dialog_save_preset_button", "module_dialog_load_preset_button", "module_dialog_stereo_link_button",
                                "module_dialog_sidechain_button", "module_dialog_compare_button"})
            if (auto *b = find<SvgIconButton>(key))
                click(b);
        settle();
        EXPECT_EQ(find("preset_save_dialog"), nullptr);
        EXPECT_EQ(find("side_chain_selection_dialog"), nullptr);
        EXPECT_EQ(presetDialogs, 0);
        EXPECT_EQ(questions, 0);
        EXPECT_EQ(dialog->compareBloc()->state().status, ModuleCompareStatus::disabled);

        // The faceplate: the last values, dimmed, and a drag turns no knob.
        ModuleRiveBoard *board = dialog->boardArea()->dialogBoard()->board();
        ASSERT_NE(board, nullptr);
        ASSERT_NE(board->scene(), nullptr) << "the board of the values it left with";
        // A missing value becomes -1, far from 73, so the check fails cleanly instead of reading
        // an empty optional.
        EXPECT_NEAR(board->scene()->number("gain").value_or(-1), 73, 1e-6);
        EXPECT_FALSE(board->takesInput());
        // A point a fifth of the way across the artboard and halfway down, where the test board
        // has its knob. The drag then goes 40 pixels up in two steps.
        const QPointF knob(board->artboardRect().left() + board->artboardRect().width() * 0.2, board->artboardRect().center().y());
        press(board, knob);
        move(board, knob + QPointF(0, -20));
        move(board, knob + QPointF(0, -40));
        release(board, knob + QPointF(0, -40));
        // Moves are passed on by a timer, so the value is compared once it has stopped. Otherwise
        // a change still under way would be missed.
        ASSERT_TRUE(waitUntil([&] { return !board->isMoveTimerActive(); }));
        EXPECT_NEAR(board->scene()->number("gain").value_or(-1), 73, 1e-6);
        // Numbers the pictures by the row's position in the table. This works because c is a
        // reference into the array; with a copy the subtraction would be meaningless.
        window->grab().save(pngPath(QStringLiteral("module_dialog_away_") + QString::number(int(&c - cases))));
        dialogHost->close();
        settle();
        host->modules.clear();
        creator.m_modules.clear();
    }
}

// The module goes and comes back while its dialog is open: the dialog
// follows the instance in its slot each time (the host's module list tells
// it), and once the module is back it is live again and keeps no stand-in.
TEST_F(ModuleDialogTest, TheDialogFollowsItsModuleAwayAndBack)
{
    QList<ModulePreset> saves;
    ModuleDialogServices::current().savePreset = savesInto(saves);
    auto live = makeModule(31, 2);
    live->setBoards(testBoardsWithGain(61));
    auto *dialog = openFor(live, true);
    // Looks the button up again on each call, since following another instance may rebuild the
    // dialog's buttons.
    const auto saveActive = [&] { return find<SvgIconButton>("module_dialog_save_preset_button")->isActive(); };
    ASSERT_TRUE(saveActive());
    EXPECT_EQ(find("module_dialog_away_note"), nullptr);

    // The two live instances get different gains, 61 and 64, so the value on the board tells which
    // of them it was drawn from.
    const ModuleRepositoryPtr away = ModuleRepositoryAbsent::of(*live);
    host->modules = {away};
    creator.m_modules = {away};
    creator.listStream.add(creator.m_modules);
    settle();
    ASSERT_EQ(dialog->activeModule(), away);
    EXPECT_NE(find("module_dialog_away_note"), nullptr);
    EXPECT_FALSE(saveActive());
    ASSERT_TRUE(dialog->boardArea()->dialogBoard()->board() && dialog->boardArea()->dialogBoard()->board()->scene());
    EXPECT_NEAR(dialog->boardArea()->dialogBoard()->board()->scene()->number("gain").value_or(-1), 61, 1e-6);

    host->modules.clear();
    creator.m_modules.clear();
    auto back = makeModule(31, 2);
    back->setBoards(testBoardsWithGain(64));
    creator.listStream.add(creator.m_modules);
    settle();
    ASSERT_EQ(dialog->activeModule(), back);
    // The configuration must move on as well as the active module, or the dialog would keep the
    // absent repository alive and could fall back to it.
    EXPECT_EQ(dialog->config().module, back) << "the dialog still holds the stand-in";
    EXPECT_EQ(find("module_dialog_away_note"), nullptr);
    EXPECT_TRUE(saveActive());
    // Fetched anew, because the board shown for the absent module need not be the one shown now.
    ModuleRiveBoard *board = dialog->boardArea()->dialogBoard()->board();
    EXPECT_TRUE(board->takesInput());
    EXPECT_NEAR(board->scene()->number("gain").value_or(-1), 64, 1e-6);
    click(find<SvgIconButton>("module_dialog_save_preset_button"));
    settle();
    EXPECT_NE(find("preset_save_dialog"), nullptr);
}

// A module without values (its boards not read yet) saves no preset: an
// empty one would load as nothing and replace a good preset of its name.
TEST_F(ModuleDialogTest, AModuleWithoutValuesSavesNoPreset)
{
    QList<ModulePreset> saves;
    ModuleDialogServices::current().savePreset = savesInto(saves);
    auto m = makeModule(32, 1);
    m->setBoards({});
    auto *box = openSaveDialog(m);
    ASSERT_NE(box, nullptr);
    auto *error = box->findChild<QLabel *>("preset_save_error");
    ASSERT_NE(error, nullptr);
    // Visible as soon as the box opens, before a name has been typed, because no name could make
    // this save possible.
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), PresetSaveDialog::noValuesText());
    // A name that is valid elsewhere, so the missing values are the one reason left for refusing.
    QTest::keyClicks(box->findChild<QLineEdit *>("preset_save_name_field"), "Warm Vocal");
    EXPECT_FALSE(box->canSave());
    click(box->findChild<QWidget *>("preset_save_button"));
    // Return in the name field is a second way to save and has to be blocked just like the button.
    QTest::keyClick(box->findChild<QLineEdit *>("preset_save_name_field"), Qt::Key_Return);
    settle();
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_TRUE(m->compareBaselineControlValues().isEmpty());
    window->grab().save(pngPath("preset_save_dialog_no_values"));
}

/*
 * Tests the dialog that edits one path of the creator, working it through taps and key presses.
 * The dialog gathers choices while it is open and turns them into bloc events only when it closes.
 * Most tests therefore run in the same order: set up hosts and paths, open a column, act, close,
 * settle, and compare the recorded events with the expected texts. Closing comes in three ways, by
 * icon, Esc or a press beside the dialog, and typed labels must survive each way that is tested.
 * Other tests cover the choice of host, the state without a host, deleting a path and ports that
 * are disabled.
 */
#include "creator_screen_fixture.h"

#include "core/services/key_service/key_groups.h"
#include "feature/creator/presentation/path_dialog/path_dialog.h"
#include "feature/widgets/morvi_dropdown.h"
#include "presentation_2/dialog_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using testing_support::waitUntil;

namespace {

// Keeps no pointer to the dialog or its parts. The helpers look them up by key on each call,
// because a dialog disappears on closing and a test may open several in turn.
class PathDialogTest : public CreatorScreenTest {
public:
    PathDialog *open(int column)
    {
        // The recorder is cleared after opening, so sent() leaves out the events of the setup and
        // of any earlier dialog. A null host fails the expectation and is returned as null, so
        // callers can stop with ASSERT_NE.
        DialogHost *host = openPathDialog(window.get(), *bloc, column);
        EXPECT_NE(host, nullptr);
        recorder->events.clear();
        recorder->texts.clear();
        return host ? qobject_cast<PathDialog *>(host->content()) : nullptr;
    }
    // Null once the dialog has closed, which the tests use to check that closing worked.
    PathDialog *dialog() const
    {
        DialogHost *host = DialogHost::find(window.get(), QString::fromLatin1(path_dialog::dialogKey));
        return host ? qobject_cast<PathDialog *>(host->content()) : nullptr;
    }
    // Null both when no dialog is open and when it has no such part, so an expected null proves a
    // part missing only while the dialog is open.
    template<typename W = QWidget>
    W *part(const QString &key) const
    {
        auto *d = dialog();
        return d ? d->findChild<W *>(key) : nullptr;
    }
    template<typename W = QWidget>
    W *part(const UiKey &key) const
    {
        return part<W>(key.toString());
    }
    QLineEdit *field() const { return part<QLineEdit>(QString::fromLatin1(path_dialog::labelFieldKey)); }
    void tap(const QString &key) { click(part(key)); }
    void tap(const UiKey &key) { click(part(key)); }
    void closeByIcon() { tap(QString::fromLatin1(path_dialog::closeKey)); }
    void closeByEsc()
    {
        // Esc goes to the widget with the focus if that lies in the dialog, as it would for a
        // user. While a label is typed the field thus gets the key first; otherwise the dialog
        // gets it directly.
        QWidget *target = QApplication::focusWidget();
        if (!target || !dialog()->isAncestorOf(target))
            target = dialog();
        QTest::keyClick(target, Qt::Key_Escape);
    }
    void closeByBarrier()
    {
        auto *host = DialogHost::of(dialog());
        // The point lies near the top left corner of the host widget and has to stay outside the
        // dialog itself, or the press would not count as one on the barrier.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    }
    void typeLabel(const QString &text)
    {
        // Needs an open dialog. Selecting all makes the typed text replace the old label instead
        // of adding to it. The focus stays in the field afterwards, so a test can close while
        // typing is still going on.
        field()->setFocus();
        QApplication::processEvents();
        field()->selectAll();
        QTest::keyClicks(field(), text);
    }
    // Press somewhere in the dialog outside the field.
    void pressOutsideField() { click(part(QString::fromLatin1(path_dialog::titleKey))); }
    QStringList sent() const
    {
        QStringList out;
        // The two recorder lists run in parallel: the name at i belongs to the text at i. Whoever
        // clears one must clear the other, as open() does. Other event types are left out, so they
        // cannot disturb a comparison.
        for (int i = 0; i < recorder->events.size(); ++i)
            if (recorder->events.at(i) == QStringLiteral("CreatorPathDetailsProccessed") ||
                recorder->events.at(i) == QStringLiteral("CreatorPathTitleChanged") ||
                recorder->events.at(i) == QStringLiteral("CreatorCleared"))
                out << recorder->texts.at(i);
        return out;
    }
    // Builds the expected event text. "null" stands for a value the user did not change, an empty
    // output for one that was cleared, and -1 for a cleared output bus.
    static QString details(int host, const char *input, const char *output, const char *inputBus, const char *outputBus, int column,
                           const QString &label)
    {
        // Each arg call fills the lowest markers left: the host takes %1, the four texts %2 to %5
        // in one pass, then the column %6. The label comes last, so a percent sign in it is not
        // taken for a marker.
        return QStringLiteral("CreatorPathDetailsProccessed(hostUrl: ws://10.0.0.%1:50000/v0, input: %2, output: %3, inputBus: %4, "
                              "outputBus: %5, creatorPathIndex: %6, label: %7)")
            .arg(host)
            .arg(QString::fromLatin1(input), QString::fromLatin1(output), QString::fromLatin1(inputBus), QString::fromLatin1(outputBus))
            .arg(column)
            .arg(label);
    }
    // Two host paths in columns 0 and 1 of host 1, named "Kick" and "Snare";
    // column 1 feeds bus 1.
    std::shared_ptr<MemoryHost> twoPaths(MemoryHostConfig config = {})
    {
        auto host = addHost(1, config);
        makeBloc();
        // Only labels and the bus are set here. The ports come from showHostPaths, and the cases
        // below count on input 1 and output 1 in column 0 and output 2 in column 1. The bus link
        // is written twice, in the path and in the host data, and both must name path index 1.
        showHostPaths(host,
                      {[](Path &p) { p.label = QStringLiteral("Kick"); },
                       [&](Path &p) {
                           p.label = QStringLiteral("Snare");
                           p.bus = host->hostCreatorData().busses.first().copyWith({.pathIndex = 1});
                       }},
                      [](HostCreatorData &d) { d.busses[0] = d.busses[0].copyWith({.pathIndex = 1}); });
        EXPECT_EQ(data().paths.size(), 2);
        return host;
    }
};

TEST_F(PathDialogTest, ClosingUntouchedSendsNothingHoweverItCloses)
{
    twoPaths();
    // The three ways to close share one setup, which works because an untouched dialog leaves the
    // paths as they were.
    for (const auto &close : {std::function<void()>([&] { closeByIcon(); }), std::function<void()>([&] { closeByEsc(); }),
                              std::function<void()>([&] { closeByBarrier(); })}) {
        ASSERT_NE(open(0), nullptr);
        close();
        settle();
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_TRUE(sent().isEmpty()) << sent().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(PathDialogTest, OpensOnceShowsTheColumnAndSizesByThePorts)
{
    twoPaths({.inputs = 16, .outputs = 8});
    auto *d = open(1);
    ASSERT_NE(d, nullptr);
    // Even for another column a second call opens nothing and returns null while a dialog is open.
    EXPECT_EQ(openPathDialog(window.get(), *bloc, 0), nullptr);
    EXPECT_EQ(window->findChildren<PathDialog *>().size(), 1);
    EXPECT_EQ(d->width(), 380);
    // The port grids make the height vary: 16 inputs take two rows, 88, and 8 outputs take one,
    // 44, on top of a fixed 400.
    EXPECT_EQ(d->height(), 88 + 400 + 44);
    EXPECT_EQ(field()->text(), QStringLiteral("Snare"));
    EXPECT_EQ(part<QLabel>(QString::fromLatin1(path_dialog::titleKey))->text(), QStringLiteral("Snare"));
    auto *dropdown = part<MorviDropdown>(QString::fromLatin1(path_dialog::hostDropdownKey));
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->count(), 1);
    EXPECT_EQ(dropdown->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("H1: 10.0.0.1:50000"));
    EXPECT_EQ(dropdown->itemData(0, path_dialog::itemKeyRole).toString(),
              CreatorPathDialogKeyGroup::hostDropdownItem(QStringLiteral("0")).toString());
    // A host with sixteen inputs: the ninth on come first and read "D".
    auto *inputs = part(QString::fromLatin1(path_dialog::inputSectionKey));
    QList<PathItemButton *> ports;
    // The input section holds bus buttons too. Their names start with
    // "creator_path_dialog_inputBus_", so the underscore right after "input" in the prefix keeps
    // them out.
    for (auto *b : inputs->findChildren<PathItemButton *>())
        if (b->objectName().startsWith(QStringLiteral("creator_path_dialog_input_")))
            ports << b;
    ASSERT_EQ(ports.size(), 16);
    // The list follows the order of the widgets: ports 9 to 16 fill places 0 to 7, so place 8
    // holds port 1, which reads "A1".
    EXPECT_EQ(ports.first()->objectName(), CreatorPathDialogKeyGroup::input(QStringLiteral("9")).toString());
    EXPECT_EQ(ports.first()->accessibleName(), QStringLiteral("D1"));
    EXPECT_EQ(ports.at(8)->accessibleName(), QStringLiteral("A1"));
    // The chosen ones are the path's own.
    EXPECT_TRUE(part<PathItemButton>(CreatorPathDialogKeyGroup::input(data().paths[1].input))->isSelected());
    EXPECT_TRUE(part<PathItemButton>(CreatorPathDialogKeyGroup::outputBus(1))->isSelected());
    // The input busses leave out the one the column feeds itself.
    EXPECT_EQ(part(CreatorPathDialogKeyGroup::inputBus(1)), nullptr);
}

TEST_F(PathDialogTest, ChoicesBecomeOneDetailsEventOnClosing)
{
    struct Case {
        const char *what;
        int column;
        // Gets the test as an argument and looks up its widgets when it runs, since the list is
        // built before any dialog exists.
        std::function<void(PathDialogTest &)> act;
        QString expected;
    };
    // Any touch is enough for an event, even if it changes nothing: entering and leaving the label
    // field sends one with four "null" values. The label is sent in each case, changed or not.
    // Tapping the chosen output clears it only where a bus remains as a target, so column 1 sends
    // an empty output and column 0 sends "null". A chosen input is not cleared by a second tap,
    // but a chosen output bus is, as -1.
    const QList<Case> cases = {
        {"label field in and out", 0,
         [](PathDialogTest &t) {
             t.field()->setFocus();
             QApplication::processEvents();
             t.pressOutsideField();
         },
         details(1, "null", "null", "null", "null", 0, QStringLiteral("Kick"))},
        {"chosen input tapped again", 0, [](PathDialogTest &t) { t.tap(CreatorPathDialogKeyGroup::input(QStringLiteral("1"))); },
         details(1, "null", "null", "null", "null", 0, QStringLiteral("Kick"))},
        {"another input", 0, [](PathDialogTest &t) { t.tap(CreatorPathDialogKeyGroup::input(QStringLiteral("3"))); },
         details(1, "3", "null", "null", "null", 0, QStringLiteral("Kick"))},
        {"output cleared on a path with a bus", 1, [](PathDialogTest &t) { t.tap(CreatorPathDialogKeyGroup::output(QStringLiteral("2"))); },
         details(1, "null", "", "null", "null", 1, QStringLiteral("Snare"))},
        {"output cleared on a path without a bus", 0,
         [](PathDialogTest &t) { t.tap(CreatorPathDialogKeyGroup::output(QStringLiteral("1"))); },
         details(1, "null", "null", "null", "null", 0, QStringLiteral("Kick"))},
        {"chosen bus tapped again", 1, [](PathDialogTest &t) { t.tap(CreatorPathDialogKeyGroup::outputBus(1)); },
         details(1, "null", "null", "null", "-1", 1, QStringLiteral("Snare"))},
        {"input bus chosen", 0, [](PathDialogTest &t) { t.tap(CreatorPathDialogKeyGroup::inputBus(1)); },
         details(1, "null", "null", "1", "null", 0, QStringLiteral("Kick"))},
        {"label typed, then a port", 0,
         [](PathDialogTest &t) {
             t.typeLabel(QStringLiteral("Bass"));
             t.tap(CreatorPathDialogKeyGroup::output(QStringLiteral("4")));
         },
         details(1, "null", "4", "null", "null", 0, QStringLiteral("Bass"))},
    };
    twoPaths();
    for (const auto &c : cases) {
        ASSERT_NE(open(c.column), nullptr) << c.what;
        c.act(*this);
        closeByIcon();
        settle();
        EXPECT_EQ(sent(), QStringList{c.expected}) << c.what;
        // Put the creator back as it was for the next case.
        TearDown();
        // Each round ends with a complete setup. The next case finds the two paths again, and
        // after the last case the TearDown that the framework runs by itself has something to take
        // down.
        SetUp();
        twoPaths();
    }
}

TEST_F(PathDialogTest, EscWhileTypingKeepsTheTypedLabel)
{
    twoPaths();
    open(0);
    typeLabel(QStringLiteral("Vox"));
    ASSERT_TRUE(field()->hasFocus());
    // The title follows each key, before the label is confirmed by leaving the field.
    EXPECT_EQ(part<QLabel>(QString::fromLatin1(path_dialog::titleKey))->text(), QStringLiteral("Vox"));
    closeByEsc();
    settle();
    EXPECT_EQ(sent(), QStringList{details(1, "null", "null", "null", "null", 0, QStringLiteral("Vox"))});
    // The label reaches the host as its input's name.
    EXPECT_EQ(data().paths[0].label, QStringLiteral("Vox"));
}

TEST_F(PathDialogTest, ATapBesideTheDialogWhileTypingKeepsTheLabelToo)
{
    twoPaths();
    open(1);
    // The field still has the focus when the barrier is pressed, so closing itself has to take
    // over the typed text.
    typeLabel(QStringLiteral("Hat"));
    closeByBarrier();
    settle();
    EXPECT_EQ(sent(), QStringList{details(1, "null", "null", "null", "null", 1, QStringLiteral("Hat"))});
}

TEST_F(PathDialogTest, AnotherHostKeepsThePortsItHasAndDropsTheOthers)
{
    auto h1 = addHost(1, {.inputs = 16, .outputs = 8});
    auto h2 = addHost(2, {.inputs = 8, .outputs = 8});
    makeBloc();
    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 1);
    // A free path opens on the first host.
    open(0);
    EXPECT_EQ(part<MorviDropdown>(QString::fromLatin1(path_dialog::hostDropdownKey))->currentIndex(), 0);
    // Input 12 exists only on the first host, with its 16 inputs, while output 3 exists on both.
    // After the change of host the input must be dropped and the output kept.
    tap(CreatorPathDialogKeyGroup::input(QStringLiteral("12")));
    tap(CreatorPathDialogKeyGroup::output(QStringLiteral("3")));
    auto *dropdown = part<MorviDropdown>(QString::fromLatin1(path_dialog::hostDropdownKey));
    dropdown->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which reports a choice by the user, so
    // the test emits it itself.
    Q_EMIT dropdown->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(part(CreatorPathDialogKeyGroup::input(QStringLiteral("12"))), nullptr);
    EXPECT_TRUE(part<PathItemButton>(CreatorPathDialogKeyGroup::output(QStringLiteral("3")))->isSelected());
    closeByIcon();
    settle();
    // The dropped input is sent as "null", like one never chosen, and the unnamed column sends its
    // default label.
    EXPECT_EQ(sent(), QStringList{details(2, "null", "3", "null", "null", 0, QStringLiteral("Path 1"))});
    (void)h1;
    (void)h2;
}

TEST_F(PathDialogTest, AFreePathOpensOnItsFirstModulesHost)
{
    auto module = MemoryModule::make(7, 2, hostUrl(2));
    addHost(1);
    addHost(2, {.modules = {module}});
    makeBloc();
    bloc->add(CreatorEmptyPathAdded());
    settle();
    bloc->add(CreatorModuleDragAccepted(module, false, std::nullopt, std::nullopt, 0, 0, false));
    settle();
    ASSERT_EQ(data().paths.size(), 1);
    // Confirms the ground for the test: the path still belongs to no host after the drop, while
    // its module has recorded host index 1, the second host.
    ASSERT_EQ(data().paths[0].hostPathIndex, -1);
    ASSERT_EQ(module->stateData().hostIndex, 1);
    open(0);
    EXPECT_EQ(part<MorviDropdown>(QString::fromLatin1(path_dialog::hostDropdownKey))->currentIndex(), 1);
    EXPECT_EQ(dialog()->container()->choices().host, hostUrl(2));
    closeByIcon();
    settle();
    // A module that recorded no host counts as on the first.
    module->updateStateData(module->stateData().copyWith({.hostIndex = -1}));
    open(0);
    EXPECT_EQ(part<MorviDropdown>(QString::fromLatin1(path_dialog::hostDropdownKey))->currentIndex(), 0);
    EXPECT_EQ(dialog()->container()->choices().host, hostUrl(1));
    closeByIcon();
    settle();
    // Covers the second opening only, since open() cleared the recorder. The host picked in
    // advance does not count as a choice, so nothing is sent.
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(PathDialogTest, WithoutAHostOnlyANewLabelIsSent)
{
    makeBloc();
    bloc->add(CreatorEmptyPathAdded());
    settle();
    open(0);
    EXPECT_EQ(part<QLabel>(QString::fromLatin1(path_dialog::noHostKey))->text(), QStringLiteral("No Host Available"));
    EXPECT_EQ(part(QString::fromLatin1(path_dialog::hostDropdownKey)), nullptr);
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Path 1"));
    const auto buttons = dialog()->findChildren<PathItemButton *>();
    QStringList keys;
    for (auto *b : buttons) {
        keys << b->objectName();
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    // Sorting puts the input busses before the output busses, so the first name is known whatever
    // order the widgets have.
    keys.sort();
    EXPECT_EQ(keys.size(), 16);  // eight placeholder busses in each section, no port
    EXPECT_TRUE(keys.first().startsWith(QStringLiteral("creator_path_dialog_inputBus_")));
    typeLabel(QStringLiteral("Guitar"));
    pressOutsideField();
    closeByBarrier();
    settle();
    // With no host there are no ports or busses to report, so the label goes out in the title
    // event instead of the details event.
    EXPECT_EQ(sent(), QStringList{QStringLiteral("CreatorPathTitleChanged(label: Guitar, creatorPathIndex: 0)")});
    EXPECT_EQ(data().paths[0].label, QStringLiteral("Guitar"));

    // The same label again is no change.
    open(0);
    typeLabel(QStringLiteral("Guitar"));
    pressOutsideField();
    closeByIcon();
    settle();
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(PathDialogTest, DeleteAsksFirstAndSendsThePendingResultBeforeTheClear)
{
    makeBloc();
    bloc->add(CreatorEmptyPathAdded());
    settle();
    // An unnamed column reads "PATH 1" in both modes.
    bloc->add(CreatorEmptyPathAdded());
    settle();
    // Two unnamed columns exist at this point, so deleting the first leaves one to count at the
    // end.
    auto *d = open(0);
    field()->clear();
    QApplication::processEvents();
    EXPECT_EQ(part<QLabel>(QString::fromLatin1(path_dialog::titleKey))->text(), QStringLiteral("PATH 1"));
    tap(QString::fromLatin1(path_dialog::deleteKey));
    // The same dialog switches to the question and shrinks; it is not replaced, so d stays valid
    // until the deletion is confirmed.
    EXPECT_TRUE(d->container()->isDeleteMode());
    EXPECT_EQ(d->height(), 128);
    EXPECT_EQ(part<QLabel>(QString::fromLatin1(path_dialog::titleKey))->text(), QStringLiteral("PATH 1"));
    auto *yes = part<QPushButton>(QString::fromLatin1(path_dialog::yesDeleteKey));
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->size(), QSize(169, 28));
    // "No" goes back with the choices kept.
    click(part(QString::fromLatin1(path_dialog::noDeleteKey)));
    EXPECT_FALSE(d->container()->isDeleteMode());
    typeLabel(QStringLiteral("Keys"));
    pressOutsideField();
    tap(QString::fromLatin1(path_dialog::deleteKey));
    click(part(QString::fromLatin1(path_dialog::yesDeleteKey)));
    settle();
    EXPECT_EQ(dialog(), nullptr);
    // The order matters because both events address column 0. Once the path is cleared, the second
    // column moves to index 0, and a title sent after that would rename the wrong path.
    EXPECT_EQ(sent(),
              (QStringList{QStringLiteral("CreatorPathTitleChanged(label: Keys, creatorPathIndex: 0)"),
                           QStringLiteral("CreatorCleared(clearType: CreatorClearType.path, creatorPathIndex: 0)")}));
    EXPECT_EQ(data().paths.size(), 1);
}

TEST_F(PathDialogTest, APortTheColumnsModuleCannotReachIsDisabledWithItsReason)
{
    auto module = MemoryModule::make(5, 2, hostUrl(1));
    auto host = addHost(1, {.modules = {module}});
    makeBloc();
    // The module is in slot 2. Index 2 of the input ports is port "3", which is now limited to
    // slot 4 and so out of reach, while port "4" is left as it was.
    showHostPaths(host, {[&](Path &p) { p.moduleRepositories = {module}; }},
                  [](HostCreatorData &d) { d.inputPorts[2] = d.inputPorts[2].copyWith({.compatibleSlots = QList<int>{4}}); });
    ASSERT_EQ(data().paths.size(), 1);
    // Makes sure that the module really is in the path, as module 5 in slot 2 with an empty cell
    // after it. Without a module the port would not be refused at all.
    ASSERT_EQ(grid(data().paths), QStringLiteral("5.2 -"));
    open(0);
    auto *refused = part<PathItemButton>(CreatorPathDialogKeyGroup::input(QStringLiteral("3")));
    auto *fine = part<PathItemButton>(CreatorPathDialogKeyGroup::input(QStringLiteral("4")));
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->isEnabled());
    EXPECT_EQ(refused->toolTip(), path_dialog::refusedTooltip);
    EXPECT_TRUE(fine->isEnabled());
    EXPECT_TRUE(fine->toolTip().isEmpty());
    // A tap on a disabled port must not even count as a touch, or closing would send a details
    // event with nothing changed.
    click(refused);
    closeByIcon();
    settle();
    EXPECT_TRUE(sent().isEmpty());
}

}  // namespace

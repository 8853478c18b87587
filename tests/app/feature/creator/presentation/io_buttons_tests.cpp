/*
 * Tests the input, output and label buttons of the creator grid, from static helpers up to widgets
 * in a window. The helper tests run tables of cases for port texts, grid heights, port order and
 * slot checks and need no window. The widget tests use the creator screen fixture: a test adds the
 * hosts it needs, calls makeBloc, fills paths with showHostPaths and then builds buttons from
 * IOButtonData, by hand or with forPath. What a tap did is read from the recorded bloc events or
 * from whether a dialog opened, and the recorder is cleared just before the taps that count.
 */
#include "creator_screen_fixture.h"

#include "core/services/key_service/key_groups.h"
#include "feature/creator/presentation/io_buttons/io_button.h"
#include "feature/creator/presentation/io_buttons/io_button_utils.h"
#include "feature/creator/presentation/io_buttons/label_button.h"
#include "feature/creator/presentation/io_buttons/phantom_button.h"
#include "presentation_2/dialog_host.h"

#include <QLabel>

using testing_support::waitUntil;

namespace {

// ---- Port texts, grid heights, port order -----------------------------------

TEST(IOButtonUtilsTest, PortTextsCountInBanksOfEightOnADigitalHost)
{
    struct Case {
        bool digital;
        bool input;
        const char *port;
        const char *text;
    };
    // On a digital host, inputs past the eighth start again in a D bank: port 9 reads 9 - 8 = 1,
    // so "D1", and 16 lands on place 8, shown as B, so "DB". Places 7 and 8 read A and B. Letters
    // are accepted as ports as well, with A and B in the first bank and C and D in the second. A
    // digital host's output 2 is already "D2", and an empty port stays empty.
    const Case cases[] = {
        {false, true, "3", "A3"}, {false, true, "A", "AA"}, {false, true, "7", "AA"},  {false, true, "8", "AB"}, {false, true, "B", "AB"},
        {true, true, "9", "D1"},  {true, true, "C", "DA"},  {true, true, "2", "A2"},   {true, false, "2", "D2"}, {true, true, "16", "DB"},
        {true, true, "D", "DB"},  {true, true, "8", "AB"},  {false, false, "1", "A1"}, {true, true, "", ""},     {false, false, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IOButtonUtils::getIOButtonText(c.digital, c.input, QString::fromLatin1(c.port)), QString::fromLatin1(c.text))
            << c.port << (c.digital ? " digital" : " analogue") << (c.input ? " input" : " output");
}

TEST(IOButtonUtilsTest, GridHeightsAndInputOrder)
{
    // An absent count still gets one row of 44, while a count of zero gets no height. Otherwise a
    // row holds eight ports: 8 fit in one, 9 need two, so 2 * 44 = 88.
    EXPECT_EQ(IOButtonUtils::getGroupContainerHeight(std::nullopt), 44);
    EXPECT_EQ(IOButtonUtils::getGroupContainerHeight(0), 0);
    EXPECT_EQ(IOButtonUtils::getGroupContainerHeight(1), 44);
    EXPECT_EQ(IOButtonUtils::getGroupContainerHeight(8), 44);
    EXPECT_EQ(IOButtonUtils::getGroupContainerHeight(9), 88);
    EXPECT_EQ(IOButtonUtils::getGroupContainerHeight(16), 88);

    // Joins the port numbers into one string, so a single comparison checks both which ports are
    // present and their order.
    auto numbers = [](const QList<Port> &ports) {
        QStringList out;
        for (const auto &p : ports)
            out << p.number;
        return out.join(QLatin1Char(' '));
    };
    auto make = [](int n) {
        QList<Port> ports;
        for (int i = 1; i <= n; ++i)
            ports << Port(QString::number(i));
        return ports;
    };
    EXPECT_EQ(numbers(IOButtonUtils::reArrangeDigitalPort(make(8))), QStringLiteral("1 2 3 4 5 6 7 8"));
    // Ports past the eighth move to the front and both groups keep their inner order, so 9 and 10
    // lead here. With exactly eight ports nothing moves.
    EXPECT_EQ(numbers(IOButtonUtils::reArrangeDigitalPort(make(10))), QStringLiteral("9 10 1 2 3 4 5 6 7 8"));
    EXPECT_EQ(numbers(IOButtonUtils::reArrangeDigitalPort({})), QString());
}

// ---- Port and column compatibility ------------------------------------------

TEST(IOButtonUtilsTest, PortSlotCompatibilityRefusesPortsTheColumnsModuleCannotReach)
{
    const DeviceUrl host(QStringLiteral("10.0.0.1"), 50000);
    // The second number is the slot that the cases match ports against: mono sits in 2, stereo in
    // 3, dual in 4 and last in 5.
    auto mono = MemoryModule::make(1, 2, host);
    auto stereo = MemoryModule::make(2, 3, host, true);
    stereo->updateStateData(stereo->stateData().copyWith({.secondSlotPathLabel = QStringLiteral("Right")}));
    auto dual = MemoryModule::make(3, 4, host, true);
    // Apart from its numbers, this flag is all that sets the module apart from the stereo one, and
    // it turns the right half from "reads slot + 1" into "refuses every port".
    dual->m_singleWidthDual = true;
    dual->updateStateData(dual->stateData().copyWith({.secondSlotPathLabel = QStringLiteral("Right")}));
    auto last = MemoryModule::make(4, 5, host);

    auto path = [](QString label, ModuleCells cells) {
        Path p;
        p.label = std::move(label);
        p.moduleRepositories = std::move(cells);
        return p;
    };
    // The last argument lists the slots that reach the port. The third port names none and is
    // still accepted for the left half of the dual module in slot 4.
    const Port onlySlot2(QStringLiteral("1"), std::nullopt, 0, {2});
    const Port onlySlot4(QStringLiteral("2"), std::nullopt, 0, {4});
    const Port every(QStringLiteral("3"));

    struct Case {
        const char *what;
        int column;
        bool noHost;
        bool input;
        Path path;
        Port port;
        // True means that the port is refused, which is the reverse of what the function's name
        // suggests. The callback gets the opposite value, true for a port that fits.
        bool refused;
        std::optional<bool> callback;  // none: not called
    };
    // The first three cases end before slots are compared and leave the callback alone: no host
    // refuses, while a negative column or a path without modules lets even a port for slot 4
    // through. The others first pick a module. Input takes the first one, skipping empty cells,
    // and output the last. With mono in slot 2 and last in slot 5, a port for slot 2 therefore
    // passes as input and fails as output.
    const Case cases[] = {
        {"no host", 0, true, true, path("P", {mono}), every, true, std::nullopt},
        {"negative column", -1, false, true, path("P", {mono}), onlySlot4, false, std::nullopt},
        {"no module", 0, false, true, path("P", {nullptr, nullptr}), onlySlot4, false, std::nullopt},
        {"slot matches", 0, false, true, path("P", {nullptr, mono}), onlySlot2, false, true},
        {"slot does not match", 0, false, true, path("P", {mono}), onlySlot4, true, false},
        {"output uses the last module", 0, false, false, path("P", {mono, last}), onlySlot2, true, false},
        {"input uses the first module", 0, false, true, path("P", {mono, last}), onlySlot2, false, true},
        {"stereo left half reads its slot", 0, false, true, path("Left", {stereo}), Port(QStringLiteral("1"), std::nullopt, 0, {3}), false,
         true},
        {"stereo right half reads slot + 1", 1, false, true, path("Right", {stereo}), onlySlot4, false, true},
        {"stereo right half refuses its own slot", 1, false, true, path("Right", {stereo}), Port(QStringLiteral("1"), std::nullopt, 0, {3}),
         true, false},
        {"dual-channel right half refuses every port", 1, false, true, path("Right", {dual}), every, true, false},
        {"dual-channel left half", 0, false, true, path("Left", {dual}), every, false, true},
    };
    for (const auto &c : cases) {
        // Starts empty for each case, so a callback that did not run can be told from one that
        // reported false.
        std::optional<bool> got;
        const bool refused = IOButtonUtils::isPortSlotCompatible(
            c.column, c.noHost, c.input, [&](bool v) { got = v; }, c.path, c.port);
        EXPECT_EQ(refused, c.refused) << c.what;
        EXPECT_EQ(got, c.callback) << c.what;
    }
}

// ---- Buttons -----------------------------------------------------------------

class IOButtonsTest : public CreatorScreenTest {
protected:
    // Dereferences bloc, so makeBloc has to run first. The window is the parent and deletes the
    // button with itself unless the test deletes it earlier.
    IOButton *button(IOButtonData data)
    {
        auto *b = new IOButton(std::move(data), *bloc, window.get());
        b->show();
        return b;
    }
    // Lists labels in the order of the object tree, so an expected list also fixes the order of
    // the parts. Hidden labels would be listed too.
    static QStringList texts(QWidget *w)
    {
        QStringList out;
        for (auto *l : w->findChildren<QLabel *>())
            out << l->text();
        return out;
    }
    // A missing label gives an invalid colour, so the comparison fails instead of the test reading
    // through a null pointer.
    static QColor colourOf(QWidget *w, const char *key)
    {
        auto *l = w->findChild<QLabel *>(QString::fromLatin1(key));
        return l ? l->palette().color(QPalette::WindowText) : QColor();
    }
};

TEST_F(IOButtonsTest, ShowsPortHostAndBusAsThePathHasThem)
{
    makeBloc();
    const Bus bus(3, 0xFF43A047);
    struct Case {
        const char *what;
        IOButtonData data;
        QStringList texts;
        const char *part;
        bool phantom;
    };
    // A bus acts differently on the two sides. On an input it replaces the port text and removes
    // the phantom switch, and an empty input ignores it. On an output it follows the port text,
    // and on an empty output it replaces "SELECT OUTPUT". Without a host number the port text
    // gives way to plain "INPUT" or "OUTPUT", although the data still says A3 or A1.
    const Case cases[] = {
        {"empty input", {"", 0, true, std::nullopt, 1}, {"SELECT INPUT"}, "io_button_empty_state", false},
        {"empty input with input bus", {"", 0, true, bus, 1}, {"SELECT INPUT"}, "io_button_empty_state", false},
        {"empty output", {"", 0, false, std::nullopt, 1}, {"SELECT OUTPUT"}, "io_button_empty_state", false},
        {"empty output with bus", {"", 0, false, bus, 2}, {"H2", "BUS 3"}, "io_button_empty_state", false},
        {"empty output with bus, no host", {"", 0, false, bus, std::nullopt}, {"BUS 3"}, "io_button_empty_state", false},
        {"input", {"A3", 0, true, std::nullopt, 1}, {"H1", "IN:A3"}, "io_button_input_display", true},
        {"input reading a bus", {"A3", 0, true, bus, 1}, {"H1", "BUS 3"}, "io_button_input_display", false},
        {"input without host", {"A3", 0, true, std::nullopt, std::nullopt}, {"INPUT"}, "io_button_input_display", true},
        {"output", {"D2", 0, false, std::nullopt, 2}, {"H2", "OUT:D2"}, "io_button_output_display", false},
        {"output with bus", {"D2", 0, false, bus, 2}, {"H2", "OUT:D2", "BUS 3"}, "io_button_output_display", false},
        {"output without host", {"A1", 0, false, std::nullopt, std::nullopt}, {"OUTPUT"}, "io_button_output_display", false},
    };
    for (const auto &c : cases) {
        auto *b = button(c.data);
        EXPECT_EQ(b->size(), QSize(180, 40)) << c.what;
        EXPECT_EQ(texts(b), c.texts) << c.what;
        EXPECT_EQ(b->content()->part()->objectName(), QString::fromLatin1(c.part)) << c.what;
        // Checks only that the child exists, not that it is visible: a path without phantom power
        // keeps its PhantomButton but hides it.
        EXPECT_EQ(b->findChild<PhantomButton *>() != nullptr, c.phantom) << c.what;
        if (c.texts.contains(QStringLiteral("BUS 3"))) {
            EXPECT_EQ(colourOf(b, creator_io::busKey), QColor::fromRgba(0xFF43A047)) << c.what;
        }
        // An empty input has a host number but shows no host tag, so the first text decides
        // whether there is a tag to check.
        if (c.data.hostNumber && c.texts.first().startsWith(QLatin1Char('H'))) {
            EXPECT_EQ(colourOf(b, creator_io::hostTagKey), QColor::fromRgba(creator_io::hostTag)) << c.what;
        }
        // Deleted here rather than with the window, so that buttons of earlier cases do not pile
        // up in it.
        delete b;
    }
}

TEST_F(IOButtonsTest, HoverMakesTheButtonTranslucentUntilThePointerLeaves)
{
    makeBloc();
    // Built without the button helper, because that one shows the widget at once and the hover
    // state is read before showing here.
    auto *b = new IOButton({"A1", 0, true, std::nullopt, 1}, *bloc, window.get());
    EXPECT_FALSE(b->isHovered());
    b->show();
    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is. sendEvent returns after the handlers have run, so the state can be read straight away.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b, &enter);
    EXPECT_TRUE(b->isHovered());
    EXPECT_NE(b->graphicsEffect(), nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_FALSE(b->isHovered());
    EXPECT_EQ(b->graphicsEffect(), nullptr);
}

TEST_F(IOButtonsTest, ATapOpensThePathDialogOfItsColumnOnce)
{
    makeBloc();
    auto *b = button({"", 2, true, std::nullopt, std::nullopt, UiKey::text(QStringLiteral("io"))});
    click(b);
    ASSERT_NE(DialogHost::find(window.get(), QStringLiteral("creator_path_dialog_dialog")), nullptr);
    // This tap comes while the dialog is still open and must not stack a second one.
    click(b);
    EXPECT_EQ(window->findChildren<DialogHost *>().size(), 1);
}

TEST_F(IOButtonsTest, ButtonDataOfAPathCarriesHostTextBusAndKey)
{
    // Host 1 gets no paths. It is there so that the tested path belongs to the second host, with
    // index 1 and number 2.
    auto h1 = addHost(1, {.inputs = 8});
    auto h2 = addHost(2, {.inputs = 16});
    makeBloc();
    showHostPaths(h2, {[](Path &p) {
                      p.input = QStringLiteral("9");
                      p.output = QStringLiteral("2");
                  }});
    ASSERT_EQ(data().paths.size(), 1);
    const IOButtonData in = IOButtonData::forPath(data(), 0, true);
    EXPECT_EQ(in.text, QStringLiteral("D1"));
    EXPECT_EQ(in.hostNumber, 2);
    // The key takes the host index counted from zero, so host number 2 goes in as 1. It also uses
    // the stored port "9", not the shown text "D1".
    EXPECT_EQ(in.key, CreatorGridContentKeyGroup::ioButton(1, std::nullopt, QStringLiteral("9"), std::nullopt, std::nullopt, 0));
    const IOButtonData out = IOButtonData::forPath(data(), 0, false);
    EXPECT_EQ(out.text, QStringLiteral("D2"));
    EXPECT_EQ(out.key.toString(), QStringLiteral("output_2"));

    // A free path: no host, texts as on an analogue host, the key by column.
    bloc->add(CreatorEmptyPathAdded());
    settle();
    const IOButtonData free = IOButtonData::forPath(data(), 1, true);
    EXPECT_EQ(free.hostNumber, std::nullopt);
    EXPECT_EQ(free.text, QString());
    EXPECT_EQ(free.key.toString(), QStringLiteral("path_1"));
    (void)h1;
}

TEST_F(IOButtonsTest, KeyOfAnEmptyHostButtonNamesTheHostFromOne)
{
    // With neither port nor bus the key falls back to host and path, and indexes 0 and 0 become 1
    // and 1.
    EXPECT_EQ(CreatorGridContentKeyGroup::ioButton(0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0).toString(),
              QStringLiteral("host_1_path_1"));
}

// ---- 48V ---------------------------------------------------------------------

TEST_F(IOButtonsTest, PhantomSwitchFollowsThePathAndSendsItsOnState)
{
    auto host = addHost(1);
    makeBloc();
    // The three paths cover the states of the switch: available and on, available and off, and not
    // available.
    showHostPaths(host,
                  {[](Path &p) {
                       p.input = QStringLiteral("1");
                       p.is48VEnabled = true;
                       p.is48VOn = true;
                   },
                   [](Path &p) {
                       p.input = QStringLiteral("2");
                       p.is48VEnabled = true;
                       p.is48VOn = false;
                   },
                   [](Path &p) {
                       p.input = QStringLiteral("3");
                       p.is48VEnabled = false;
                   }});
    ASSERT_EQ(data().paths.size(), 3);
    // Buttons are 40 high, so steps of 50 keep them from overlapping and a tap reaches the one it
    // is meant for.
    for (int c = 0; c < 3; ++c)
        button(IOButtonData::forPath(data(), c, true))->move(0, 50 * c);

    auto *on = byKey<PhantomButtonMain>(CreatorGridContentKeyGroup::phantom48vButton(0).toString());
    auto *off = byKey<PhantomButtonMain>(CreatorGridContentKeyGroup::phantom48vButton(1).toString());
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(byKey<PhantomButtonMain>(CreatorGridContentKeyGroup::phantom48vButton(2).toString()), nullptr);
    EXPECT_EQ(on->size(), QSize(70, 28));
    EXPECT_EQ(PhantomButtonStyles::textColour(true), QColor::fromRgba(0xFFE53834));
    EXPECT_EQ(PhantomButtonStyles::borderColour(false), QColor(Qt::white));
    // No phantom power: the switch takes no space.
    auto *third = window->findChildren<PhantomButton *>().last();
    // Children are found in order of creation, so last() gave the switch of column 2.
    EXPECT_TRUE(third->isHidden());

    recorder->events.clear();
    recorder->texts.clear();
    // The event carries the state the switch has at the tap, not the one it should change to:
    // column 0 is on and sends true, column 1 is off and sends false.
    click(on);
    click(off);
    settle();
    EXPECT_EQ(received(QStringLiteral("Creator48VMuteChanged")),
              (QStringList{QStringLiteral("Creator48VMuteChanged(isMuted: true, creatorPathIndex: 0)"),
                           QStringLiteral("Creator48VMuteChanged(isMuted: false, creatorPathIndex: 1)")}));
    // The tap goes to the switch only, never to the button under it.
    EXPECT_EQ(DialogHost::find(window.get(), QStringLiteral("creator_path_dialog_dialog")), nullptr);
}

TEST_F(IOButtonsTest, WhileLoadingTheSwitchShowsTheSheenAndIgnoresTaps)
{
    auto host = addHost(1);
    makeBloc();
    showHostPaths(host, {[](Path &p) {
                      p.input = QStringLiteral("1");
                      p.is48VEnabled = true;
                      p.is48VLoading = true;
                  }});
    button(IOButtonData::forPath(data(), 0, true));
    auto *loading = byKey<PhantomButtonLoading>(QString::fromLatin1(PhantomButtonLoading::objectKey));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    // The sheen is animated, so it is enough that the phase moves away from this value within two
    // seconds; no exact value is expected.
    const double before = loading->phase();
    EXPECT_TRUE(waitUntil([&] { return loading->phase() != before; }, 2s));
    recorder->events.clear();
    // The loading part has to swallow the tap: it may neither send the event nor reach the button
    // below, which would open the path dialog.
    click(loading);
    settle();
    EXPECT_TRUE(received(QStringLiteral("Creator48VMuteChanged")).isEmpty());
    EXPECT_EQ(DialogHost::find(window.get(), QStringLiteral("creator_path_dialog_dialog")), nullptr);

    // The host ends its change: the sheen goes, the switch takes taps again.
    showHostPaths(host, {[](Path &p) {
                      p.input = QStringLiteral("1");
                      p.is48VEnabled = true;
                      p.is48VOn = true;
                      p.is48VLoading = false;
                  }});
    // No new button was built, so the existing one must have followed the changed path by itself.
    EXPECT_EQ(byKey<PhantomButtonLoading>(QString::fromLatin1(PhantomButtonLoading::objectKey)), nullptr);
    click(byKey<PhantomButtonMain>(CreatorGridContentKeyGroup::phantom48vButton(0).toString()));
    settle();
    // The recorder was last cleared before the tap on the sheen, so a count of one also shows that
    // this earlier tap was not kept and sent later.
    EXPECT_EQ(received(QStringLiteral("Creator48VMuteChanged")).size(), 1);
}

// ---- Label button ------------------------------------------------------------

TEST_F(IOButtonsTest, LabelButtonReadsItsLabelOrPathAndTheColumnAndRunsItsAction)
{
    makeBloc();
    int taps = 0;
    auto *unnamed = new LabelButton(
        QString(), 0, [&] { ++taps; }, CreatorGridContentKeyGroup::pathLabel(QString(), 0), window.get());
    // Has no action, so the tap on it below must pass without effect and leave the count at one.
    auto *named = new LabelButton(QStringLiteral("Vocals"), 3, {}, CreatorGridContentKeyGroup::pathLabel(QStringLiteral("Vocals"), 3),
                                  window.get());
    unnamed->show();
    named->show();
    EXPECT_EQ(unnamed->text(), QStringLiteral("Path 1"));
    EXPECT_EQ(named->text(), QStringLiteral("Vocals"));
    EXPECT_EQ(unnamed->size(), QSize(180, 40));
    // The key counts columns from one, so column 3 becomes path_4.
    EXPECT_EQ(named->objectName(), QStringLiteral("path_4_label_Vocals"));
    click(unnamed);
    click(named);
    EXPECT_EQ(taps, 1);
}

}  // namespace

/*
 * Checks two stages: turning a JSON description plus a Rive file into a list of boards, and
 * turning the controls of those boards into subscription requests. For the first, small helpers
 * make the JSON and an in-memory Rive file, and build() runs both through a processor whose
 * connection fails, so the result rests on the document and the file alone. The second stage is
 * called through static functions on hand-made boards. One line runs through the tests: a board
 * that cannot be shown is dropped from the list, while a malformed document throws and yields no
 * list.
 */
#include "feature/module/application/module_rive_initial_data_processor.h"

#include "core/log/log_capture.h"
#include "riv/riv_file.h"
#include "riv/riv_writer.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::runTask;

namespace {

// A connection that is down: every read fails as a transport error, so the
// groups keep their defaults.
OcpSend offline()
{
    // The co_return after the throw is never reached, yet it is what makes this lambda a
    // coroutine. Without it the exception would leave the plain call itself; with it the exception
    // is kept in the task and comes out where the task is awaited.
    return [](QByteArray, quint32) -> QCoro::Task<QByteArray> {
        throw std::runtime_error("offline");
        co_return QByteArray();
    };
}

// Encodes the layouts and decodes them again, so the processor works on a decoded file and not on
// a stub. The check is EXPECT because ASSERT needs a void function; after a failed decode the
// caller still gets the empty pointer.
RiveFilePtr artboards(std::vector<std::pair<QString, QSizeF>> boards)
{
    std::vector<morvi::riv::FaceplateLayout> list;
    for (const auto &[name, size] : boards) {
        morvi::riv::FaceplateLayout s;
        s.artboard = name;
        s.size = size;
        list.push_back(s);
    }
    auto file = morvi::riv::File::decode(morvi::riv::writeFaceplates(list));
    EXPECT_TRUE(file);
    return file;
}

// objectNumber is Json so that a test can pass a plain number, a left/right array such as 1201 and
// 1301, or an object with only a "right" entry. x and y are the control's centre: the defaults put
// it in the middle of a 400 by 200 board.
Json knob(const char *name, Json objectNumber, double x = 200, double y = 100, double w = 40, double h = 20)
{
    return Json{{"type", "knob"},   {"name", name},     {"methodId", "05m01"}, {"objectNumber", objectNumber},
                {"coordinateX", x}, {"coordinateY", y}, {"controlWidth", w},   {"controlHeight", h}};
}

Json board(const char *artboard, Json assets, double w = 400, double h = 200)
{
    return Json{{"riveArtboard", artboard}, {"riveWidth", w}, {"riveHeight", h}, {"assets", assets}};
}

QList<RiveDatum> build(const RiveFilePtr &file, Json data, bool *unlinkableSeen = nullptr)
{
    ModuleRiveInitialDataProcessor p(
        false,
        [unlinkableSeen](bool u) {
            // The flag is only raised here, so a later report of false cannot hide an earlier
            // true. The caller has to start it at false.
            if (unlinkableSeen && u)
                *unlinkableSeen = true;
        },
        file, Json{{"version", "1.0.0"}, {"data", data}}, offline(), 1);
    // The processor is a local, so the task has to finish before this function returns. An
    // exception inside the task leaves through this call, which MalformedDocumentsFail relies on.
    return runTask(p.getRiveData(), std::chrono::seconds(5));
}

// A board is unlinkable once one control has two different object numbers: 1201 with 1301 counts,
// 1202 twice does not, and a "right" entry without a left one does not either. In the last row the
// one-element array cannot be parsed; that is logged and the scan goes on, so the next knob's 1
// and 2 still give true.
TEST(ModuleRiveInitialDataProcessor, DetermineUnlinkable)
{
    const struct {
        Json board;
        bool unlinkable;
    } cases[] = {
        {Json{{"riveArtboard", "A"}}, false},
        {Json{{"assets", Json::array({knob("k", 1201), knob("l", Json::array({1202, 1202}))})}}, false},
        {Json{{"assets", Json::array({knob("k", 1201), knob("l", Json::array({1201, 1301}))})}}, true},
        {Json{{"assets", Json::array({knob("k", Json{{"right", 1301}})})}}, false},
        {Json{{"assets", Json::array({knob("k", Json::array({1201})), knob("l", Json::array({1, 2}))})}}, true},
    };
    LogCapture log;
    for (const auto &c : cases)
        EXPECT_EQ(ModuleRiveInitialDataProcessor::determineUnlinkable(c.board), c.unlinkable) << c.board.dump();
    EXPECT_TRUE(log.contains(QStringLiteral("Error parsing RiveControlInformation from JSON: "), LogLevel::error));
}

// Board A has a left/right pair, so it comes out twice: first with the left numbers, then as a
// right board with the right ones. Indexes are given after this split, which is why B, second in
// the document, ends up at 2. "trim" names only a right number, so its left half gets -1.
TEST(ModuleRiveInitialDataProcessor, UnlinkableBoardIsFollowedByItsRightTwin)
{
    LogCapture log;
    const auto file = artboards({{"A", {400, 200}}, {"B", {400, 200}}});
    bool seen = false;
    const auto boards = build(
        file,
        Json::array({board("A", Json::array({knob("gain", Json::array({1201, 1301})), knob("trim", Json{{"right", 1302}})})),
                     board("B", Json::array({knob("gain", 1401)}))}),
        &seen);
    ASSERT_EQ(boards.size(), 3);
    EXPECT_TRUE(seen);
    const struct {
        QString artboard;
        MonoPart part;
        int gain, trim;
    } expected[] = {{"A", MonoPart::left, 1201, -1}, {"A", MonoPart::right, 1301, 1302}, {"B", MonoPart::left, 1401, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(boards[i].index, i);
        EXPECT_EQ(boards[i].riveArtboard, expected[i].artboard);
        EXPECT_EQ(boards[i].monoPart, expected[i].part);
        EXPECT_EQ(boards[i].riveControls[0].objectNumber, expected[i].gain);
        // B has a single control, so looking at a second one would run past its list; the trim
        // value in the third row is a filler.
        if (i < 2)
            EXPECT_EQ(boards[i].riveControls[1].objectNumber, expected[i].trim);
    }
}

// Each rejected board gives an empty list, not an exception. The last check does the same without
// a Rive file: a null file means no board can be shown.
TEST(ModuleRiveInitialDataProcessor, BoardsThatCannotBeShownAreSkipped)
{
    LogCapture log;
    const auto file = artboards({{"Main", {400, 200}}, {"Tall", {400, 600}}, {"Flat", {400, 0}}});
    const struct {
        Json board;
        int count;
    } cases[] = {
        {board("Main", Json::array({knob("k", 1)})), 1},
        {board("Main", Json::array({knob("k", 1)}), 400, 600), 0},  // portrait in the document
        {board("Missing", Json::array({knob("k", 1)})), 0},  // no such artboard
        {board("Flat", Json::array({knob("k", 1)})), 0},  // artboard without height
        {board("Tall", Json::array({knob("k", 1)})), 1},  // only the document's format counts
    };
    for (const auto &c : cases)
        EXPECT_EQ(build(file, Json::array({c.board})).size(), c.count) << c.board.dump();
    EXPECT_EQ(build(nullptr, Json::array({board("Main", Json::array())})).size(), 0);
}

// Positions become percentages of the artboard's own 400 by 200, not of the document's 800 by 400.
// For "gain", 200 of 400 and 100 of 200 give 50 and 50; its width of 40 is 10 percent, so it spans
// 45 to 55, and the height of 20 does the same on the other axis.
TEST(ModuleRiveInitialDataProcessor, GeometryAndDefaults)
{
    LogCapture log;
    const auto file = artboards({{"Main", {400, 200}}});
    // The x position is text on purpose: "100" is read as a number and gives 100 of 400, so 25.
    Json sw{{"type", "switch"},     {"name", "mute"},    {"methodId", "04m01"}, {"objectNumber", 2},
            {"coordinateX", "100"}, {"coordinateY", 50}, {"controlWidth", 20},  {"controlHeight", 20}};
    // Has no position or size. For a meter that is accepted and leaves the geometry lists empty,
    // while a knob without coordinateX fails the document in MalformedDocumentsFail.
    Json meter{{"type", "meter"}, {"name", "level"}, {"methodId", "04m01"}, {"objectNumber", 3}, {"alertPoint", 80}};
    Json fixed = knob("preset", 4);
    fixed["type"] = "fixedValueButton";
    fixed["fixedValue"] = "3.5";
    fixed["minValue"] = "2";
    // The text "2" is read as 2 for minValue, but the fractional 1.5 is not taken over and leaves
    // maxValue at 0.
    fixed["maxValue"] = 1.5;
    const auto boards = build(file, Json::array({board("Main", Json::array({knob("gain", 1), sw, meter, fixed}), 800, 400)}));
    ASSERT_EQ(boards.size(), 1);
    EXPECT_DOUBLE_EQ(boards[0].riveWidth, 400);  // the artboard's own size replaces the document's
    EXPECT_DOUBLE_EQ(boards[0].riveHeight, 200);
    const auto &c = boards[0].riveControls;
    ASSERT_EQ(c.size(), 4);
    EXPECT_EQ(c[0].coordinate, (QList<double>{50, 50}));
    EXPECT_EQ(c[0].minMaxWidth, (QList<double>{45, 55}));
    EXPECT_EQ(c[0].minMaxHeight, (QList<double>{45, 55}));
    EXPECT_EQ(c[0].minValue, 0);
    EXPECT_EQ(c[1].minValue, 1);  // a switch without minValue
    EXPECT_EQ(c[1].coordinate, (QList<double>{25, 25}));
    EXPECT_TRUE(c[2].coordinate.isEmpty());
    EXPECT_TRUE(c[2].minMaxWidth.isEmpty());
    EXPECT_DOUBLE_EQ(c[2].alertPoint, 80);
    EXPECT_DOUBLE_EQ(c[0].alertPoint, 100);
    EXPECT_DOUBLE_EQ(c[3].fixedValue, 3.5);
    EXPECT_EQ(c[3].minValue, 2);
    EXPECT_EQ(c[3].maxValue, 0);
    // The reads fail, but that does not fail the build: the boards are returned with values at 0
    // and nothing subscribed, and the failure is only logged.
    for (const auto &control : c) {
        EXPECT_FALSE(control.subscribed);
        EXPECT_DOUBLE_EQ(control.value, 0);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("ModuleRiveInitialDataProcessor: Failed to process knob controls: "), LogLevel::error));
}

// One bad entry fails the whole document. Types are checked strictly for the board itself:
// riveWidth as the text "400" throws, although a control's coordinateX may be text. An unknown
// control type and an object number array with one element throw as well.
TEST(ModuleRiveInitialDataProcessor, MalformedDocumentsFail)
{
    LogCapture log;
    const auto file = artboards({{"Main", {400, 200}}});
    Json noCentre = knob("gain", 1);
    noCentre.erase("coordinateX");
    Json badType = knob("gain", 1);
    badType["type"] = "dial";
    const Json cases[] = {
        Json::array({"not a board"}),
        Json::array({Json{{"riveArtboard", "Main"}, {"riveWidth", "400"}, {"riveHeight", 200}}}),
        Json::array({Json{{"riveArtboard", 7}, {"riveWidth", 400}, {"riveHeight", 200}}}),
        Json::array({board("Main", Json::array({noCentre}))}),
        Json::array({board("Main", Json::array({badType}))}),
        Json::array({board("Main", Json::array({knob("gain", Json::array({1}))}))}),
    };
    for (const auto &data : cases)
        EXPECT_ANY_THROW(build(file, data)) << data.dump();
    // The document has no "data" entry at all, which is an error and not an empty list of boards.
    ModuleRiveInitialDataProcessor p(false, {}, file, Json{{"version", "1.0.0"}}, offline(), 1);
    EXPECT_ANY_THROW(runTask(p.getRiveData(), std::chrono::seconds(5)));
}

// Object numbers count up from `first` and so never repeat. That matters for the chunk sizes,
// since the plan folds equal object numbers into one entry.
RiveDatum boardOf(int count, ControlType type = ControlType::knob, int first = 1000)
{
    RiveDatum b;
    for (int i = 0; i < count; ++i) {
        RiveControl c;
        c.controlType = type;
        c.objectNumber = first + i;
        c.methodId = QStringLiteral("05m01");
        c.name = QStringLiteral("c%1").arg(i);
        b.riveControls << c;
    }
    return b;
}

// The plan adds entries of its own to the controls: four, or six in stereo. So 246 controls make
// 250 entries, cut into 100, 100 and 50, and in stereo 252, ending with 52. With 96 controls the
// total is exactly 100, and no empty second chunk may follow.
TEST(ModuleRiveInitialDataProcessor, SubscriptionInChunksOfAHundred)
{
    const struct {
        int controls;
        bool stereo;
        QList<int> chunkSizes;
    } cases[] = {
        {246, false, {100, 100, 50}}, {244, false, {100, 100, 48}}, {246, true, {100, 100, 52}}, {1, false, {5}}, {96, false, {100}}};
    for (const auto &c : cases) {
        const auto plan = ModuleRiveInitialDataProcessor::planSubscription({boardOf(c.controls)}, 2, c.stereo);
        QList<int> sizes;
        for (const auto &chunk : plan.chunks) {
            sizes << chunk.objectNumbers.size();
            EXPECT_EQ(chunk.codes.size(), chunk.objectNumbers.size());
        }
        EXPECT_EQ(sizes, c.chunkSizes) << c.controls;
    }
}

// Object numbers, method ids and codes are parallel lists: the same index means the same entry. A
// control whose method id cannot be read gets no entry, and a repeated object number gets one
// entry but keeps both control positions, here 0 and 2 for 1000, so one value can reach both
// controls.
TEST(ModuleRiveInitialDataProcessor, SubscriptionPlanEntries)
{
    auto b = boardOf(3);
    b.riveControls[1].methodId = QStringLiteral("4x2");  // not subscribable
    b.riveControls[2].objectNumber = b.riveControls[0].objectNumber;  // taken already
    RiveControl meter;
    meter.controlType = ControlType::meter;
    meter.objectNumber = static_cast<int>(0xEEEEEEEEu);
    meter.methodId = QStringLiteral("04m01");
    b.riveControls << meter;
    RiveControl sw;
    sw.controlType = ControlType::switchControl;
    sw.objectNumber = 7;
    sw.methodId = QStringLiteral("01m01");
    b.riveControls << sw;

    const auto plan = ModuleRiveInitialDataProcessor::planSubscription({b}, 3, false);
    ASSERT_EQ(plan.chunks.size(), 1);
    const auto &chunk = plan.chunks[0];
    const QList<quint32> expected{1000, 0xEEEEEEEEu, 7, 0xFFFFFFFFu, 0x1003, 0x1103};
    EXPECT_EQ(chunk.objectNumbers, expected);
    EXPECT_EQ(chunk.methodIds[0], OcaMethodId(5, 1));
    EXPECT_EQ(chunk.methodIds[2], OcaMethodId(1, 1));
    EXPECT_EQ(chunk.codes[0], OcaBlob::float32());
    EXPECT_EQ(chunk.codes[1], OcaBlob::float32());  // the listed meter, as a meter
    EXPECT_EQ(chunk.codes[2], OcaBlob::uint8());
    EXPECT_EQ(chunk.codes[3], OcaBlob::uint32LE());
    EXPECT_EQ(chunk.codes[4], OcaBlob::float32());  // metering takes the first meter's type
    EXPECT_EQ(plan.positions.value(1000), (QList<int>{0, 2}));
    // A number that a listed control has claimed stays with that control and is not also treated
    // as the plan's own metering.
    EXPECT_FALSE(plan.metering.contains(0xEEEEEEEEu));
    EXPECT_TRUE(plan.metering.contains(0xFFFFFFFFu));
}

// The plan would still hold its own entries for a board without controls, so the early exit has to
// come before anything is sent. The counter proves that: a send that merely failed would also
// leave the result empty.
TEST(ModuleRiveInitialDataProcessor, NoControlsNoSubscription)
{
    LogCapture log;
    int sent = 0;
    OcpSend counting = [&sent](QByteArray, quint32) -> QCoro::Task<QByteArray> {
        ++sent;
        throw std::runtime_error("offline");
        co_return QByteArray();
    };
    const auto working = runTask(ModuleRiveInitialDataProcessor::subscribeAllControls({RiveDatum{}}, counting, 1, true),
                                 std::chrono::seconds(5));
    EXPECT_TRUE(working.isEmpty());
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Skipping batch subscription: no controls available"), LogLevel::error));
}

}  // namespace

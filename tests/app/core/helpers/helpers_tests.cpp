/*
 * Checks the matrix, colour, port and navigation helpers with small tables and literal results,
 * and the debounce timer against real time. The timer and dialog tests wait through spin and
 * waitUntil, so their delays and margins are part of what they check. Log output is observed by a
 * LogCapture that is created before the call under test.
 */
#include "core/helpers/color_helper.h"
#include "core/helpers/matrix_helper.h"
#include "core/helpers/nav_utils.h"
#include "core/helpers/port_converter.h"
#include "core/helpers/refreshable_debounce_timer.h"
#include "core/log/log_capture.h"
#include "support/run_task.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

TEST(MatrixHelper, CompareMatrix)
{
    struct Case {
        BoolMatrix a, b;
        bool equal;
    };
    // A difference in row count, in row length or in a single cell makes two matrices unequal, and
    // two empty ones are equal.
    const std::vector<Case> cases{
        {{{true, false}}, {{true, false}}, true}, {{{true}}, {{true, false}}, false},       {{}, {}, true},
        {{{true}, {false}}, {{true}}, false},     {{{true, false}}, {{true, true}}, false}, {{{}}, {{}}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(compareMatrix(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
}

TEST(MatrixHelper, CopyIsIndependent)
{
    BoolMatrix m{{true, false}, {false, true}};
    BoolMatrix copy = copyMatrix(m);
    EXPECT_EQ(copy, m);
    // Writes through the copy only, so a copy that shared its rows with the source would turn
    // m[0][0] false as well.
    copy[0][0] = false;
    EXPECT_TRUE(m[0][0]);
}

TEST(MatrixHelper, ChunkSizes)
{
    struct Case {
        int length;
        std::size_t n;
        std::vector<std::size_t> sizes;
    };
    // The piece size is the length divided by n, rounded up, and the tail gets what is left: 5
    // into 4 gives size 2, hence 2, 2, 1 and an empty piece. The number of pieces is n even for an
    // empty list.
    const std::vector<Case> cases{
        {12, 3, {4, 4, 4}}, {6, 4, {2, 2, 2, 0}}, {5, 4, {2, 2, 1, 0}},  // never reads past the end
        {1, 3, {1, 0, 0}},  {0, 2, {0, 0}},       {7, 1, {7}},
    };
    for (const auto &c : cases) {
        // Distinct values 0, 1, 2 and so on let the joined list reveal an element that was lost,
        // repeated or moved.
        std::vector<int> list(c.length);
        for (int i = 0; i < c.length; ++i)
            list[i] = i;
        const auto pieces = chunk(list, c.n);
        // Must hold before the loop, which uses the piece number as an index into c.sizes.
        ASSERT_EQ(pieces.size(), c.n) << c.length << " into " << c.n;
        std::vector<int> joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].size(), c.sizes[i]) << c.length << " into " << c.n << " piece " << i;
            joined.insert(joined.end(), pieces[i].begin(), pieces[i].end());
        }
        EXPECT_EQ(joined, list) << "pieces are consecutive and cover the list";
    }
}

TEST(MatrixHelper, ChunkTwelveStatesIntoRows)
{
    std::vector<bool> states{true, false, false, false, false, true, false, false, false, false, true, true};
    const auto rows = chunk(states, 3);
    // Twelve states in three rows give four columns, so state 5 lands in row 1, column 1.
    EXPECT_EQ(rows, (BoolMatrix{{true, false, false, false}, {false, true, false, false}, {false, false, true, true}}));
}

TEST(MatrixHelper, ChunkRefusesZeroPieces)
{
    EXPECT_THROW(chunk(std::vector<int>{1, 2}, 0), std::invalid_argument);
}

TEST(MatrixHelper, Coordinates)
{
    const auto coords = getMuteStateCoordinates({{false, true}, {true, false}});
    // The order of the result counts too: the true cells at row 0, column 1 and at row 1, column 0
    // must come out as {1, 0} and then {0, 1}.
    EXPECT_EQ(coords, (std::vector<MatrixCoordinate>{{1, 0}, {0, 1}}));

    const std::vector<MatrixCoordinate> a{{0, 0}, {1, 2}, {3, 1}};
    const std::vector<MatrixCoordinate> b{{3, 1}, {0, 0}};
    // Keeps the entries of the first list that the second lacks, wherever they stand in it.
    // Swapping the arguments gives nothing, since both entries of b occur in a.
    EXPECT_EQ(getDifferenceInCoordinates(a, b), (std::vector<MatrixCoordinate>{{1, 2}}));
    EXPECT_TRUE(getDifferenceInCoordinates(b, a).empty());

    // Valid means that each entry of the first list occurs in the second, so an empty first list
    // passes even against an empty second. The last check fails because b lacks {1, 2}.
    EXPECT_TRUE(areCoordinatesValid({}, {}));
    EXPECT_TRUE(areCoordinatesValid({}, a));
    EXPECT_TRUE(areCoordinatesValid(b, a));
    EXPECT_FALSE(areCoordinatesValid(a, b));
}

TEST(MatrixHelper, PrinterLogsTableAtInfo)
{
    LogCapture log;
    nativeMatrixPrinter(BoolMatrix{{true, false}, {false, true}});
    // The whole table is one record with line breaks inside, not a record per row.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, LogLevel::info);
    EXPECT_EQ(log.records[0].message,
              QStringLiteral("    1     2 \n"
                             "1  TRUE  FALSE\n"
                             "2  FALSE TRUE "));
}

TEST(MatrixHelper, PrinterObjectNumberCells)
{
    EXPECT_EQ(nativeMatrixText(ObjectNumberMatrix{{OcaONo(10101), OcaONo(10201)}}), QStringLiteral("    1     2 \n1  10101 10201"));
    // Cells are left-aligned and padded to five characters, so 7 is followed by four blanks and a
    // separator; an empty optional prints as null.
    EXPECT_EQ(nativeMatrixText(OptionalObjectNumberMatrix{{OcaONo(7), std::nullopt}}), QStringLiteral("    1     2 \n1  7     null "));
    EXPECT_EQ(nativeMatrixText(BoolMatrix{}), QStringLiteral("    "));
}

TEST(RefreshableDebounceTimer, BurstRunsOnceAfterLastCall)
{
    RefreshableDebounceTimer timer;  // 300 ms
    int runs = 0;
    QElapsedTimer clock;
    qint64 thirdCallAt = -1;
    qint64 ranAt = -1;
    clock.start();
    // Calls come at about 0, 100 and 200 ms, each inside the delay of the one before, so the
    // single run is due near 500 ms.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            spin(100ms);
        EXPECT_EQ(runs, 0) << "nothing runs inside the burst";
        timer.schedule([&] {
            ++runs;
            ranAt = clock.elapsed();
        });
        // Read after schedule() has returned, so the measured gap can come out slightly under 300
        // ms; the bound of 290 below allows for that.
        thirdCallAt = clock.elapsed();
    }
    ASSERT_TRUE(waitUntil([&] { return runs > 0; }, 5s));
    // Longer than the timer's delay, so that a second run left over from the burst would still be
    // counted.
    spin(400ms);
    EXPECT_EQ(runs, 1);
    // Ran after the full delay counted from the third call, not from the first.
    EXPECT_GE(ranAt - thirdCallAt, 290);
    EXPECT_FALSE(timer.isPending());
}

TEST(RefreshableDebounceTimer, DisposeCancels)
{
    RefreshableDebounceTimer timer(50ms);
    int runs = 0;
    timer.schedule([&] { ++runs; });
    timer.dispose();
    spin(150ms);
    EXPECT_EQ(runs, 0);
}

TEST(RefreshableDebounceTimer, ActionMayScheduleAgainAndThrowingIsLogged)
{
    LogCapture log;
    RefreshableDebounceTimer timer(20ms);
    int runs = 0;
    // The inner call is made while the outer action is still running, so the timer must accept a
    // new action at that moment and not drop it when the outer one returns.
    timer.schedule([&] {
        ++runs;
        timer.schedule([&] {
            ++runs;
            throw std::runtime_error("boom");
        });
    });
    // The second run throws right after counting, so reaching 2 also means that the exception did
    // not escape into the event loop.
    ASSERT_TRUE(waitUntil([&] { return runs == 2; }, 5s));
    spin(50ms);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("boom"), LogLevel::error));
}

TEST(ColorHelper, ToInt)
{
    struct Case {
        QColor colour;
        std::uint32_t argb;
    };
    // Alpha takes the top byte, then red, green and blue. A channel of 0.5 is 127.5 of 255 and
    // rounds to 128, which is 0x80 in the first row.
    const std::vector<Case> cases{
        {QColor::fromRgbF(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF8000u},
        {QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.0f), 0x00000000u},
        {QColor(0x12, 0x34, 0x56, 0x78), 0x78123456u},
        {QColor(Qt::white), 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColorHelper::toInt(c.colour), c.argb) << c.colour.name(QColor::HexArgb).toStdString();
}

TEST(PortConverter, Conversions)
{
    struct ToText {
        int n;
        const char *text;
    };
    for (const auto &c : std::vector<ToText>{{6, "6"}, {0, "0"}, {1, "1"}, {7, "A"}, {8, "B"}, {9, "C"}})
        EXPECT_EQ(PortConverterInt::convertPortToStringDisplay(c.n), QString::fromLatin1(c.text)) << c.n;

    struct ToIndex {
        const char *text;
        int index;
    };
    // This is not the inverse of the display conversion above: 9 is shown as C, but C reads back
    // as 15. Digits keep their own value, and letters follow a separate sequence.
    for (const auto &c : std::vector<ToIndex>{{"12", 12}, {"1", 1}, {"A", 7}, {"B", 8}, {"C", 15}, {"D", 16}, {"E", 23}})
        EXPECT_EQ(PortConverter::convertPortToIntIndex(QString::fromLatin1(c.text)), c.index) << c.text;
}

TEST(PortConverter, EmptyTextFailsClearly)
{
    try {
        PortConverter::convertPortToIntIndex(QString());
        FAIL() << "expected a failure";
    } catch (const std::invalid_argument &e) {
        EXPECT_NE(std::string(e.what()).find("empty"), std::string::npos);
    }
}

TEST(NavUtils, PopClosesTopmostDialogOnlyForLiveContext)
{
    QMainWindow window;
    window.show();
    QPointer<QWidget> context(&window);
    EXPECT_FALSE(NavUtils::pop(context)) << "nothing to close";

    auto *dialog = new QDialog(&window);
    // The later checks show this same dialog again, so pop() has to close it without deleting it.
    // The window is its parent and deletes it at the end of the test.
    dialog->setModal(true);
    dialog->show();
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }, 2s));
    EXPECT_TRUE(NavUtils::pop(context));
    EXPECT_FALSE(dialog->isVisible());

    auto *hidden = new QWidget;
    QPointer<QWidget> gone(hidden);
    // Deleting the widget sets the QPointer to null, so pop() receives a context that no longer
    // exists.
    delete hidden;
    EXPECT_FALSE(NavUtils::pop(gone));

    // Now a visible dialog is there to close, so the refusal can come only from the hidden
    // context.
    window.hide();
    dialog->show();
    EXPECT_FALSE(NavUtils::pop(context)) << "context no longer on screen";
    EXPECT_TRUE(dialog->isVisible());
}

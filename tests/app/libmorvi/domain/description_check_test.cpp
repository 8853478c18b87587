#include "fixture_util.h"

#include "libmorvi/domain/module_description_error.h"
#include "libmorvi/domain/rive_board_data.h"
#include "libmorvi/domain/rive_control.h"
#include "libmorvi/domain/rive_file_data.h"

#include "core/log/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace libmorvi;
using Kind = ModuleDescriptionError::Kind;

namespace {

// Schema check that lets any document through, so that the structural steps are reached even by
// input a schema might refuse. It relies on a default SchemaCheckResult counting as valid.
SchemaCheckResult passes(const Json &)
{
    return {};
}

Json parse(const char *text)
{
    return JsonUtil::parse(QByteArray(text));
}

// The message of the refusal, or "" when the document was accepted.
template<class F>
QString refusal(F &&f)
{
    // Only ModuleDescriptionError is turned into text. Any other exception leaves this function
    // and fails the calling test, so each use also checks the exception type. A refusal with an
    // empty message would look like acceptance.
    try {
        f();
        return QString();
    } catch (const ModuleDescriptionError &e) {
        return e.message();
    }
}

// ---- control types --------------------------------------------------------

TEST(OlderControlType, EveryTypeTextReadsBackAndSwitchControlIsRefused)
{
    // The JSON text and the enumerator name agree in all rows but one: "switch" stands for
    // switchControl, since switch is a C++ keyword and cannot name an enumerator.
    const std::pair<const char *, ControlType::Value> known[] = {
        {"meter", ControlType::meter},
        {"switch", ControlType::switchControl},
        {"knob", ControlType::knob},
        {"selectionKnob", ControlType::selectionKnob},
        {"vuMeter", ControlType::vuMeter},
        {"slider", ControlType::slider},
        {"cycleButton", ControlType::cycleButton},
        {"stepperSwitch", ControlType::stepperSwitch},
        {"fixedValueButton", ControlType::fixedValueButton},
        {"timedDisable", ControlType::timedDisable},
    };
    for (const auto &[text, value] : known) {
        EXPECT_EQ(ControlType::fromJson(QString::fromLatin1(text)), value) << text;
        EXPECT_EQ(ControlType(value).type(), QString::fromLatin1(text));
    }
    // Ties the table to the enum: a new control type changes this count and so calls for a new row
    // above.
    EXPECT_EQ(ControlType::values().size(), 10u);
    EXPECT_EQ(ControlType(ControlType::switchControl).toString(), QStringLiteral("ControlType.switchControl"));

    // The near misses show that matching is exact: the enumerator's own name, a different case, a
    // trailing space and the empty text are all refused.
    for (const char *bad : {"switchControl", "panelSwitch", "Switch", "knob ", ""}) {
        try {
            ControlType::fromJson(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument &e) {
            // Called directly, the lookup throws std::invalid_argument. When a control is read,
            // the same text has to arrive as a ModuleDescriptionError, which the switchControl row
            // of the TypeAndName cases checks.
            EXPECT_EQ(std::string(e.what()), std::string("Unknown enum value: ") + bad);
        }
    }
}

// ---- one control ----------------------------------------------------------

struct ControlCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its instantiation.
    const char *what;
    const char *json;
    const char *error;  // "" when accepted
};

// Instantiated tests carry a prefix, as in ObjectNumber/RiveControlRead, so the plain tests
// further down can use the same suite name.
class RiveControlRead : public testing::TestWithParam<ControlCase> {};

TEST_P(RiveControlRead, AcceptsOrRefusesWithTheExactText)
{
    // Parsed outside the lambda, so that refusal() sees only what RiveControl::fromJson throws and
    // not a mistake in the case's own JSON text.
    const Json map = parse(GetParam().json);
    EXPECT_EQ(refusal([&] { RiveControl::fromJson(map); }), QString::fromUtf8(GetParam().error));
}

// Three shapes are accepted: an integer, a list of exactly two integers, and an object with left
// and right. Only inside the object may a number be written as text, so {"left":"12","right":"13"}
// passes while a bare "1001" is refused. A wrong shape is reported by its JSON type, a wrong side
// by its value. The twenty-digit left value is a well-formed number but exceeds 64 bits, so it is
// refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    ObjectNumber, RiveControlRead,
    testing::Values(ControlCase{"int", R"({"name":"a","type":"knob","objectNumber":1001})", ""},
                    ControlCase{"pair", R"({"name":"a","type":"knob","objectNumber":[1201,1301]})", ""},
                    ControlCase{"mapOfTexts", R"({"name":"a","type":"knob","objectNumber":{"left":"12","right":"13"}})", ""},
                    ControlCase{"mapOfInts", R"({"name":"a","type":"knob","objectNumber":{"left":12,"right":-1}})", ""},
                    ControlCase{"single", R"({"name":"a","type":"knob","objectNumber":[1001]})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: array"},
                    ControlCase{"emptyList", R"({"name":"a","type":"knob","objectNumber":[]})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: array"},
                    ControlCase{"three", R"({"name":"a","type":"knob","objectNumber":[1,2,3]})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: array"},
                    ControlCase{"pairWithText", R"({"name":"a","type":"knob","objectNumber":[1,"2"]})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: array"},
                    ControlCase{"real", R"({"name":"a","type":"knob","objectNumber":1001.5})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: number"},
                    ControlCase{"text", R"({"name":"a","type":"knob","objectNumber":"1001"})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: string"},
                    ControlCase{"bool", R"({"name":"a","type":"knob","objectNumber":true})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: boolean"},
                    ControlCase{"absent", R"({"name":"a","type":"knob"})",
                                "Failed to parse objectNumber: Unexpected type for objectNumber: null"},
                    ControlCase{"mapWithoutRight", R"({"name":"a","type":"knob","objectNumber":{"left":12}})",
                                "Failed to parse objectNumber: Invalid right value in objectNumber: null"},
                    ControlCase{"mapBadLeft", R"({"name":"a","type":"knob","objectNumber":{"left":"x","right":1}})",
                                "Failed to parse objectNumber: Invalid left value in objectNumber: x"},
                    ControlCase{"mapRealLeft", R"({"name":"a","type":"knob","objectNumber":{"left":1.5,"right":1}})",
                                "Failed to parse objectNumber: Invalid left value in objectNumber: 1.5"},
                    ControlCase{"mapHugeLeft", R"({"name":"a","type":"knob","objectNumber":{"left":"99999999999999999999","right":1}})",
                                "Failed to parse objectNumber: Invalid left value in objectNumber: 99999999999999999999"}),
    [](const auto &info) { return std::string(info.param.what); });

// Optional members are lenient up to a point. A text that is no number, such as "low", or a value
// of the wrong type is ignored, but a text that reads as a number without being finite is refused
// by member name. "1e999" belongs to the second group because a double ends near 1.8e308. The
// accepted rows prove only that nothing is thrown, not which value was stored.
INSTANTIATE_TEST_SUITE_P(
    TypeAndName, RiveControlRead,
    testing::Values(ControlCase{"switch", R"({"name":"a","type":"switch","objectNumber":1})", ""},
                    ControlCase{"switchControl", R"({"name":"a","type":"switchControl","objectNumber":1})",
                                "Unknown enum value: switchControl"},
                    ControlCase{"typeMissing", R"({"name":"a","objectNumber":1})", "type must be a text, not null"},
                    ControlCase{"typeNumber", R"({"name":"a","type":3,"objectNumber":1})", "type must be a text, not number"},
                    ControlCase{"notAnObject", R"([1,2])", "asset must be an object, not array"},
                    ControlCase{"lenientTextsIgnored",
                                R"({"name":"a","type":"knob","objectNumber":1,"minValue":"low","coordinateX":true,"methodId":7})", ""},
                    ControlCase{"numericTextsRead", R"({"name":"a","type":"knob","objectNumber":1,"minValue":"-12.5"})", ""},
                    ControlCase{"infinityText", R"({"name":"a","type":"knob","objectNumber":1,"maxValue":"Infinity"})",
                                "maxValue is not a finite number: Infinity"},
                    ControlCase{"nanText", R"({"name":"a","type":"knob","objectNumber":1,"fixedValue":"NaN"})",
                                "fixedValue is not a finite number: NaN"},
                    ControlCase{"overflowText", R"({"name":"a","type":"knob","objectNumber":1,"alertPoint":"1e999"})",
                                "alertPoint is not a finite number: 1e999"},
                    ControlCase{"minusInf", R"({"name":"a","type":"knob","objectNumber":1,"controlWidth":"-inf"})",
                                "controlWidth is not a finite number: -inf"}),
    [](const auto &info) { return std::string(info.param.what); });

// A missing or null name is no error at this level. It reads as an empty text, and the content
// check on the whole document refuses it later with "asset name is empty!".
TEST(RiveControlRead, NameIsTheValuesTextAndEmptyWhenAbsent)
{
    EXPECT_EQ(RiveControl::fromJson(parse(R"({"name":"Gain","type":"knob","objectNumber":1})")),
              RiveControl(QStringLiteral("Gain"), ControlType::knob));
    EXPECT_EQ(RiveControl::fromJson(parse(R"({"name":5,"type":"knob","objectNumber":1})")).name, QStringLiteral("5"));
    EXPECT_EQ(RiveControl::fromJson(parse(R"({"type":"knob","objectNumber":1})")).name, QString());
    EXPECT_EQ(RiveControl::fromJson(parse(R"({"name":null,"type":"knob","objectNumber":1})")).name, QString());
}

TEST(RiveControlRead, NonFiniteNumbersBuiltInMemoryAreRefusedNamingTheMember)
{
    // JSON text has no way to write these values as numbers, so they are put into the parsed
    // object directly.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const char *key :
         {"minValue", "maxValue", "controlWidth", "controlHeight", "coordinateX", "coordinateY", "alertPoint", "fixedValue"}) {
        for (double v : values) {
            // Parsed afresh for each value, so that a bad member from an earlier pass cannot cause
            // the refusal. Eight members with three values each make 24 reads.
            Json map = parse(R"({"name":"a","type":"knob","objectNumber":1})");
            map[key] = v;
            const QString message = refusal([&] { RiveControl::fromJson(map); });
            // Only the start is compared, because the way the value itself is printed after the
            // colon is left open.
            EXPECT_TRUE(message.startsWith(QLatin1String(key) + QLatin1String(" is not a finite number: ")))
                << key << " " << message.toStdString();
        }
    }
}

// ---- one board ------------------------------------------------------------

struct ColourCase {
    const char *text;
    // Wider than the colour itself because 0xFFFFFFFF, opaque white, would turn into -1 in a
    // signed 32-bit field and be taken for a refusal.
    qint64 argb;  // -1: refused
};

class ColourText : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourText, ReadsAsArgb)
{
    const auto &c = GetParam();
    if (c.argb < 0) {
        // The second argument is the member name that opens the message. The accepting branch
        // leaves it out, as no message is built there.
        EXPECT_EQ(refusal([&] { RiveBoardData::hexToColor(QString::fromLatin1(c.text), "htmlColor"); }),
                  QStringLiteral("htmlColor is not a hexadecimal colour: ") + QString::fromLatin1(c.text));
    } else {
        EXPECT_EQ(RiveBoardData::hexToColor(QString::fromLatin1(c.text)), quint32(c.argb)) << c.text;
    }
}

// A leading # is optional and letter case does not matter. Six digits get an opaque alpha, so
// 1E88E5 becomes 0xFF1E88E5, while eight digits keep their own, as in 8043A047. Shorter text gets
// no alpha at all: "80" is simply 0x80. "-12345" and "12 456" are six characters long but must
// fail, which rules out a number parser that tolerates signs or spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ColourText,
                         testing::Values(ColourCase{"000000", 0xFF000000}, ColourCase{"FFFFFF", 0xFFFFFFFF},
                                         ColourCase{"#1E88E5", 0xFF1E88E5}, ColourCase{"1e88e5", 0xFF1E88E5},
                                         ColourCase{"FF43A047", 0xFF43A047}, ColourCase{"#8043A047", 0x8043A047}, ColourCase{"80", 0x80},
                                         ColourCase{"zz", -1}, ColourCase{"", -1}, ColourCase{"#", -1}, ColourCase{"#12G456", -1},
                                         ColourCase{"-12345", -1}, ColourCase{"12 456", -1}));

TEST(RiveBoardRead, ReadsArtboardAndControlsWithTheDefaults)
{
    const RiveBoardData board = RiveBoardData::fromJson(
        parse(R"({"riveArtboard":"A","riveWidth":"400","riveHeight":"wide","assets":[{"name":"x","type":"meter","objectNumber":1}]})"));
    // The expected board is built from the name and controls alone. A height of "wide" must
    // therefore be dropped without a refusal and leave a board that still compares equal.
    EXPECT_EQ(board, RiveBoardData(QStringLiteral("A"), {RiveControl(QStringLiteral("x"), ControlType::meter)}));
    // An absent artboard name is read as empty here, and the refusal comes only from the
    // document's content check.
    EXPECT_EQ(RiveBoardData::fromJson(parse(R"({"assets":[]})")).riveArtboard, QString());
}

struct BoardCase {
    const char *what;
    const char *json;
    const char *error;
};

class RiveBoardRefusal : public testing::TestWithParam<BoardCase> {};

// Expects the exact message, so renaming a member or rewording a refusal in the reader shows up
// here.
TEST_P(RiveBoardRefusal, NamesTheMember)
{
    const Json map = parse(GetParam().json);
    EXPECT_EQ(refusal([&] { RiveBoardData::fromJson(map); }), QString::fromUtf8(GetParam().error));
}

// Absent optional members are accepted, but one that is present with the wrong type is refused, as
// moduleInfo is when given as a list. The last row has a faulty control inside a sound board: its
// message comes through unchanged, with no mention of the board.
INSTANTIATE_TEST_SUITE_P(
    Cases, RiveBoardRefusal,
    testing::Values(
        BoardCase{"assetsAbsent", R"({"riveArtboard":"A"})", "assets must be a list, not null"},
        BoardCase{"assetsObject", R"({"riveArtboard":"A","assets":{}})", "assets must be a list, not object"},
        BoardCase{"artboardNumber", R"({"riveArtboard":4,"assets":[]})", "riveArtboard must be a text, not number"},
        BoardCase{"moduleInfoList", R"({"riveArtboard":"A","moduleInfo":[],"assets":[]})", "moduleInfo must be a text, not array"},
        BoardCase{"badColor", R"({"riveArtboard":"A","color":"red","assets":[]})", "color is not a hexadecimal colour: red"},
        BoardCase{"badIconTextColor", R"({"riveArtboard":"A","iconTextColor":"#FFFFFG","assets":[]})",
                  "iconTextColor is not a hexadecimal colour: #FFFFFG"},
        BoardCase{"colourNotText", R"({"riveArtboard":"A","htmlColor":255,"assets":[]})", "htmlColor must be a text, not number"},
        BoardCase{"widthInfinityText", R"({"riveArtboard":"A","riveWidth":"Infinity","assets":[]})",
                  "riveWidth is not a finite number: Infinity"},
        BoardCase{"notAnObject", R"("board")", "board must be an object, not string"},
        BoardCase{"badControl", R"({"riveArtboard":"A","assets":[{"name":"x","type":"dial","objectNumber":1}]})",
                  "Unknown enum value: dial"}),
    [](const auto &info) { return std::string(info.param.what); });

// ---- the whole check ------------------------------------------------------

struct FixtureCase {
    const char *file;
    // A text ending in a colon and a space is compared as a prefix only, and any other text must
    // match in full. The empty text counts as a full match, so the valid files must give no
    // message.
    const char *error;
};

class DescriptionFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(DescriptionFixture, StructuralCheckGivesTheExpectedOutcome)
{
    const Json doc = fixtures::moduleDescription(QString::fromLatin1(GetParam().file));
    // With the schema step neutralised, these files have to be refused by the structural code
    // itself.
    const QString message = refusal([&] { RiveFileData::fromJson(doc, passes); });
    if (QByteArray(GetParam().error).endsWith(": "))
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(GetParam().error))) << message.toStdString();
    else
        EXPECT_EQ(message, QString::fromUtf8(GetParam().error));
}

// The same files and messages appear again in the DescriptionWithSchema list, so a change to a
// fixture or its message has to be made in both.
INSTANTIATE_TEST_SUITE_P(Fixtures, DescriptionFixture,
                         testing::Values(FixtureCase{"valid_mono.json", ""}, FixtureCase{"valid_stereo.json", ""},
                                         FixtureCase{"fail_no_artboard_data.json", "No artboard data found!"},
                                         FixtureCase{"fail_empty_rive_artboard.json", "riveArtboard is empty!"},
                                         FixtureCase{"fail_empty_assets.json", "assets is empty!"},
                                         FixtureCase{"fail_empty_asset_name.json", "asset name is empty!"},
                                         FixtureCase{"fail_switch_control_type.json", "Unknown enum value: switchControl"},
                                         FixtureCase{"fail_object_number_single.json", "Failed to parse objectNumber: "},
                                         FixtureCase{"fail_bad_colour.json", "htmlColor is not a hexadecimal colour: #12G456"}),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             // Test names may not contain a dot, so the extension is cut off:
                             // "valid_mono.json" becomes valid_mono.
                             return n.substr(0, n.find('.'));
                         });

struct DocCase {
    const char *what;
    const char *json;
    const char *error;
};

class DescriptionDocument : public testing::TestWithParam<DocCase> {};

// Since the schema lets everything through, the rows can hold documents as broken as an empty list
// and still get a message from the reader itself.
TEST_P(DescriptionDocument, RefusesWithTheExactText)
{
    const Json doc = parse(GetParam().json);
    EXPECT_EQ(refusal([&] { RiveFileData::fromJson(doc, passes); }), QString::fromUtf8(GetParam().error));
}

// A raw string that the compiler joins with its neighbours in the cases below. The spaces around
// KNOB there are needed, because a name directly after a closing quote would be read as a literal
// suffix.
#define KNOB R"({"name":"k","type":"knob","objectNumber":1})"
// The rows fix which message wins when a document has several faults, so reordering the checks
// breaks them. In secondBoardEmptyArtboard the first board is sound, which proves that checking
// goes on past it. In assetsBeforeNames the empty list of board A is reported and not the empty
// name in board B. In absentName the control reads without error and fails only in the content
// check.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionDocument,
    testing::Values(
        DocCase{"notAnObject", "[]", "module description must be an object, not array"},
        DocCase{"versionMissing", R"({"data":[]})", "version must be a text, not null"},
        DocCase{"versionNumber", R"({"version":1,"data":[]})", "version must be a text, not number"},
        DocCase{"dataMissing", R"({"version":"1.0.0"})", "data must be a list, not null"},
        DocCase{"dataObject", R"({"version":"1.0.0","data":{}})", "data must be a list, not object"},
        DocCase{"emptyData", R"({"version":"1.0.0","data":[]})", "No artboard data found!"},
        DocCase{"boardNotObject", R"({"version":"1.0.0","data":[1]})", "board must be an object, not number"},
        DocCase{"secondBoardEmptyArtboard",
                R"({"version":"1.0.0","data":[{"riveArtboard":"A","assets":[)" KNOB R"(]},{"riveArtboard":"","assets":[)" KNOB R"(]}]})",
                "riveArtboard is empty!"},
        // Every board is read before any is checked for content.
        DocCase{
            "readErrorOfLaterBoardWins",
            R"({"version":"1.0.0","data":[{"riveArtboard":"","assets":[]},{"riveArtboard":"B","assets":[{"name":"k","type":"switchControl","objectNumber":1}]}]})",
            "Unknown enum value: switchControl"},
        // Within a board: artboard name, then controls, then their names.
        DocCase{"artboardBeforeAssets", R"({"version":"1.0.0","data":[{"riveArtboard":"","assets":[]}]})", "riveArtboard is empty!"},
        DocCase{
            "assetsBeforeNames",
            R"({"version":"1.0.0","data":[{"riveArtboard":"A","assets":[]},{"riveArtboard":"B","assets":[{"name":"","type":"knob","objectNumber":1}]}]})",
            "assets is empty!"},
        DocCase{"absentName", R"({"version":"1.0.0","data":[{"riveArtboard":"A","assets":[{"type":"knob","objectNumber":1}]}]})",
                "asset name is empty!"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(DescriptionSchemaStep, InvalidLogsEveryErrorAndFailsWithTheFirst)
{
    LogCapture log;
    const auto check = [](const Json &) {
        // The fields are the verdict, the errors and the warnings, in that order.
        return SchemaCheckResult{false, {QStringLiteral("/version: pattern mismatch"), QStringLiteral("/data/0/assets: missing")}, {}};
    };
    const Json doc = fixtures::moduleDescription(QStringLiteral("valid_mono.json"));
    try {
        RiveFileData::fromJson(doc, check);
        // Reached only if the failed check was ignored. The failure macro returns from the test,
        // so the log comparison below is skipped then.
        FAIL();
    } catch (const ModuleDescriptionError &e) {
        EXPECT_EQ(e.kind(), Kind::schema);
        EXPECT_EQ(e.message(), QStringLiteral("/version: pattern mismatch"));
    }
    // The thrown message carries just the first error, so the log is the only place where the
    // second can be seen. Each entry gets the RiveFileData.fromJson prefix, which the thrown text
    // lacks.
    EXPECT_EQ(log.messages(LogLevel::error),
              QStringList({QStringLiteral("RiveFileData.fromJson: /version: pattern mismatch"),
                           QStringLiteral("RiveFileData.fromJson: /data/0/assets: missing")}));
}

TEST(DescriptionSchemaStep, SchemaFailureComesBeforeTheStructuralSteps)
{
    const auto check = [](const Json &) { return SchemaCheckResult{false, {QStringLiteral("/data: bad")}, {}}; };
    // The empty data list would give "No artboard data found!" by itself. Getting the schema's
    // text instead proves the order of the two steps.
    EXPECT_EQ(refusal([&] { RiveFileData::fromJson(parse(R"({"version":"1.0.0","data":[]})"), check); }), QStringLiteral("/data: bad"));
}

TEST(DescriptionSchemaStep, WarningsAreLoggedAtErrorLevelAndTheDocumentPasses)
{
    LogCapture log;
    // Valid with a warning: the verdict alone decides acceptance, so an entry at error level does
    // not mean that the document was refused.
    const auto check = [](const Json &) { return SchemaCheckResult{true, {}, {QStringLiteral("/data/0: odd")}}; };
    EXPECT_EQ(refusal([&] { RiveFileData::fromJson(fixtures::moduleDescription(QStringLiteral("valid_stereo.json")), check); }), QString());
    EXPECT_EQ(log.messages(LogLevel::error), QStringList({QStringLiteral("RiveFileData.fromJson: /data/0: odd")}));
}

TEST(DescriptionSchemaStep, AThrowingValidatorIsARefusal)
{
    const auto check = [](const Json &) -> SchemaCheckResult { throw std::runtime_error("validator broke"); };
    // The check throws a std::runtime_error, which refusal() does not catch. The test can pass
    // only if fromJson turns it into a ModuleDescriptionError with the same text.
    EXPECT_EQ(refusal([&] { RiveFileData::fromJson(parse("{}"), check); }), QStringLiteral("validator broke"));
}

// ---- with the real schema -------------------------------------------------

class DescriptionWithSchema : public testing::TestWithParam<FixtureCase> {};

// Runs the fixtures again through the default check. Each faulty file must satisfy the schema and
// still get its message from the structural step, so tightening the schema to cover one of these
// faults would change the outcome here.
TEST_P(DescriptionWithSchema, FixturesPassTheSchemaAndFailOnlyTheStructuralStep)
{
    LogCapture log;
    const Json doc = fixtures::moduleDescription(QString::fromLatin1(GetParam().file));
    const QString message = refusal([&] { RiveFileData::fromJson(doc); });
    if (QByteArray(GetParam().error).endsWith(": "))
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(GetParam().error))) << message.toStdString();
    else
        EXPECT_EQ(message, QString::fromUtf8(GetParam().error));
    // Schema errors and warnings are both logged at error level, so an empty log means the schema
    // had nothing to say about the file. It also shows that a structural refusal is thrown without
    // being logged at that level.
    EXPECT_TRUE(log.messages(LogLevel::error).isEmpty()) << log.messages().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DescriptionWithSchema,
                         testing::Values(FixtureCase{"valid_mono.json", ""}, FixtureCase{"valid_stereo.json", ""},
                                         FixtureCase{"fail_no_artboard_data.json", "No artboard data found!"},
                                         FixtureCase{"fail_empty_rive_artboard.json", "riveArtboard is empty!"},
                                         FixtureCase{"fail_empty_assets.json", "assets is empty!"},
                                         FixtureCase{"fail_empty_asset_name.json", "asset name is empty!"},
                                         FixtureCase{"fail_switch_control_type.json", "Unknown enum value: switchControl"},
                                         FixtureCase{"fail_object_number_single.json", "Failed to parse objectNumber: "},
                                         FixtureCase{"fail_bad_colour.json", "htmlColor is not a hexadecimal colour: #12G456"}),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

TEST(DescriptionWithSchema, SchemaErrorsAreLoggedNamingTheMemberAndTheFirstIsThrown)
{
    Json doc = fixtures::moduleDescription(QStringLiteral("fail_schema_version.json"));
    // Adds a second fault to the fixture, so that there is more than one schema error to log.
    // ControlType knows "slider", so the name alone would not trouble the structural step.
    doc["data"][0]["assets"][1]["type"] = "slider";
    LogCapture log;
    // Starts as a kind the test does not expect, so the comparison below fails if nothing is
    // thrown.
    ModuleDescriptionError::Kind kind = Kind::content;
    QString message;
    try {
        RiveFileData::fromJson(doc);
    } catch (const ModuleDescriptionError &e) {
        kind = e.kind();
        message = e.message();
    }
    EXPECT_EQ(kind, Kind::schema);
    const QStringList logged = log.messages(LogLevel::error);
    // Must stop the test when it fails, since first() may not be called on an empty list.
    ASSERT_GE(logged.size(), 2);
    EXPECT_EQ(logged.first(), QStringLiteral("RiveFileData.fromJson: ") + message);
    bool namesVersion = false, namesType = false;
    // Only the first entry is tied to the thrown message. The two faults may be logged in any
    // order and among others, so the loop just looks for a line about each.
    for (const QString &line : logged) {
        EXPECT_TRUE(line.startsWith(QLatin1String("RiveFileData.fromJson: ")));
        namesVersion = namesVersion || line.contains(QLatin1String("version"));
        namesType = namesType || line.contains(QLatin1String("type"));
    }
    EXPECT_TRUE(namesVersion) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(namesType) << logged.join(u'\n').toStdString();
}

TEST(DescriptionWithSchema, NonFiniteNumbersAreRefusedWithoutCrashing)
{
    Json doc = fixtures::moduleDescription(QStringLiteral("valid_mono.json"));
    doc["data"][0]["assets"][1]["minValue"] = std::numeric_limits<double>::quiet_NaN();
    const QString message = refusal([&] { RiveFileData::fromJson(doc); });
    // The wording is left open, because either the schema or the reader may be the one to refuse
    // the value.
    EXPECT_FALSE(message.isEmpty());
    // Puts a finite number back, so that the second refusal can come only from the infinite width.
    doc["data"][0]["assets"][1]["minValue"] = -60;
    doc["data"][0]["riveWidth"] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(refusal([&] { RiveFileData::fromJson(doc); }).isEmpty());
}

// Random damage to a valid document: the reader refuses or accepts, and
// never throws anything else.
TEST(DescriptionRobustness, DamagedDocumentsAreRefusedCleanly)
{
    const Json base = fixtures::moduleDescription(QStringLiteral("valid_stereo.json"));
    // Every JSON type is here along with edge values: empty text and containers, non-finite
    // numbers, the largest unsigned 64-bit integer, which no signed 64-bit integer can hold, and
    // lists of one and two integers, which are the refused and the accepted length for
    // objectNumber.
    const Json replacements[] = {Json(),
                                 Json(0),
                                 Json(-1),
                                 Json(1.5),
                                 Json("x"),
                                 Json(""),
                                 Json::array(),
                                 Json::object(),
                                 Json(true),
                                 Json(std::numeric_limits<double>::quiet_NaN()),
                                 Json(std::numeric_limits<double>::infinity()),
                                 Json(18446744073709551615ull),
                                 Json::array({1}),
                                 Json::array({1, 2})};
    // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    // The raw generator output is used with a remainder because the standard library's
    // distributions may differ between platforms.
    std::mt19937 rng(7);
    int refused = 0;
    for (int round = 0; round < 2000; ++round) {
        Json doc = base;
        // Walk down to a random node and replace it.
        Json *node = &doc;
        // Stops at a scalar, an empty container or six levels down. Six is enough for the deepest
        // numbers: data, board, assets, control, objectNumber, element of the pair.
        for (int depth = 0; depth < 6 && (node->is_object() || node->is_array()) && !node->empty(); ++depth) {
            auto it = node->begin();
            std::advance(it, long(rng() % node->size()));
            node = &*it;
            // About one step in three ends the walk early, so whole boards and lists are replaced
            // as well as single values. The test comes after the descent, so a non-empty document
            // never loses its root.
            if (rng() % 3 == 0)
                break;
        }
        *node = replacements[rng() % std::size(replacements)];
        try {
            // The schema is bypassed so that the damage reaches the reader, which has to cope with
            // it unaided.
            RiveFileData::fromJson(doc, passes);
        } catch (const ModuleDescriptionError &) {
            ++refused;
        } catch (const std::exception &e) {
            // Any other exception type means that the reader let an internal error through. The
            // round and the damaged document are printed to find the cause.
            FAIL() << "round " << round << ": " << e.what() << " for " << doc.dump();
        }
    }
    // Guards against a test that proves nothing: if the damage were mostly harmless or never
    // applied, few of the 2000 rounds would be refused.
    EXPECT_GT(refused, 100);
}

}  // namespace

/*
 * Pins the enum helpers to fixed words, codes, display texts and integer values, so that a
 * renamed, added or moved enumerator shows up as a failed row. ControlType gets one table that
 * drives its list of values and its conversions together, and the smaller enums share tables of
 * ready-made texts. The tests keep no common state and can run in any order.
 */
#include "core/enums/app_enums.h"
#include "core/enums/control_type.h"

#include <gtest/gtest.h>

// Row order matters: the row index is the expected position in values() and also the expected
// integer value, so knob, in row 2, must be values()[2] and cast to 2.
TEST(ControlType, Table)
{
    struct Row {
        ControlType type;
        const char *json;
        int code;
        const char *text;
    };
    const std::vector<Row> rows{
        {ControlType::meter, "meter", 6, "ControlType.meter"},
        {ControlType::switchControl, "switch", 2, "ControlType.switchControl"},
        {ControlType::knob, "knob", 6, "ControlType.knob"},
        {ControlType::selectionKnob, "selectionKnob", 6, "ControlType.selectionKnob"},
        {ControlType::vuMeter, "vuMeter", 2, "ControlType.vuMeter"},
        {ControlType::slider, "slider", 6, "ControlType.slider"},
        {ControlType::stepperSwitch, "stepperSwitch", 2, "ControlType.stepperSwitch"},
        {ControlType::cycleButton, "cycleButton", 6, "ControlType.cycleButton"},
        {ControlType::fixedValueButton, "fixedValueButton", 2, "ControlType.fixedValueButton"},
        {ControlType::timedDisable, "timedDisable", 2, "ControlType.timedDisable"},
        {ControlType::panelSwitch, "panelSwitch", 2, "ControlType.panelSwitch"},
    };
    // Stops the test on a size mismatch, because the loop below indexes values() by row number and
    // would read past a shorter list.
    ASSERT_EQ(ControlTypes::values().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        EXPECT_EQ(ControlTypes::values()[i], r.type) << "position " << i;
        EXPECT_EQ(static_cast<std::size_t>(r.type), i);
        EXPECT_EQ(ControlTypes::toJson(r.type), QString::fromLatin1(r.json));
        EXPECT_EQ(ControlTypes::fromJson(QString::fromLatin1(r.json)), r.type);
        // Several types share a code, 6 for both meter and knob for example, so a code alone does
        // not lead back to its type.
        EXPECT_EQ(ControlTypes::deserializerCode(r.type), r.code) << r.json;
        EXPECT_EQ(toString(r.type), QString::fromLatin1(r.text));
    }
}

TEST(ControlType, FromJson)
{
    EXPECT_EQ(ControlTypes::fromJson(QStringLiteral("switch")), ControlType::switchControl);
    // Reading takes the enumerator name as well as the JSON word for this type, while the table
    // above shows that writing gives only "switch".
    EXPECT_EQ(ControlTypes::fromJson(QStringLiteral("switchControl")), ControlType::switchControl);
    // Matching is exact: a different case, a trailing blank or an empty text is refused.
    for (const char *bad : {"Knob", "", "SWITCH", "knob "}) {
        try {
            ControlTypes::fromJson(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument &e) {
            // The rejected text follows the prefix unchanged, so the empty input gives a message
            // that ends in a blank.
            EXPECT_EQ(std::string(e.what()), std::string("Unknown enum value: ") + bad);
        }
    }
}

TEST(AppEnums, TextForms)
{
    struct Row {
        QString text;
        const char *expected;
    };
    // Three forms must stay distinct: toString() gives type and enumerator joined by a dot, text()
    // a label for display, and toJson() the bare word.
    const std::vector<Row> rows{
        {toString(ModuleSplitPart::left), "ModuleSplitPart.left"},
        {toString(ModuleSplitPart::right), "ModuleSplitPart.right"},
        {toString(ClientTab::creator), "ClientTab.creator"},
        {toString(PanelViewType::moduleLibrary), "PanelViewType.moduleLibrary"},
        {toString(PanelViewType::setup), "PanelViewType.setup"},
        {toString(PanelViewType::gang), "PanelViewType.gang"},
        {toString(PanelOrientation::horizontal), "PanelOrientation.horizontal"},
        {toString(PanelModuleControlSize::large), "PanelModuleControlSize.large"},
        {toString(Position::left), "Position.left"},
        {toString(Position::bottom), "Position.bottom"},
        {toString(SortingCriteria::host), "SortingCriteria.host"},
        {toString(SortingOrder::asc), "SortingOrder.asc"},
        {PanelViewTypes::text(PanelViewType::moduleLibrary), "Module Library"},
        {PanelViewTypes::text(PanelViewType::setup), "Setup"},
        {PanelViewTypes::text(PanelViewType::gang), "Gang"},
        {ModuleSplitParts::toJson(ModuleSplitPart::left), "left"},
        {ModuleSplitParts::toJson(ModuleSplitPart::right), "right"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(r.text, QString::fromLatin1(r.expected));
}

TEST(AppEnums, Positions)
{
    EXPECT_EQ(static_cast<int>(ModuleSplitPart::right), 1);
    EXPECT_EQ(static_cast<int>(ClientTab::creator), 0);
    EXPECT_EQ(static_cast<int>(PanelViewType::gang), 2);
    EXPECT_EQ(static_cast<int>(PanelOrientation::horizontal), 1);
    EXPECT_EQ(static_cast<int>(PanelModuleControlSize::large), 1);
    EXPECT_EQ(static_cast<int>(Position::bottom), 3);
    EXPECT_EQ(static_cast<int>(SortingCriteria::host), 0);
    EXPECT_EQ(static_cast<int>(SortingOrder::asc), 0);
}

TEST(AppEnums, SplitPartJsonRoundTrip)
{
    EXPECT_EQ(ModuleSplitParts::fromJson(QStringLiteral("left")), ModuleSplitPart::left);
    EXPECT_EQ(ModuleSplitParts::fromJson(QStringLiteral("right")), ModuleSplitPart::right);
    // The dotted toString() form is not accepted as JSON, and here an unknown word gives an empty
    // optional, unlike ControlTypes::fromJson, which throws.
    EXPECT_EQ(ModuleSplitParts::fromJson(QStringLiteral("ModuleSplitPart.left")), std::nullopt);
}

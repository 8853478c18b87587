/*
 * Fixes the text and the equality of the keys that the key groups build for parts of the
 * interface. One table pairs keys with their expected text and with whether they are object keys,
 * meaning keys that carry a typed record. The equality tests then show that object keys compare by
 * record and not by text, so two keys may print alike and still differ.
 */
#include "core/services/key_service/key_groups.h"

#include <gtest/gtest.h>

TEST(KeyGroups, Texts)
{
    struct Row {
        UiKey key;
        const char *text;
        bool objectKey;
    };
    // The ioButton rows show which argument decides the text when several are given: an input bus
    // beats an input, an input beats an output, and an output beats the host. With a host alone,
    // host and path are printed one higher, so host 1 and path 0 give "host_2_path_1"; with
    // nothing set the path stays as it is, "path_0". pathLabel also adds one, while the side chain
    // and phantom rows print their numbers unchanged.
    const std::vector<Row> rows{
        {CreatorGridContentKeyGroup::riveMeter(QStringLiteral("Gain"), 3), "creator_meter_value_slot_3_gain", false},
        {CreatorGridContentKeyGroup::ioButton(std::nullopt, std::nullopt, QStringLiteral("1"), 2, std::nullopt, 0), "output_bus_2", true},
        {CreatorGridContentKeyGroup::ioButton(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0), "host_2_path_1", true},
        {CreatorGridContentKeyGroup::ioButton(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0), "path_0", true},
        {CreatorGridContentKeyGroup::ioButton(0, 4, QStringLiteral("A"), std::nullopt, QStringLiteral("3"), 1), "input_bus_4", true},
        {CreatorGridContentKeyGroup::ioButton(0, std::nullopt, QStringLiteral("A"), std::nullopt, QStringLiteral("3"), 1), "input_A", true},
        {CreatorGridContentKeyGroup::ioButton(0, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("3"), 1), "output_3", true},
        {CreatorGridContentKeyGroup::sideChainIndicator(0, 1, 2, false), "sidechain_indicator_creator_0_path_1_slot_2_primary", true},
        {CreatorGridContentKeyGroup::sideChainIndicator(3, 4, 5, true), "sidechain_indicator_creator_3_path_4_slot_5_secondary", true},
        {CreatorGridContentKeyGroup::pathLabel(QStringLiteral("Vox"), 0), "path_1_label_Vox", true},
        {CreatorGridContentKeyGroup::phantom48vButton(12), "creator_phantom_48v_button_path_12", false},
        {CreatorPathDialogKeyGroup::outputBus(1), "creator_path_dialog_outputBus_1", false},
        {CreatorPathDialogKeyGroup::inputBus(8), "creator_path_dialog_inputBus_8", false},
        {CreatorPathDialogKeyGroup::output(QStringLiteral("2")), "creator_path_dialog_output_2", false},
        {CreatorPathDialogKeyGroup::input(QStringLiteral("B")), "creator_path_dialog_input_B", false},
        {CreatorPathDialogKeyGroup::hostDropdownItem(QStringLiteral("Host 1")), "creator_path_dialog_hostDropdownItem_Host 1", false},
        {ModuleSideChainSelectionKeyGroup::busLabel(7), "side_chain_selection_bus_label_7", false},
        {*ModuleLibraryKeyGroup::meteringIndicator(1, false, 3), "module_library_metering_indicator_h1_s3_a", false},
        {*ModuleLibraryKeyGroup::meteringIndicator(2, true, 6), "module_library_metering_indicator_h2_s6_b", false},
        {ModuleDialogKeyGroup::monoTabButton(QStringLiteral("Left")), "module_dialog_mono_tab_Left", false},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.key.toString(), QString::fromUtf8(r.text));
        // Checked apart from the text, since the text alone does not tell the two kinds of key
        // apart.
        EXPECT_EQ(r.key.isObjectKey(), r.objectKey) << r.text;
    }
}

// Without a host the result is empty, so callers must test it before use. The table above may
// dereference directly because its rows pass a host.
TEST(KeyGroups, NoMeteringKeyWithoutHost)
{
    EXPECT_FALSE(ModuleLibraryKeyGroup::meteringIndicator(std::nullopt, false, 1).has_value());
}

TEST(UiKey, Equality)
{
    const auto primary = CreatorGridContentKeyGroup::sideChainIndicator(0, 1, 2, false);
    const auto secondary = CreatorGridContentKeyGroup::sideChainIndicator(0, 1, 2, true);
    EXPECT_NE(primary, secondary) << "records differing only in secondary";
    // Leaving out the last argument must mean the primary indicator.
    EXPECT_EQ(primary, CreatorGridContentKeyGroup::sideChainIndicator(0, 1, 2));

    // Two records with the same text form are still different keys.
    const auto a = CreatorGridContentKeyGroup::ioButton(0, std::nullopt, std::nullopt, 2, std::nullopt, 0);
    // Differs from the key above in the first and last arguments, yet both print "output_bus_2",
    // as the output bus decides the text.
    const auto b = CreatorGridContentKeyGroup::ioButton(5, std::nullopt, std::nullopt, 2, std::nullopt, 3);
    EXPECT_EQ(a.toString(), b.toString());
    EXPECT_NE(a, b);
    // An object key never equals a text key of the same text.
    EXPECT_NE(a, UiKey::text(QStringLiteral("output_bus_2")));
    EXPECT_EQ(UiKey::text(QStringLiteral("x")), UiKey::text(QStringLiteral("x")));

    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(primary.recordAs<SideChainIndicatorKey>(), nullptr);
    EXPECT_TRUE(primary.recordAs<SideChainIndicatorKey>()->secondary == false);
    // Asking for a different record type gives null, as does asking a text key for its record, so
    // a caller can probe a key without knowing its kind.
    EXPECT_EQ(primary.recordAs<PathLabelKey>(), nullptr);
    EXPECT_EQ(UiKey::text(QStringLiteral("x")).record(), nullptr);
}

/*
 * Checks the layout rules behind the setup page's cards as plain function calls, with no widget or
 * running host. Fake modules go into the column and dot functions, and hand-built host records
 * into the card order, error text and retry port functions. The column results are flattened to
 * short strings so that a whole row of six can be compared at once.
 */
#include "fakes/fake_module_repository.h"
#include "feature/setup/presentation/setup_layout.h"

#include <gtest/gtest.h>

using Status = SetupHostConnectionStatus;

namespace {

// Passes the slot as both arguments of make, then sets the three width flags directly on the fake,
// so a test names only the flags it needs.
ModuleRepositoryPtr module(int slot, bool stereo = false, bool singleWidthDual = false, bool previousStereo = false)
{
    auto m = FakeModuleRepository::make(slot, slot);
    m->m_stereo = stereo;
    m->m_singleWidthDual = singleWidthDual;
    m->m_previousStereo = previousStereo;
    return m;
}

// Per column: '-' nothing, 'e' an empty tile, 'N' the module of slot N
// narrow, 'W' wide (its slot follows).
std::string describe(const std::array<setup_layout::Column, 6> &cols)
{
    std::string out;
    for (const auto &c : cols) {
        // Shown is tested before module, so a hidden column prints '-' even if it carries a
        // module. A wide module in slot 1 thus gives "W1 - ", its second column being hidden.
        if (!c.shown)
            out += '-';
        else if (!c.module)
            out += 'e';
        else
            out += (c.wide ? "W" : "") + std::to_string(c.module->slotNumber());
        // Each column ends in a space, the last one too, so the expected strings need their
        // trailing space.
        out += ' ';
    }
    return out;
}

}  // namespace

TEST(SetupLayout, TileColumns)
{
    struct Case {
        const char *name;
        QList<ModuleRepositoryPtr> modules;
        bool hasStatus;
        bool forInfo;
        const char *expected;
    };
    // A status empties the tiles only in the card row: with forInfo set, the last case still shows
    // its module. A wide module in slot 6 would need a seventh column, so column six is hidden
    // instead of becoming an empty tile.
    const Case cases[] = {
        {"empty host", {}, false, false, "e e e e e e "},
        {"stereo in slot 1 fills two columns", {module(1, true), module(3)}, false, false, "W1 - 3 e e e "},
        {"single-width dual channel stays narrow", {module(1, true, true), module(2)}, false, false, "1 2 e e e e "},
        {"three wide modules fill all six", {module(1, true), module(3, true), module(5, true)}, false, false, "W1 - W3 - W5 - "},
        {"a wide module in slot 6 does not fit", {module(6, true)}, false, false, "e e e e e - "},
        {"a status shows no modules", {module(1, true), module(3)}, true, false, "e e e e e e "},
        {"formerly stereo is wide in the info row only", {module(1, false, false, true)}, false, false, "1 e e e e e "},
        {"info row counts the former stereo", {module(1, false, false, true)}, true, true, "W1 - e e e e "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(setup_layout::columns(c.modules, c.hasStatus, c.forInfo)), c.expected);
    }
}

TEST(SetupLayout, OccupiedDotsCountTheSecondSlotOfStereo)
{
    using A = std::array<bool, 6>;
    EXPECT_EQ(setup_layout::occupiedSlots({module(1, true), module(4)}), (A{true, true, false, true, false, false}));
    // Former stereo counts for the dots without any info flag, unlike in columns: slot 2 sets
    // indexes 1 and 2.
    EXPECT_EQ(setup_layout::occupiedSlots({module(2, false, false, true)}), (A{false, true, true, false, false, false}));
    EXPECT_EQ(setup_layout::occupiedSlots({module(3, true, true)}), (A{false, false, true, false, false, false}));
    // The second slot would be index 6, past the end of the array, so only index 5 is set.
    EXPECT_EQ(setup_layout::occupiedSlots({module(6, true)}), (A{false, false, false, false, false, true}));
}

TEST(SetupLayout, CardOrderPutsMissingHostsWithoutChangeLast)
{
    SetupHostsState state;
    const auto now = SetupClock::now();
    state.records.put(
        {.serialNumber = QStringLiteral("A"), .oldIpAddress = QStringLiteral("10.0.0.1"), .presence = SetupHostPresence::missing});
    state.records.put(
        {.serialNumber = QStringLiteral("B"), .oldIpAddress = QStringLiteral("10.0.0.9"), .presence = SetupHostPresence::present});
    state.records.put({.serialNumber = QStringLiteral("C"),
                       .oldIpAddress = QStringLiteral("10.0.0.3"),
                       .presence = SetupHostPresence::missing,
                       .desiredIpAddress = QStringLiteral("10.0.0.30"),
                       .pendingSince = now});
    state.records.put(
        {.serialNumber = QStringLiteral("D"), .oldIpAddress = QStringLiteral("10.0.0.10"), .presence = SetupHostPresence::present});
    QStringList order;
    for (const auto &r : setup_layout::cardOrder(state))
        order << r.serialNumber;
    EXPECT_EQ(order, (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("A")}));
}

TEST(SetupLayout, ErrorPanelTextsAndRetryPort)
{
    const auto failed = setup_layout::errorContent(Status::updateIpFailed, QStringLiteral("127.42.0.9"), QStringLiteral("127.42.0.1"));
    // Stops the test here when there is no content, since the next lines dereference the optional.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title, QStringLiteral("IP Update Failed"));
    EXPECT_EQ(failed->body,
              QStringLiteral("The host could not connect using the new IP address: 127.42.0.9.\n"
                             "If needed, change to a different IP or revert to the previous IP: 127.42.0.1, then "));
    // An absent new address and an empty old one both read "Unknown" in the text.
    const auto unknown = setup_layout::errorContent(Status::updateIpFailed, std::nullopt, QString());
    EXPECT_TRUE(unknown->body.contains(QStringLiteral("new IP address: Unknown.")));
    EXPECT_TRUE(unknown->body.contains(QStringLiteral("previous IP: Unknown, then ")));
    const auto unconnected = setup_layout::errorContent(Status::ipUnconnected, std::nullopt, QString());
    EXPECT_EQ(unconnected->title, QStringLiteral("IP Unconnected"));
    EXPECT_TRUE(unconnected->body.startsWith(
        QStringLiteral("This host was discovered on the network, but the software could not establish a connection.\nCheck")));
    // A change still in progress and a host with no status both yield no panel content.
    EXPECT_FALSE(setup_layout::errorContent(Status::updatingIp, std::nullopt, QString()));
    EXPECT_FALSE(setup_layout::errorContent(std::nullopt, std::nullopt, QString()));

    SetupHostRecord r{.serialNumber = QStringLiteral("H1"), .oldIpAddress = QString(), .presence = SetupHostPresence::missing};
    // No port is set on the record and no second argument is given, so the fallback 65000 applies;
    // once set, the record's own port wins.
    EXPECT_EQ(setup_layout::retryPort(r, nullptr), 65000);
    r.port = 61234;
    EXPECT_EQ(setup_layout::retryPort(r, nullptr), 61234);
}

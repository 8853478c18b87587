/*
 * Operates the manual host dialog with simulated typing and clicks on top of a started
 * DeviceManager, and checks whether it closes, which connection attempts follow and which prompts
 * the user gets. Input travels from the fields through the discover button to the manager, whose
 * fake hosts succeed or fail by the mode set in the farm. Prompts come back through the manager's
 * prompt stream, which the fixture records from SetUp on. Since they arrive on the event loop,
 * tests spin it before stating that nothing more was shown.
 */
#include "device_manager_fixture.h"

#include "feature/device_manager/presentation/manual_ip_dialog.h"
#include "presentation_2/client_text_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

class ManualIpDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
        manager = std::make_unique<DeviceManager>(farm.factory(), fastSettings());
        runInit(*manager);
        // Records prompts of all types from here on; errorPrompts() picks out the errors when a
        // test asks for them.
        promptSub = manager->promptRepository().promptStream().listen([this](const Prompt &p) { prompts.push_back(p); });
    }
    void TearDown() override
    {
        // The dialog was built on a reference to the manager, so it has to go first. The
        // subscription writes into this fixture and is cancelled before the manager that feeds it
        // is destroyed.
        dialog.reset();
        promptSub.cancel();
        manager.reset();
        PlatformServices::instance().clear();
    }
    // Each call replaces the dialog, so pointers to fields or buttons of the previous one dangle
    // afterwards. The helpers below look them up anew for that reason.
    ManualIpDialog &open(bool cancel = false)
    {
        dialog = std::make_unique<ManualIpDialog>(*manager, cancel);
        dialog->show();
        return *dialog;
    }
    // Returns null when the dialog has no such child, and so does button(); the test for the
    // missing cancel button depends on it.
    QLineEdit *field(const char *name) { return dialog->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) { return dialog->findChild<QPushButton *>(QString::fromLatin1(name)); }
    // Clears the preset text first, since typed keys would be added to it. Key clicks pass through
    // the field's own input handling, unlike setText(), so a validator may keep some characters
    // out.
    void type(const char *name, const QString &text)
    {
        auto *f = field(name);
        f->clear();
        QTest::keyClicks(f, text);
    }
    std::vector<Prompt> errorPrompts() const
    {
        std::vector<Prompt> out;
        for (const auto &p : prompts)
            if (p.type == PromptType::error)
                out.push_back(p);
        return out;
    }

    HostFarm farm;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<ManualIpDialog> dialog;
    std::vector<Prompt> prompts;
    morvi::Subscription promptSub;
};

TEST_F(ManualIpDialogTest, ShowsItsFieldsAndCancelOnlyWhenAsked)
{
    open(false);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("manualIpDialogKey"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Manual Host Discovery"));
    EXPECT_EQ(field(ManualIpDialog::ipAddressFieldName)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(field(ManualIpDialog::portFieldName)->text(), QStringLiteral("65000"));
    EXPECT_EQ(field(ManualIpDialog::pathFieldName)->text(), QStringLiteral("/v0"));
    for (const char *name : {ManualIpDialog::ipAddressFieldName, ManualIpDialog::portFieldName, ManualIpDialog::pathFieldName})
        EXPECT_NE(qobject_cast<ClientTextField *>(field(name)), nullptr) << name;
    EXPECT_EQ(button(ManualIpDialog::discoverButtonName)->text(), QStringLiteral("Discover"));
    EXPECT_EQ(button(ManualIpDialog::cancelButtonName), nullptr);
    // A second dialog replaces the first, because the choice of a cancel button is made in the
    // constructor.
    open(true);
    ASSERT_NE(button(ManualIpDialog::cancelButtonName), nullptr);
    EXPECT_EQ(button(ManualIpDialog::cancelButtonName)->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(button(ManualIpDialog::cancelButtonName), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(farm.made.isEmpty());
}

TEST_F(ManualIpDialogTest, DiscoverDisabledForAConnectedHostEnabledAfterAnEdit)
{
    open();
    EXPECT_TRUE(dialog->isDiscoverEnabled());
    manager->addHost(QStringLiteral("127.0.0.1"), 65000);
    // Follows the host list while open.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isDiscoverEnabled(); }, 2s));
    type(ManualIpDialog::portFieldName, QStringLiteral("65010"));
    EXPECT_TRUE(dialog->isDiscoverEnabled());
    type(ManualIpDialog::portFieldName, QStringLiteral("65000"));
    EXPECT_FALSE(dialog->isDiscoverEnabled());
    type(ManualIpDialog::ipAddressFieldName, QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(dialog->isDiscoverEnabled());
}

TEST_F(ManualIpDialogTest, RangeAddsEveryHostWithoutPrompts)
{
    farm.modes[QStringLiteral("127.0.0.1:65000")] = FakeHost::Mode::refuse;
    farm.modes[QStringLiteral("127.0.0.2:65000")] = FakeHost::Mode::refuse;
    open();
    type(ManualIpDialog::ipAddressFieldName, QStringLiteral("127.0.0.0/30"));
    QTest::mouseClick(button(ManualIpDialog::discoverButtonName), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return manager->unconnectableHosts().size() == 2; }, 2s));
    EXPECT_EQ(farm.count(QStringLiteral("127.0.0.1:65000")) >= 1 && farm.count(QStringLiteral("127.0.0.2:65000")) >= 1, true);
    spin(50ms);
    EXPECT_TRUE(errorPrompts().empty());
}

TEST_F(ManualIpDialogTest, SingleAddressThatRefusesShowsUnableToConnect)
{
    farm.modes[QStringLiteral("127.0.0.1:65000")] = FakeHost::Mode::refuse;
    open();
    // The path field's send action submits too.
    QTest::keyClick(field(ManualIpDialog::pathFieldName), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !errorPrompts().empty(); }, 2s));
    spin(100ms);  // retries by the reconnect timer show nothing more
    ASSERT_EQ(errorPrompts().size(), 1u);
    EXPECT_EQ(errorPrompts()[0].message, QStringLiteral("Unable to connect: 127.0.0.1:65000"));
}

// A device that answered and then failed is told once, by the manager with
// what failed; the dialog adds no second prompt. Its retries tell nothing.
TEST_F(ManualIpDialogTest, SingleAddressWhoseDeviceAnsweredAndFailedIsToldOnce)
{
    farm.modes[QStringLiteral("127.0.0.1:65000")] = FakeHost::Mode::answerThenFail;
    open();
    QTest::mouseClick(button(ManualIpDialog::discoverButtonName), Qt::LeftButton);
    // Three attempts mean that at least two retries have failed as well, so the single prompt
    // below shows that they stay silent.
    ASSERT_TRUE(waitUntil([&] { return farm.count(QStringLiteral("127.0.0.1:65000")) >= 3; }, 5s));
    spin(20ms);
    ASSERT_EQ(errorPrompts().size(), 1u);
    EXPECT_EQ(errorPrompts()[0].message, QStringLiteral("Unable to connect to ws://127.0.0.1:65000/v0: Exception: no model description"));
}

// A name that does not resolve is told once by the dialog and not tried again.
TEST_F(ManualIpDialogTest, SingleNameThatDoesNotResolveIsToldOnceAndNotRetried)
{
    farm.modes[QStringLiteral("no-such-host.example:65000")] = FakeHost::Mode::unresolved;
    open();
    type(ManualIpDialog::ipAddressFieldName, QStringLiteral("no-such-host.example"));
    QTest::mouseClick(button(ManualIpDialog::discoverButtonName), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !errorPrompts().empty(); }, 2s));
    spin(100ms);  // five reconnect ticks
    ASSERT_EQ(errorPrompts().size(), 1u);
    EXPECT_EQ(errorPrompts()[0].message, QStringLiteral("Unable to connect: no-such-host.example:65000"));
    EXPECT_EQ(farm.made.size(), 1);
    EXPECT_TRUE(manager->knownHosts().isEmpty());
}

TEST_F(ManualIpDialogTest, UnusableAddressOrPortKeepsTheDialogOpen)
{
    struct Case {
        const char *address;
        const char *port;
    };
    const std::vector<Case> cases = {
        {"192.168.1.0/33", "65000"}, {"192.168.1.5/24", "65000"}, {"not a host!", "65000"}, {"127.0.0.1", "0"},
        {"127.0.0.1", "65536"},      {"127.0.0.1", "abc"},        {"127.0.0.1", ""},
        // Four numbers, one above 255: a mistyped address, not a host name.
        {"999.1.1.1", "65000"},      {"10.0.0.256", "65000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.address) + " port " + c.port);
        // Opens a fresh dialog per case, so that no text or state from the case before it carries
        // over.
        open();
        type(ManualIpDialog::ipAddressFieldName, QString::fromLatin1(c.address));
        type(ManualIpDialog::portFieldName, QString::fromLatin1(c.port));
        QTest::mouseClick(button(ManualIpDialog::discoverButtonName), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(farm.made.isEmpty());
    }
    EXPECT_TRUE(prompts.empty());
}

// A range past the bound is refused out loud: the message, the text kept.
TEST_F(ManualIpDialogTest, RangeTooLargeIsShownAndTheTextKept)
{
    // A /16 holds 65536 addresses, well past the 1024 allowed. The IPv6 /64 holds 2^64, one more
    // than an unsigned 64-bit integer can store, so it also checks that the size does not wrap
    // round to a small number.
    for (const char *range : {"10.0.0.0/16", "2001:db8::/64"}) {
        SCOPED_TRACE(range);
        // The range before this one left its own error prompt, which would upset the count of one.
        prompts.clear();
        open();
        type(ManualIpDialog::ipAddressFieldName, QString::fromLatin1(range));
        QTest::mouseClick(button(ManualIpDialog::discoverButtonName), Qt::LeftButton);
        // The prompt comes through a stream, so the event loop needs a moment to deliver it.
        spin(std::chrono::milliseconds(20));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(farm.made.isEmpty());
        EXPECT_EQ(field(ManualIpDialog::ipAddressFieldName)->text(), QString::fromLatin1(range));
        const auto errors = errorPrompts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message,
                  QStringLiteral("IP range too large: %1 holds more than 1024 addresses.").arg(QString::fromLatin1(range)));
    }
}

}  // namespace

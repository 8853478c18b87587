#include "device_manager_fixture.h"
#include "support/sim_timings.h"

#include "async/dispatcher.h"
#include "feature/setup/application/setup_hosts_bloc.h"
#include "feature/setup/presentation/setup_page.h"
#include "feature/widgets/simulated_scrollbar.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "presentation_2/client_button.h"
#include "presentation_2/custom_scroll_bar.h"
#include "sim/sim_host.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::spin;
using testing_support::waitUntil;
using Status = SetupHostConnectionStatus;

namespace {

// One simulated host at 127.42.0.1 behind a real device manager, with the
// setup page and its bar action on screen.
class SetupPageSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), dnsSd);
        m_timings.emplace();
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(QStringLiteral("127.42.0.1"));
        cfg.port = quint16(33000 + (::getpid() % 1000) * 7);
        cfg.serialNumber = QStringLiteral("SIM-SETUP-1");
        cfg.modules = morvi::sim::defaultModules();
        sim = std::make_unique<morvi::sim::SimHost>(cfg);
        ASSERT_TRUE(sim->start());
        manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
        runInit(*manager);
        promptSub = manager->promptRepository().promptStream().listen([this](const Prompt &p) { prompts << p.message; });
        SetupHostsSettings settings;
        settings.pendingExpiry = 600ms;
        bloc = std::make_unique<SetupHostsBloc>(*manager, settings);
        page = std::make_unique<SetupPage>(*bloc);
        page->resize(1300, 280);
        actions = std::make_unique<SetupActionsRow>(*bloc, *manager);
        actions->show();
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        manager->addHost(QStringLiteral("127.42.0.1"), cfg.port);
        ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1 && !manager->hosts()[0]->moduleRepositories().isEmpty(); }, 15s))
            << log.messages().join("\n").toStdString();
        ASSERT_TRUE(waitUntil([&] { return card() && card()->identifierSwitch(); }, 5s));
    }
    void TearDown() override
    {
        actions.reset();
        page.reset();
        if (bloc)
            bloc->close();
        promptSub.cancel();
        if (manager)
            for (const auto &h : QList(manager->hosts()))
                testing_support::runTask(h->close(), 10s);
        manager.reset();
        sim.reset();
        spin(30ms);
        m_timings.reset();
        PlatformServices::instance().clear();
    }
    HostSetupMain *card() const { return page->cards().isEmpty() ? nullptr : page->cards().first()->card(); }
    QString statusText() const { return card() && card()->status() ? card()->status()->label() : QString(); }
    void type(const QString &text)
    {
        auto *address = card()->address();
        ASSERT_FALSE(address->isReadOnly());
        QTest::mouseClick(address->display(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return address->field()->hasFocus(); }, 2s));
        QTest::keyClick(address->field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(address->field(), text);
    }
    // What a rebuild posts (the sizes, the layouts) is done.
    static void settleLayout()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void send()
    {
        auto *button = actions->findChild<ClientButton *>(QString::fromLatin1(SetupActionsRow::sendKey));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Send IPs to Host"));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    LogCapture log;
    std::shared_ptr<FakeDnsSd> dnsSd = std::make_shared<FakeDnsSd>();
    std::optional<testing_support::SimTimings> m_timings;
    std::unique_ptr<morvi::sim::SimHost> sim;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<SetupHostsBloc> bloc;
    std::unique_ptr<SetupPage> page;
    std::unique_ptr<SetupActionsRow> actions;
    morvi::Subscription promptSub;
    QStringList prompts;
};

}  // namespace

TEST_F(SetupPageSimTest, IdentifierSwitchDrivesTheHostAndFollowsIt)
{
    EXPECT_FALSE(sim->identify());
    auto *toggle = card()->identifierSwitch()->toggle();
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sim->identify(); }, 5s));
    sim->setIdentify(false);
    ASSERT_TRUE(waitUntil([&] { return !card()->identifierSwitch()->value(); }, 5s));
    // A value from the host is not written back.
    spin(100ms);
    EXPECT_FALSE(sim->identify());
    EXPECT_EQ(card()->address()->display()->text(), QStringLiteral("127.42.0.1"));
    EXPECT_FALSE(card()->tiles().isEmpty());

    // The info row opens under the card with the host's model line.
    auto *setup = page->cards().first();
    QTest::mouseClick(card()->infoLink(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return setup->isInfoOpen() && setup->animation()->state() == QAbstractAnimation::Stopped; }, 2s));
    EXPECT_EQ(card()->infoLink()->text(), QStringLiteral("Less Info"));
    EXPECT_TRUE(setup->info()->texts().join('|').contains(QStringLiteral("Host Model: ")))
        << setup->info()->texts().join('|').toStdString();
    EXPECT_GT(setup->info()->height(), 20) << setup->info()->sizeHint().height();
}

TEST_F(SetupPageSimTest, NewAddressReachesTheHostThenExpiresAndRetries)
{
    type(QStringLiteral("127.42.0.9"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto *r = bloc->state().records.find(QStringLiteral("SIM-SETUP-1"));
            return r && r->desiredIpAddress == QStringLiteral("127.42.0.9");
        },
        2s));
    send();
    ASSERT_TRUE(waitUntil([&] { return !sim->staticIpBodies().isEmpty(); }, 5s));
    EXPECT_EQ(sim->staticIpBodies(), QList<QByteArray>{QByteArray("127.42.0.9")});
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("Updating IP"); }, 5s));
    EXPECT_TRUE(card()->address()->isReadOnly());
    EXPECT_EQ(card()->identifierSwitch(), nullptr);
    EXPECT_TRUE(card()->findChildren<IdentifierSwitch *>().isEmpty());
    EXPECT_TRUE(card()->dots()->isDim());
    EXPECT_FALSE(card()->infoLink()->isEnabled());
    for (auto *tile : card()->tiles())
        EXPECT_TRUE(tile->caption().isEmpty());

    // Nobody answers at the new address: the change fails after the expiry.
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("IP Update Failed"); }, 5s));
    // One rediscovery after the change closed the host, one after the expiry,
    // and no more while the record stays missing.
    spin(700ms);
    EXPECT_EQ(log.messages().count(QStringLiteral("DeviceManager.restartDiscovery() called.")), 2);
    EXPECT_EQ(statusText(), QStringLiteral("IP Update Failed"));
    QTest::mouseClick(card()->status(), Qt::LeftButton);
    ASSERT_TRUE(card()->isErrorOpen());
    EXPECT_EQ(card()->errorPanel()->title(), QStringLiteral("IP Update Failed"));
    EXPECT_TRUE(card()->errorPanel()->body().contains(QStringLiteral("127.42.0.9")));
    Q_EMIT card()->errorPanel()->retryLink()->linkActivated(QStringLiteral("retry"));
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("Reconnecting"); }, 5s));
    EXPECT_FALSE(card()->isErrorOpen());
    EXPECT_TRUE(log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for SIM-SETUP-1 at 127.42.0.9:") +
                             QString::number(sim->config().port) + QLatin1Char('.')));
}

// A card wider than a 1024-wide page: the panel's close icon stays on the
// shown part of the card, follows a horizontal scroll, and only closes.
TEST_F(SetupPageSimTest, ErrorPanelCloseIconIsShownAndPressableOnANarrowPage)
{
    page->resize(1024, 280);
    type(QStringLiteral("127.42.0.9"));
    send();
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("IP Update Failed"); }, 5s));
    ASSERT_GT(card()->width(), page->scrollArea()->viewport()->width());
    QTest::mouseClick(card()->status(), Qt::LeftButton);
    ASSERT_TRUE(card()->isErrorOpen());
    auto *panel = card()->errorPanel();
    auto *close = panel->findChild<ClientButton *>(QString::fromLatin1(HostSetupErrorOverlay::closeKey));
    ASSERT_NE(close, nullptr);
    auto *viewport = page->scrollArea()->viewport();
    auto *hbar = page->scrollArea()->horizontalScrollBar();
    for (const int scrolled : {0, hbar->maximum() / 2}) {
        SCOPED_TRACE(scrolled);
        hbar->setValue(scrolled);
        const QRect onViewport(close->mapTo(viewport, QPoint(0, 0)), close->size());
        EXPECT_TRUE(close->isVisible());
        EXPECT_TRUE(viewport->rect().contains(onViewport)) << onViewport.x() << " in " << viewport->width();
        EXPECT_EQ(viewport->childAt(onViewport.center()), close);
    }
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(card()->isErrorOpen());
    // Closing asks the state holder for nothing: no retry, the failure stays.
    EXPECT_EQ(statusText(), QStringLiteral("IP Update Failed"));
    EXPECT_EQ(bloc->state().records.find(QStringLiteral("SIM-SETUP-1"))->connectionStatus, Status::updateIpFailed);
    EXPECT_FALSE(log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested")));
}

// The bar under the cards is as wide as the page, whatever rebuilds came
// before (each typed character is one), and follows the page when it gets
// narrower; it scrolls only where the cards do.
TEST_F(SetupPageSimTest, TheHorizontalBarStaysAsWideAsThePageThroughRebuilds)
{
    auto *bar = page->horizontalBar();
    const auto pageWidth = [&] { return page->contentsRect().marginsRemoved(page->layout()->contentsMargins()).width(); };
    struct Case {
        int width;
        bool scrolls;
    };
    for (const Case c : {Case{1280, false}, Case{1024, true}, Case{1280, false}}) {
        SCOPED_TRACE(c.width);
        page->resize(c.width, 280);
        ASSERT_TRUE(waitUntil([&] { return page->width() == c.width && bar->width() == pageWidth(); }, 2s))
            << bar->width() << " on a page of " << pageWidth();
        settleLayout();
        const int thumb = bar->bar()->thumbRect().width();
        const int range = bar->controller()->maximum();
        type(QStringLiteral("127.42.0.1"));
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(card()->address()->field(), i % 2 ? Qt::Key_Backspace : Qt::Key_9);
            settleLayout();
        }
        EXPECT_EQ(bar->width(), pageWidth());
        EXPECT_EQ(bar->bar()->thumbRect().width(), thumb);
        EXPECT_EQ(bar->controller()->maximum(), range);
        EXPECT_EQ(page->scrollArea()->horizontalScrollBar()->maximum() > 0, c.scrolls);
        EXPECT_EQ(range > 0, c.scrolls) << range;
        QTest::keyClick(card()->address()->field(), Qt::Key_Escape);
    }
}

TEST_F(SetupPageSimTest, BadAddressSendsNothingAndARefusedChangeSaysSo)
{
    for (const char *bad : {"010.0.0.1", "127.42.0.300"}) {
        prompts.clear();
        type(QString::fromLatin1(bad));
        send();
        const QString expected = QStringLiteral("Invalid IP address for host SIM-SETUP-1: ") + QString::fromLatin1(bad) +
            QStringLiteral(". Nothing was sent.");
        ASSERT_TRUE(waitUntil([&] { return prompts.contains(expected); }, 3s)) << prompts.join("\n").toStdString();
        EXPECT_TRUE(sim->staticIpBodies().isEmpty());
        EXPECT_EQ(card()->address()->text(), QString::fromLatin1(bad));  // the text stays
    }

    sim->setStaticIpStatus(500);
    type(QStringLiteral("127.42.0.9"));
    send();
    ASSERT_TRUE(waitUntil(
        [&] { return prompts.contains(QStringLiteral("Failed to change IP from 127.42.0.1 to 127.42.0.9. Please try again.")); }, 5s))
        << prompts.join("\n").toStdString();
    EXPECT_EQ(manager->hosts().size(), 1);
    EXPECT_FALSE(card()->status());
}

// The states of the typing reach the card only after the keys, and by then
// the field may have lost its focus (a click on "Send IPs to Host"). They
// are the field's own text coming back: the card stays "Updating IP" until
// the change fails, and the host gets the address once.
TEST_F(SetupPageSimTest, TypingThatComesBackAfterTheFocusLeftIsNotSentAgain)
{
    type(QStringLiteral("127.42.0.9"));
    card()->address()->field()->clearFocus();
    ASSERT_FALSE(card()->address()->field()->hasFocus());
    send();
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("Updating IP"); }, 5s));
    QStringList seen{statusText()};
    waitUntil(
        [&] {
            if (seen.last() != statusText())
                seen << statusText();
            return statusText() == QStringLiteral("IP Update Failed");
        },
        5s);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Updating IP"), QStringLiteral("IP Update Failed")}));
    EXPECT_EQ(sim->staticIpBodies(), QList<QByteArray>{QByteArray("127.42.0.9")});
    EXPECT_EQ(card()->address()->text(), QStringLiteral("127.42.0.9"));
}

TEST_F(SetupPageSimTest, AFieldClearedAsTheFocusLeavesStaysClearedAndIsNotSentAgain)
{
    const QString serial = manager->hosts()[0]->serialNumber();
    auto desired = [&] {
        const auto *r = bloc->state().records.find(serial);
        return r ? r->desiredIpAddress : std::nullopt;
    };
    type(QStringLiteral("127.42.0.9"));
    ASSERT_TRUE(waitUntil([&] { return desired() == QStringLiteral("127.42.0.9"); }, 5s));
    auto *field = card()->address()->field();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    field->clearFocus();  // before the cleared text comes back in the state
    ASSERT_TRUE(waitUntil([&] { return desired() == QString(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0; }, 5s));
    EXPECT_EQ(card()->address()->field()->text(), QString());
    EXPECT_EQ(desired(), QString());
}

// "More Info" tapped on a page made a moment ago, before it came on
// screen (as the panel makes it on a tab change): the row is measured once
// the card's parts are there, so its texts have room.
TEST_F(SetupPageSimTest, InfoOpenedBeforeThePageShowsIsMeasured)
{
    QWidget area;
    auto *layout = new QVBoxLayout(&area);
    area.resize(1300, 280);
    area.show();
    auto *fresh = new SetupPage(*bloc);
    layout->addWidget(fresh);  // comes on screen on a later turn
    ASSERT_FALSE(fresh->cards().isEmpty());
    auto *setup = fresh->cards().first();
    QTest::mouseClick(setup->card()->infoLink(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return setup->isInfoOpen() && setup->animation()->state() == QAbstractAnimation::Stopped; }, 2s));
    spin(50ms);
    EXPECT_GT(setup->info()->height(), 20) << setup->info()->sizeHint().height();
    auto *hostLine = setup->info()->findChild<QLabel *>(QStringLiteral("info_text"));
    ASSERT_NE(hostLine, nullptr);
    EXPECT_TRUE(hostLine->text().startsWith(QStringLiteral("Host Model: ")));
    EXPECT_GT(hostLine->parentWidget()->width(), setup->card()->address()->fieldBox()->width());
    EXPECT_TRUE(hostLine->isVisible());
    // Every module item shows its manufacturer and model beside its grey line.
    int modules = 0;
    for (auto *line : setup->info()->findChildren<QWidget *>(QStringLiteral("info_line"))) {
        EXPECT_EQ(line->width(), 1);
        const auto texts = line->parentWidget()->findChildren<QLabel *>(QStringLiteral("info_text"));
        ASSERT_FALSE(texts.isEmpty());
        if (texts.first()->text().trimmed().isEmpty())
            continue;  // an empty slot
        ++modules;
        EXPECT_GT(texts.first()->width(), 20) << texts.first()->text().toStdString();
    }
    EXPECT_GT(modules, 0);
}

// The host comes back at its new address (a simulated host of the same
// serial there): the card is present again, without a status, at that address.
TEST_F(SetupPageSimTest, HostBackAtTheNewAddressMakesTheCardPresent)
{
    type(QStringLiteral("127.42.0.9"));
    send();
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("Updating IP"); }, 5s));
    auto moved = sim->config();
    moved.address = QHostAddress(QStringLiteral("127.42.0.9"));
    auto back = std::make_unique<morvi::sim::SimHost>(moved);
    ASSERT_TRUE(back->start());
    manager->addHost(QStringLiteral("127.42.0.9"), moved.port);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto *r = bloc->state().records.find(QStringLiteral("SIM-SETUP-1"));
            return r && r->presence == SetupHostPresence::present && r->oldIpAddress == QStringLiteral("127.42.0.9");
        },
        10s))
        << bloc->state().toString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return card() && card()->identifierSwitch() && !card()->status(); }, 5s));
    EXPECT_EQ(card()->address()->display()->text(), QStringLiteral("127.42.0.9"));
    for (const auto &h : QList(manager->hosts()))
        testing_support::runTask(h->close(), 10s);
}

namespace {

// The first card's parts, found by their keys.
struct CardParts {
    QWidget *field = nullptr;  // the address box, "Setup_H1"
    QLineEdit *edit = nullptr;
    QLabel *display = nullptr;
    HostIdentifierStatus *status = nullptr;
};

CardParts partsOf(SetupPage &page)
{
    CardParts p;
    p.field = page.findChild<QWidget *>(QStringLiteral("Setup_H1"));
    if (!p.field)
        return p;
    p.edit = p.field->findChild<QLineEdit *>();
    p.display = p.field->findChild<QLabel *>();
    p.status = page.findChild<HostIdentifierStatus *>(QString::fromLatin1(HostSetupMain::statusKey));
    return p;
}

}  // namespace

// An address that failed to connect, typed into a connected host's field,
// lends the card none of that failure: it stays the live host's card, and
// the real address can be typed back.
TEST_F(SetupPageSimTest, AnAddressThatFailedTypedIntoALiveCardLeavesItLive)
{
    bool failed = false;
    manager->addHost(QStringLiteral("127.42.0.77"), sim->config().port, std::nullopt, {}, [&](std::exception_ptr) { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return failed; }, 10s));
    const QString serial = QStringLiteral("SIM-SETUP-1");
    for (const QString &typed : {QStringLiteral("127.42.0.77"), QStringLiteral("127.42.0.1")}) {
        SCOPED_TRACE(typed.toStdString());
        auto parts = partsOf(*page);
        ASSERT_NE(parts.edit, nullptr);
        EXPECT_FALSE(parts.edit->isReadOnly());
        QTest::mouseClick(parts.display, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return parts.edit->hasFocus(); }, 2s));
        QTest::keyClick(parts.edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(parts.edit, typed);
        ASSERT_TRUE(waitUntil([&] { return bloc->state().records.find(serial)->desiredIpAddress == typed; }, 5s));
        ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0; }, 5s));
        parts = partsOf(*page);
        EXPECT_EQ(parts.status, nullptr) << statusText().toStdString();
        EXPECT_NE(page->findChild<IdentifierSwitch *>(QString::fromLatin1(HostSetupMain::switchKey)), nullptr);
        EXPECT_FALSE(parts.edit->isReadOnly());
        EXPECT_EQ(parts.edit->text(), typed);
        EXPECT_FALSE(card()->tiles().first()->caption().isEmpty());
    }
}

// "IP Update Failed" asks for another address or the old one back: the
// field takes it while the card stays failed, the panel still names the
// address that failed, and "retry connection" goes to what the field holds.
TEST_F(SetupPageSimTest, AFailedChangeTakesTheOldAddressBackAndTheRetryGoesThere)
{
    type(QStringLiteral("127.42.0.9"));
    send();
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("IP Update Failed"); }, 5s));
    auto parts = partsOf(*page);
    ASSERT_NE(parts.edit, nullptr);
    EXPECT_FALSE(parts.edit->isReadOnly());
    QTest::mouseClick(parts.display, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return parts.edit->hasFocus(); }, 2s));
    QTest::keyClick(parts.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(parts.edit, Qt::Key_Delete);
    QTest::keyClicks(parts.edit, QStringLiteral("127.42.0.1"));
    const QString serial = QStringLiteral("SIM-SETUP-1");
    ASSERT_TRUE(waitUntil([&] { return bloc->state().records.find(serial)->desiredIpAddress == QStringLiteral("127.42.0.1"); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0; }, 5s));
    EXPECT_EQ(statusText(), QStringLiteral("IP Update Failed"));

    parts = partsOf(*page);
    ASSERT_NE(parts.status, nullptr);
    QTest::mouseClick(parts.status, Qt::LeftButton);
    auto *panel = page->findChild<HostSetupErrorOverlay *>(QString::fromLatin1(HostSetupErrorOverlay::objectKey));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->body().startsWith(QStringLiteral("The host could not connect using the new IP address: 127.42.0.9.")))
        << panel->body().toStdString();
    auto *retry = panel->findChild<QLabel *>(QString::fromLatin1(HostSetupErrorOverlay::retryKey));
    ASSERT_NE(retry, nullptr);
    Q_EMIT retry->linkActivated(QStringLiteral("retry"));
    ASSERT_TRUE(waitUntil([&] { return card() && card()->identifierSwitch() && !card()->status(); }, 10s)) << statusText().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SetupHostsBloc._onRetryRequested: adding host for SIM-SETUP-1 at 127.42.0.1:") +
                             QString::number(sim->config().port) + QLatin1Char('.')));
    EXPECT_EQ(partsOf(*page).display->text(), QStringLiteral("127.42.0.1"));
    EXPECT_EQ(manager->hosts().size(), 1);
}

// The red panel of "IP Update Failed" asks for another address or the old
// one: it leaves the card's field (and the status that closes it) free, so
// the old address is typed with the panel open.
TEST_F(SetupPageSimTest, TheFailedPanelLeavesTheFieldItAsksForFree)
{
    type(QStringLiteral("127.42.0.9"));
    send();
    ASSERT_TRUE(waitUntil([&] { return statusText() == QStringLiteral("IP Update Failed"); }, 5s));
    // A status built anew is shown from the next turn of the loop.
    ASSERT_TRUE(waitUntil([&] {
        const auto p = partsOf(*page);
        return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0 && p.status && p.status->isVisible();
    }, 5s));
    auto parts = partsOf(*page);
    ASSERT_TRUE(parts.status && parts.field && parts.display && parts.edit);
    QTest::mouseClick(parts.status, Qt::LeftButton);
    ASSERT_TRUE(card()->isErrorOpen());
    auto *panel = card()->errorPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    page->grab().save(QDir::temp().filePath(QStringLiteral("setup_failed_panel_open.png")));
    for (QWidget *free : {parts.field, static_cast<QWidget *>(parts.status)}) {
        SCOPED_TRACE(free->objectName().toStdString());
        const QPoint centre = free->mapTo(card(), free->rect().center());
        EXPECT_FALSE(panel->geometry().contains(centre)) << free->metaObject()->className();
        QWidget *hit = card()->childAt(centre);
        EXPECT_TRUE(hit == free || free->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");
    }
    QTest::mouseClick(parts.display, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return parts.edit->hasFocus(); }, 2s));
    QTest::keyClick(parts.edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(parts.edit, QStringLiteral("127.42.0.1"));
    ASSERT_TRUE(waitUntil(
        [&] { return bloc->state().records.find(QStringLiteral("SIM-SETUP-1"))->desiredIpAddress == QStringLiteral("127.42.0.1"); }, 5s));
    EXPECT_TRUE(card()->isErrorOpen());
}

// The creator on a real device manager with host repositories connected to
// simulated hosts over loopback.
#include "../support/creator_fixture.h"

#include "feature/host/application/repository/host_repository_online.h"
#include "feature/module/application/module_repository_online.h"
#include "core/services/key_service/key_groups.h"
#include "feature/creator/presentation/app_bar/clear_menu.h"
#include "feature/creator/presentation/io_buttons/io_button.h"
#include "feature/creator/presentation/io_buttons/phantom_button.h"
#include "feature/creator/presentation/path_dialog/path_dialog.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "presentation_2/dialog_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include "sim/sim_host.h"

#include <unistd.h>

using testing_support::waitUntil;

namespace {
morvi::sim::ModuleConfig simModule(const QString &kind, const QString &serial)
{
    auto m = *morvi::sim::modulePreset(kind);
    m.serialNumber = serial;
    return m;
}
}  // namespace

class CreatorSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceManager::_hostInitList().clear();
        morvi::setBlocObserver(recorder);
        m_saved = ConnectionSettings::current();
        auto &s = ConnectionSettings::current();
        s.attempts = 1;
        s.readyTimeout = 1500ms;
        s.retryPause = 10ms;
        s.closeTimeout = 500ms;
        s.requestTimeout = 3000ms;
        s.httpTimeout = 3000ms;
        m_savedPause = ModuleRepositoryOnline::initRetryPause();
        ModuleRepositoryOnline::initRetryPause() = 50ms;
        DeviceManagerSettings settings;
        settings.firstHostListDelay = 1ms;
        manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
        bloc = std::make_unique<CreatorBloc>(*manager);
    }
    void TearDown() override
    {
        bloc->close();
        settle();
        bloc.reset();
        for (const auto &h : manager->hosts())
            testing_support::runTask(h->close(), 10s);
        manager.reset();
        sims.clear();
        testing_support::spin(30ms);
        ConnectionSettings::current() = m_saved;
        ModuleRepositoryOnline::initRetryPause() = m_savedPause;
        morvi::setBlocObserver(nullptr);
    }

    // Host n on 127.x.n.2, joined through the device manager.
    morvi::sim::SimHost *startHost(int n, std::function<void(morvi::sim::HostConfig &)> edit)
    {
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(QStringLiteral("127.%1.%2.2").arg(60 + ::getpid() % 40).arg(n));
        cfg.port = quint16(31000 + (::getpid() % 900) * 30);
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("CREATOR-SIM-%1").arg(n);
        cfg.modules.clear();
        edit(cfg);
        auto sim = std::make_unique<morvi::sim::SimHost>(cfg);
        EXPECT_TRUE(sim->start()) << sim->errorString().toStdString();
        const qsizetype before = manager->hosts().size();
        manager->addHost(cfg.address.toString(), cfg.port);
        EXPECT_TRUE(waitUntil([&] { return manager->hosts().size() == before + 1; }, 20s));
        sims.push_back(std::move(sim));
        settle();
        return sims.back().get();
    }
    HostRepositoryPtr hostOf(const morvi::sim::SimHost *sim) const
    {
        for (const auto &h : manager->hosts())
            if (h->address() == sim->config().address.toString())
                return h;
        return nullptr;
    }
    static ModuleRepositoryPtr inSlot(const HostRepository &h, int slot)
    {
        for (const auto &m : h.moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        return nullptr;
    }
    void settle()
    {
        EXPECT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0 && morvi::pendingPosts() == 0 && CreatorLookups::runningHostCalls() == 0; }, 15s));
    }
    void drop(ModuleRepositoryPtr m, bool placeholder, std::optional<int> fromPath, std::optional<int> fromRow, int toPath, int toRow)
    {
        bloc->add(CreatorModuleDragAccepted(std::move(m), placeholder, fromPath, fromRow, toPath, toRow, false));
        settle();
    }
    const CreatorData &data() const { return bloc->state().data; }
    static int commandsTo(const morvi::sim::SimDevice &sim, std::function<bool(quint32)> target)
    {
        int n = 0;
        for (const auto &c : sim.commands())
            n += target(c.target) ? 1 : 0;
        return n;
    }

    std::shared_ptr<CreatorRecorder> recorder = std::make_shared<CreatorRecorder>();
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> bloc;

private:
    ConnectionSettings m_saved;
    std::chrono::milliseconds m_savedPause{};
};

TEST_F(CreatorSimTest, DragBetweenHostPathsWritesOnlyThatHostAndThePushRoutesTheInputThroughTheModule)
{
    auto *sim1 = startHost(1, [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("A1")));
        cfg.modules.insert(5, simModule(QStringLiteral("channel"), QStringLiteral("A5")));
    });
    auto *sim2 = startHost(2, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("B2"))); });
    const auto h1 = hostOf(sim1);
    const auto h2 = hostOf(sim2);
    ASSERT_TRUE(h1 && h2);
    const auto a1 = inSlot(*h1, 1);
    const auto a5 = inSlot(*h1, 5);
    const auto b2 = inSlot(*h2, 2);
    ASSERT_TRUE(a1 && a5 && b2);
    drop(a1, true, std::nullopt, std::nullopt, 0, 0);
    drop(a5, true, std::nullopt, std::nullopt, 1, 0);
    drop(b2, true, std::nullopt, std::nullopt, 2, 0);
    ASSERT_EQ(data().paths.size(), 3);
    ASSERT_EQ(data().paths[1].hostPathIndex, h1->index());
    ASSERT_EQ(data().paths[2].hostPathIndex, h2->index());

    QList<HostCreatorDataInvoker> h1Data;
    auto l1 = h1->hostCreatorDataStream().listen([&](const HostCreatorData &d) { h1Data << d.invoker; });
    auto placed = [](const HostRepository &h) {
        QList<QList<ModuleRepositoryPtr>> out;
        for (const auto &p : h.hostCreatorData().paths)
            out << ModuleRepositoryWithNullListExtension::noNullsToList(p.moduleRepositories);
        return out;
    };
    const auto h2Before = placed(*h2);
    // a1 moves below a5 (column 1, row 1).
    drop(a1, false, 0, 0, 1, 1);
    ASSERT_FALSE(h1Data.isEmpty());
    EXPECT_EQ(h1Data.first(), HostCreatorDataInvoker::moduleDrag);
    // Host 2 keeps its modules where they were (its columns only grow a row).
    EXPECT_EQ(placed(*h2), h2Before);
    const Path column = data().paths.value(data().paths.size() == 3 ? 1 : 0);
    ASSERT_TRUE(column.moduleRepositories.contains(a1));

    sim1->clearRecords();
    testing_support::runTask(h1->pushCurrentStateIntoHost(), 20s);
    EXPECT_GT(commandsTo(*sim1, [](quint32 t) { return t >= 10101 && t < 20000; }), 0);
    const int inputRow = 2 * 6 + (column.input.toInt() - 1);
    EXPECT_TRUE(sim1->crosspoint(inputRow, 2 * 5 - 2));  // input into a5
    EXPECT_TRUE(sim1->crosspoint(2 * 5 - 2, 0));  // a5 into a1

    // a1 dropped into host 2's column never reaches host 2's matrix.
    drop(a1, false, std::nullopt, std::nullopt, 2, 1);
    testing_support::runTask(h2->pushCurrentStateIntoHost(), 20s);
    for (int r = 0; r < sim2->rows(); ++r)
        EXPECT_FALSE(sim2->crosspoint(r, 0)) << r;
}

TEST_F(CreatorSimTest, UnloadedSlotTwoModuleOnTheDigitalPlaceholderEndsInTheColumnOfInputTen)
{
    auto *sim = startHost(3, [](morvi::sim::HostConfig &cfg) {
        cfg.modelGuid = QByteArray::fromHex("0000001D00000101");
        cfg.inputs = 16;
        cfg.restrictedInputs = {};
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("D2")));
    });
    const auto h = hostOf(sim);
    ASSERT_TRUE(h && h->isDigitalHost());
    const auto m = inSlot(*h, 2);
    ASSERT_TRUE(m);
    drop(m, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    EXPECT_EQ(data().paths[0].input, QStringLiteral("10"));
    EXPECT_TRUE(data().paths[0].moduleRepositories.contains(m));
}

TEST_F(CreatorSimTest, ClearWithLabelsBlanksTheInputNamesOnEveryHostClearWithoutKeepsThem)
{
    auto edit = [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("L1")));
    };
    auto *sim1 = startHost(4, edit);
    auto *sim2 = startHost(5, edit);
    for (auto *s : {sim1, sim2}) {
        const auto h = hostOf(s);
        drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, static_cast<int>(data().paths.size()), 0);
    }
    ASSERT_EQ(data().paths.size(), 2);
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Kick"), 0));
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Snare"), 1));
    settle();
    const int input1 = data().paths[0].input.toInt();
    const int input2 = data().paths[1].input.toInt();
    ASSERT_EQ(sim1->inputName(input1), QStringLiteral("Kick"));
    ASSERT_EQ(sim2->inputName(input2), QStringLiteral("Snare"));

    bloc->add(CreatorCleared(CreatorClearType::system));
    settle();
    EXPECT_TRUE(data().paths.isEmpty());
    EXPECT_EQ(sim1->inputName(input1), QStringLiteral("Kick"));
    EXPECT_EQ(sim2->inputName(input2), QStringLiteral("Snare"));

    bloc->add(CreatorCleared(CreatorClearType::systemLabel));
    settle();
    EXPECT_EQ(sim1->inputName(input1), QString());
    EXPECT_EQ(sim2->inputName(input2), QString());
}

TEST_F(CreatorSimTest, TitleAndPhantomOfAHostColumnReachTheDeviceAndAFreeColumnSendsNothing)
{
    auto *sim = startHost(6, [](morvi::sim::HostConfig &cfg) {
        cfg.restrictedInputs = {};
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("T1")));
    });
    const auto h = hostOf(sim);
    drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, 0, 0);
    bloc->add(CreatorEmptyPathAdded());
    settle();
    ASSERT_EQ(data().paths.size(), 2);
    const int input = data().paths[0].input.toInt();
    ASSERT_FALSE(sim->phantom(input));

    bloc->add(CreatorPathTitleChanged(QStringLiteral("Bass"), 0));
    bloc->add(Creator48VMuteChanged(false, 0));  // off now: switched on
    settle();
    EXPECT_EQ(sim->inputName(input), QStringLiteral("Bass"));
    EXPECT_TRUE(waitUntil([&] { return sim->phantom(input); }, 5s));

    sim->clearRecords();
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Free"), 1));
    bloc->add(Creator48VMuteChanged(false, 1));
    settle();
    testing_support::spin(50ms);
    EXPECT_TRUE(sim->commands().isEmpty());
    EXPECT_EQ(data().paths[1].label, QStringLiteral("Free"));
}

TEST_F(CreatorSimTest, SplittingTheStereoModuleGivesItsSecondInstanceTheNextColumnAndJoiningRestoresTheSlot)
{
    auto *sim = startHost(7, [](morvi::sim::HostConfig &cfg) { cfg.modules.insert(3, simModule(QStringLiteral("stereo"), QStringLiteral("S3"))); });
    const auto h = hostOf(sim);
    const auto s = inSlot(*h, 3);
    ASSERT_TRUE(s && s->isStereo());
    drop(s, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 2);
    const int c = 0;

    QList<CreatorState> states;
    auto listener = bloc->listen([&](const CreatorState &st) { states << st; });
    testing_support::runTask(s->setIsStereo(false), 20s);
    settle();
    bool stereoState = false;
    for (const auto &st : states)
        stereoState = stereoState || st.kind == CreatorStateKind::moduleIsStereoUpdatedData;
    EXPECT_TRUE(stereoState);
    const auto second = inSlot(*h, 4);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), s.get());
    EXPECT_EQ(second->id(), s->id());
    ASSERT_GT(data().paths.size(), c + 1);
    EXPECT_TRUE(data().paths[c + 1].moduleRepositories.contains(second));
    EXPECT_TRUE(data().paths[c].moduleRepositories.contains(s));

    testing_support::runTask(s->setIsStereo(true), 20s);
    settle();
    EXPECT_EQ(s->slotNumber(), 3);
    EXPECT_TRUE(s->isStereo());
}

TEST_F(CreatorSimTest, WithSlowAnswersATitleChangeAndAnImmediateDropOnThatHostBothHold)
{
    auto *sim = startHost(8, [](morvi::sim::HostConfig &cfg) {
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("W1")));
        cfg.modules.insert(2, simModule(QStringLiteral("channel"), QStringLiteral("W2")));
    });
    const auto h = hostOf(sim);
    const auto m1 = inSlot(*h, 1);
    const auto m2 = inSlot(*h, 2);
    drop(m1, true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    sim->faults().responseDelayMs = 150;
    bloc->add(CreatorPathTitleChanged(QStringLiteral("Lead"), 0));
    bloc->add(CreatorModuleDragAccepted(m2, false, std::nullopt, std::nullopt, 0, 1, false));
    settle();
    EXPECT_TRUE(waitUntil([&] { return sim->inputName(data().paths[0].input.toInt()) == QStringLiteral("Lead"); }, 5s));
    settle();
    EXPECT_EQ(data().paths[0].label, QStringLiteral("Lead"));
    EXPECT_TRUE(data().paths[0].moduleRepositories.contains(m2));
    EXPECT_TRUE(h->hostCreatorData().paths[data().paths[0].pathIndex].moduleRepositories.contains(m2));
}

// The creator's own buttons against a simulated host: 48V, a typed label
// and the clear menu reach the device.
TEST_F(CreatorSimTest, ButtonsDialogAndClearMenuReachTheDevice)
{
    auto *sim = startHost(7, [](morvi::sim::HostConfig &cfg) {
        cfg.restrictedInputs = {};
        cfg.modules.insert(1, simModule(QStringLiteral("channel"), QStringLiteral("W1")));
    });
    const auto h = hostOf(sim);
    drop(inSlot(*h, 1), true, std::nullopt, std::nullopt, 0, 0);
    ASSERT_EQ(data().paths.size(), 1);
    const int input = data().paths[0].input.toInt();
    ASSERT_FALSE(sim->phantom(input));

    QWidget window;
    window.resize(1200, 800);
    window.show();
    auto *button = new IOButton(IOButtonData::forPath(data(), 0, true), *bloc, &window);
    button->show();
    const QString phantomKey = CreatorGridContentKeyGroup::phantom48vButton(0).toString();
    auto *phantom = window.findChild<PhantomButtonMain *>(phantomKey);
    ASSERT_NE(phantom, nullptr);
    EXPECT_FALSE(phantom->isOn());
    QTest::mouseClick(phantom, Qt::LeftButton, {}, phantom->rect().center());
    ASSERT_TRUE(waitUntil([&] { return sim->phantom(input); }, 5s));
    settle();
    // The host's data comes back and the switch turns red.
    ASSERT_TRUE(waitUntil([&] {
        auto *p = window.findChild<PhantomButtonMain *>(phantomKey);
        return p && p->isOn();
    }, 5s));
    EXPECT_EQ(PhantomButtonStyles::textColour(true), QColor::fromRgba(0xFFE53834));

    // A label typed in the path dialog becomes the input's name.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    auto *dialogHost = DialogHost::find(&window, QString::fromLatin1(path_dialog::dialogKey));
    ASSERT_NE(dialogHost, nullptr);
    auto *field = dialogHost->content()->findChild<QLineEdit *>(QString::fromLatin1(path_dialog::labelFieldKey));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QApplication::processEvents();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Bass"));
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(waitUntil([&] { return sim->inputName(input) == QStringLiteral("Bass"); }, 5s));
    settle();

    // "Clear System and Labels" blanks the name on the device.
    ClearMenu::open(&window, *bloc);
    auto *item = window.findChild<ClearMenuItem *>(QString::fromLatin1(ClearMenu::clearSystemLabelKey));
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    settle();
    EXPECT_TRUE(waitUntil([&] { return sim->inputName(input).isEmpty(); }, 5s));
    EXPECT_TRUE(data().paths.isEmpty());
    settle();
}

// A whole setup of two simulated hosts saved from the snapshot strip and
// written back into the devices by a tap on its tile, after everything was
// changed: routing, busses and side chains, labels, phantom power, stereo
// linking, control values and gangs.
#include "device_manager_fixture.h"
#include "support/sim_crosspoints.h"
#include "support/sim_timings.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/application/creator_lookups.h"
#include "feature/creator/application/default_snapshot_creator_loader.h"
#include "feature/creator/presentation/app_bar/clear_menu.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/gang_3/gang_repository.h"
#include "feature/module/application/module_repository_online.h"
#include "feature/snapshot/application/snapshot_bloc.h"
#include "feature/snapshot/presentation/snapshot_section.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "sim/sim_host.h"

#include <cmath>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::waitUntil;

namespace {

// Answers the file dialogs without a window. Each coroutine finishes at once with the prepared
// answer, so a test has to set saveAnswer before the event that asks for it. Left at nullopt, it
// answers that no location was chosen.
struct SaveDialog : FileDialogService {
    QStringList picks;
    std::optional<QString> saveAnswer;
    QCoro::Task<QStringList> pickFiles(QString, QString, QStringList, bool) override { co_return picks; }
    QCoro::Task<std::optional<QString>> pickDirectory(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(QString, QString, QString, QStringList) override { co_return saveAnswer; }
};

// Starts from a copy of the preset, so the changes here stay with this one module. The serial
// number must be unique within a test, because gangs, the saved file and the keys of
// DeviceState::values tell modules apart by it.
morvi::sim::ModuleConfig simModule(const QString &kind, const QString &serial, bool sideChain = false)
{
    // The result is dereferenced directly, so kind has to be a preset that the simulator knows.
    auto m = *morvi::sim::modulePreset(kind);
    m.serialNumber = serial;
    if (sideChain)
        m.portNames[2] = QStringLiteral("auxiliary");
    return m;
}

// What the hardware holds, compared whole.
struct DeviceState {
    // Indexed by row, then by column, both from zero.
    QList<QList<bool>> matrix;
    QStringList inputNames;
    // Index 0 belongs to input 1; inputNames is shifted in the same way.
    QList<bool> phantom;
    // deviceState builds the key from the module's serial number and the control's name, so a
    // value follows the module and not its slot number.
    QMap<QString, double> values;  // "slot/control"
    QStringList slotLabels;
    // The doubles are compared exactly. That works because the gains used here (3.5, -7.25, 12,
    // -0.5 and -19) have exact binary forms; a value such as 0.1 could differ after a conversion.
    bool operator==(const DeviceState &) const = default;
};

// GoogleTest finds this overload by the argument's type and calls it when a comparison fails, so
// the message shows both states in readable form instead of raw bytes.
void PrintTo(const DeviceState &s, std::ostream *os)
{
    *os << "names " << s.inputNames.join(u'|').toStdString() << "; phantom";
    for (bool p : s.phantom)
        *os << ' ' << p;
    *os << "; labels " << s.slotLabels.join(u'|').toStdString() << "; values";
    for (auto it = s.values.begin(); it != s.values.end(); ++it)
        *os << ' ' << it.key().toStdString() << '=' << it.value();
    *os << "; crosspoints";
    // Lists just the crosspoints that are on, as zero-based row and column; a full dump of the
    // matrix would bury the difference.
    for (int r = 0; r < s.matrix.size(); ++r)
        for (int c = 0; c < s.matrix[r].size(); ++c)
            if (s.matrix[r][c])
                *os << " (" << r << ',' << c << ')';
}

// Reads the simulator itself and not the app's repositories, so a comparison shows what really
// reached the device. Meters are skipped, as they are readings and not settings that a snapshot
// could restore.
DeviceState deviceState(const morvi::sim::SimHost &sim)
{
    DeviceState s;
    s.matrix = sim.matrix();
    // The simulator counts inputs from 1 up to and including the configured number, hence the
    // bounds; slots below are counted in the same way.
    for (int i = 1; i <= sim.config().inputs; ++i) {
        s.inputNames << sim.inputName(i);
        s.phantom << sim.phantom(i);
    }
    for (const auto *module : sim.modules())
        for (const auto &control : module->controls())
            if (control.type != QLatin1String("meter"))
                s.values.insert(QStringLiteral("%1/%2").arg(module->serialNumber(), control.name),
                                module->value(control.objectNumber).number);
    // " " is how an ungang leaves a slot: no gang, as an empty label.
    for (int slot = 1; slot <= sim.config().slotCount; ++slot)
        s.slotLabels << sim.slotLabel(slot).trimmed();
    return s;
}

}  // namespace

// Runs the real device manager, creator and gang repository against simulated hosts. SetUp builds
// the app side without any host; a test then adds hosts, acts through the creator, the section or
// the repositories, and calls settle after a step so that the next one starts from a quiet state.
class SnapshotEndToEndTest : public ::testing::Test {
protected:
    // The order matters: the fake services and the timings are in place before the manager is
    // built, and the manager has been initialised before the creator and the gang repository are
    // attached to it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // This list is reached through the class and so outlives a fixture; entries left by an
        // earlier test would otherwise reach the new manager.
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
        // The fixture keeps its own share of the dialog service, which lets a test change the
        // answers after the registration.
        PlatformServices::instance().add<FileDialogService>(QStringLiteral("file_picker"), dialogs);
        m_timings.emplace(true);
        DeviceManagerSettings settings = fastSettings();
        settings.firstHostListDelay = 1ms;
        manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, settings);
        runInit(*manager);
        creator = std::make_unique<CreatorBloc>(*manager, DefaultSnapshotCreatorLoader::factory());
        gangs = std::make_unique<GangRepository>(manager->hostRepositoriesStream(), manager->hosts(), manager->moduleRepositoriesStream(),
                                                 manager->moduleRepositories(), manager->snapshotNotifier().snapshotStream());
        // Turns a prompt into text that tests can filter. Anything that is not a success gets the
        // "error: " prefix, so a further prompt type would count as an error here.
        promptSub = manager->promptRepository().promptStream().listen([this](const Prompt &p) {
            prompts << (p.type == PromptType::success ? QStringLiteral("ok: ") : QStringLiteral("error: ")) + p.message;
        });
    }
    // Takes things down from the user interface towards the devices, so that nothing is destroyed
    // while something above it still uses it.
    void TearDown() override
    {
        // The section is both owned by this pointer and a child of the window. Deleting it first
        // removes it from its parent; the other way round the window would delete it and the
        // pointer would delete it again.
        section.reset();
        window.reset();
        // The creator is closed but kept until settle has run, because settle asks it for its
        // running handlers.
        creator->close();
        settle();
        creator.reset();
        gangs.reset();
        promptSub.cancel();
        // Loops over a copy, so the iteration stays valid even if closing a host changes the
        // manager's own list.
        for (const auto &h : QList(manager->hosts()))
            testing_support::runTask(h->close(), 10s);
        manager.reset();
        // The devices go after the manager, so the app's connections are closed before their other
        // end disappears.
        sims.clear();
        testing_support::spin(30ms);
        m_timings.reset();
        PlatformServices::instance().clear();
    }

    // Starts a simulated host, adds it to the manager by address and port, and returns once its
    // modules are listed and their boards are filled. The returned pointer belongs to sims and
    // stays valid until TearDown, since the vector holds unique pointers and may grow without
    // moving the hosts.
    morvi::sim::SimHost *startHost(int n, QMap<int, morvi::sim::ModuleConfig> modules)
    {
        morvi::sim::HostConfig cfg;
        // The process id picks the second octet and n the third, so hosts in one test differ and
        // parallel test runs rarely meet. For process 1234, 1234 % 40 is 34, which gives 134; n =
        // 1 gives 41.
        cfg.address = QHostAddress(QStringLiteral("127.%1.%2.2").arg(100 + ::getpid() % 40).arg(40 + n));
        // Hosts of one process share the port and differ by address. Process 1234 gives 32000 +
        // 334 * 30 = 42020; the largest result is 32000 + 899 * 30 = 58970, which still fits into
        // 16 bits.
        cfg.port = quint16(32000 + (::getpid() % 900) * 30);
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("SNAP-E2E-%1").arg(n);
        cfg.restrictedInputs = {};
        cfg.modules = std::move(modules);
        auto sim = std::make_unique<morvi::sim::SimHost>(cfg);
        EXPECT_TRUE(sim->start()) << sim->errorString().toStdString();
        const int moduleCount = static_cast<int>(cfg.modules.size());
        // Counted before the host is added, so the wait works for a second host just as for the
        // first.
        const qsizetype before = manager->hosts().size();
        manager->addHost(cfg.address.toString(), cfg.port);
        EXPECT_TRUE(waitUntil([&] { return manager->hosts().size() == before + 1; }, 20s));
        sims.push_back(std::move(sim));
        const auto host = hostOf(sims.back().get());
        EXPECT_TRUE(waitUntil(
            [&] {
                // The count alone is not enough: a module can be listed while its controls have
                // not arrived, and an empty presetRives shows that.
                if (host->moduleRepositories().size() < moduleCount)
                    return false;
                for (const auto &m : host->moduleRepositories())
                    if (m->presetModule().presetRives.isEmpty())
                        return false;
                return true;
            },
            20s));
        settle();
        return sims.back().get();
    }
    // Matches by address text, which is enough because hosts of one test share their port. Gives
    // nullptr when the manager has no such host.
    HostRepositoryPtr hostOf(const morvi::sim::SimHost *sim) const
    {
        for (const auto &h : manager->hosts())
            if (h->address() == sim->config().address.toString())
                return h;
        return nullptr;
    }
    // Gives nullptr for a slot without a module, so callers check the result before they use it.
    static ModuleRepositoryPtr inSlot(const HostRepository &h, int slot)
    {
        for (const auto &m : h.moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        return nullptr;
    }
    // Waits until handlers, posted calls and host calls are at zero in the same check, because the
    // end of one can start another. It does not wait for a device to confirm a value; tests poll
    // for that themselves. A timeout is recorded as a failure, but the test goes on.
    void settle()
    {
        EXPECT_TRUE(waitUntil(
            [&] {
                return creator->runningHandlers() == 0 && (!section || section->bloc().runningHandlers() == 0) &&
                    morvi::pendingPosts() == 0 && CreatorLookups::runningHostCalls() == 0;
            },
            20s));
        // Objects given to deleteLater are not freed by plain event processing at this loop level,
        // so their delete events are delivered here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Acts as a module dragged into the creator. The current number of columns is passed as the
    // target, which puts the module behind the last one: A1 lands at 0, A3 at 1 and, as A3 takes
    // two columns, A5 at 3. A failed assertion leaves this helper but not the calling test.
    void drop(const ModuleRepositoryPtr &m)
    {
        ASSERT_NE(m, nullptr);
        creator->add(
            CreatorModuleDragAccepted(m, true, std::nullopt, std::nullopt, static_cast<int>(creator->state().data.paths.size()), 0, false));
        settle();
    }
    // Accepts the null that findChild gives for a missing widget and reports it as a failure. The
    // assertion ends just this helper, so callers still check the effect of the click.
    void click(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // The creator's columns as text: host, path, ports, label, 48 V and the
    // modules row by row.
    QStringList columns() const
    {
        QStringList out;
        for (const auto &p : creator->state().data.paths) {
            QStringList rows;
            for (const auto &m : p.moduleRepositories)
                rows << (m ? QStringLiteral("%1@%2%3").arg(m->serialNumber()).arg(m->slotNumber()).arg(m->isStereo() ? "s" : "")
                           : QStringLiteral("-"));
            // Empty cells at the end carry no routing and are dropped, while gaps between modules
            // stay: a module, a gap, a module and two gaps become three entries.
            while (!rows.isEmpty() && rows.last() == QStringLiteral("-"))
                rows.removeLast();
            // A column without a bus prints 0 for it, which keeps "no bus" apart from bus 1.
            out << QStringLiteral("%1/%2 %3>%4 '%5' 48V:%6 bus:%7 in-bus:%8 [%9]")
                       .arg(p.hostPathIndex)
                       .arg(p.pathIndex)
                       .arg(p.input, p.output, p.label)
                       .arg(p.is48VOn)
                       .arg(p.bus ? p.bus->number : 0)
                       .arg(p.inputBus ? p.inputBus->number : 0)
                       .arg(rows.join(u','));
        }
        return out;
    }
    // Enters where a turned control enters, so the value has to travel to the device. After settle
    // the device may still owe its answer.
    void moveGain(const ModuleRepositoryPtr &m, double value)
    {
        m->riveControlValueChanged(QStringLiteral("gain"), false, 0, GangType::absolute, value);
        settle();
    }

    QTemporaryDir dir;
    std::shared_ptr<SaveDialog> dialogs = std::make_shared<SaveDialog>();
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<CreatorBloc> creator;
    std::unique_ptr<GangRepository> gangs;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<SnapshotSection> section;
    QStringList prompts;
    morvi::Subscription promptSub;
    LogCapture log;

private:
    // Optional, so that it can start inside SetUp and end after the manager is gone, not with the
    // other members.
    std::optional<testing_support::SimTimings> m_timings;
};

// A snapshot taken while a routed module is late (never seen live) keeps
// its cell and what the slot told of it. Applied once the module is there,
// the column gets the module back, the routing stays as the device holds
// it, and the user is told that its values were not restored.
TEST_F(SnapshotEndToEndTest, ASnapshotOfALateModuleKeepsItsCellAndSaysWhatItCannotRestore)
{
    // Set up by hand and not with startHost, which waits for filled boards and would time out on a
    // module that refuses.
    morvi::sim::HostConfig cfg;
    cfg.address = QHostAddress(QStringLiteral("127.%1.%2.2").arg(100 + ::getpid() % 40).arg(47));
    cfg.port = quint16(32000 + (::getpid() % 900) * 30);
    cfg.staticIpPort = -1;
    cfg.serialNumber = QStringLiteral("SNAP-E2E-LATE");
    cfg.modules = {{1, simModule(QStringLiteral("channel"), QStringLiteral("LT1"))},
                   {5, simModule(QStringLiteral("channel"), QStringLiteral("LT5"))}};
    // Routed on the device before the app connects, so the creator finds the module of slot 1 in
    // use although it cannot reach it.
    cfg.crosspoints = {{12, 0}, {0, 12}};
    sims.push_back(std::make_unique<morvi::sim::SimHost>(cfg));
    morvi::sim::SimHost &sim = *sims.back();
    ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
    sim.setInputName(1, QStringLiteral("Vox"));
    // Has to come before addHost: a single successful contact would make the module a known one
    // and miss the case.
    ASSERT_TRUE(sim.module(1)->setRefusing(true));
    manager->addHost(cfg.address.toString(), cfg.port);
    ASSERT_TRUE(waitUntil([&] { return manager->hosts().size() == 1; }, 20s));
    const auto host = hostOf(&sim);
    ASSERT_TRUE(host);
    // True once a column holds the module of slot 1 while it is still not live. Cells can be
    // empty, hence the null check.
    const auto lateInACell = [&] {
        for (const auto &p : creator->state().data.paths)
            for (const auto &m : p.moduleRepositories)
                if (m && m->slotNumber() == 1 && !m->isLive())
                    return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(lateInACell, 20s)) << columns().join(u'\n').toStdString();
    settle();

    const SnapshotHost taken = host->snapshotHost();
    // The modules sit in slots 1 and 5, so this number is not the highest slot in use.
    EXPECT_EQ(taken.slotCount, 2);
    ASSERT_FALSE(taken.paths.isEmpty());
    ASSERT_FALSE(taken.paths[0].presetModules.isEmpty());
    ASSERT_TRUE(taken.paths[0].presetModules[0]);
    EXPECT_EQ(taken.paths[0].presetModules[0]->slotNumber, 1);
    EXPECT_EQ(taken.paths[0].presetModules[0]->serialNumber, QStringLiteral("LT1"));
    // The snapshot goes through JSON before it is applied, so anything that the text does not
    // carry is absent, as it would be after loading a file.
    Snapshot written;
    written.hosts = {taken};
    // As a file holds it.
    Snapshot snapshot = Snapshot::fromJson(written.toJson());
    snapshot.id = QStringLiteral("late");

    ASSERT_TRUE(sim.module(1)->setRefusing(false));
    ASSERT_TRUE(waitUntil([&] { return inSlot(*host, 1) && inSlot(*host, 1)->isLive(); }, 20s));
    settle();
    const auto live = inSlot(*host, 1);
    // Taken from the device before the snapshot is applied; the routing must be the same at the
    // end.
    const auto routed = sim.matrix();
    prompts.clear();
    // Handed over through the notifier, as this test builds no snapshot section.
    manager->snapshotNotifier().addSnapshot(snapshot);
    // Lets the loading begin before the flag is checked. The flag is also false before a load, so
    // waiting for it straight away could pass too early.
    settle();
    ASSERT_TRUE(waitUntil([&] { return !creator->state().data.isSnapshotLoading; }, 20s));
    settle();
    bool shown = false;
    // Looks for the live repository itself, so a column that still held a different object for the
    // slot would not count.
    for (const auto &p : creator->state().data.paths)
        shown = shown || p.moduleRepositories.contains(live);
    EXPECT_TRUE(shown) << columns().join(u'\n').toStdString();
    // The columns agree with what the device holds, so there is nothing to push.
    EXPECT_FALSE(host->canPushHostUpdate());
    EXPECT_EQ(prompts.filter(QStringLiteral("error: Slot 1 of SNAP-E2E-LATE: the model of its module is unknown")).size(), 1)
        << prompts.join(u'\n').toStdString();
    // The records are emptied so that they cover just the push. An equal matrix alone would not
    // show a crosspoint that was switched off and on again, which would be heard; the count of
    // mutes does.
    sim.clearRecords();
    testing_support::runTask(host->pushCurrentStateIntoHost(), 20s);
    EXPECT_EQ(testing_support::crosspointMutes(sim), 0);
    EXPECT_EQ(sim.matrix(), routed);
    EXPECT_EQ(sim.inputName(1), QStringLiteral("Vox"));
}

TEST_F(SnapshotEndToEndTest, ATapOnTheSavedTileWritesTheWholeSetupBackIntoBothHosts)
{
    // Host A: a channel that takes a side chain, a stereo module, a channel.
    // Host B: a channel of A's first model, and another.
    auto *simA = startHost(0,
                           {{1, simModule(QStringLiteral("channel"), QStringLiteral("EA1"), true)},
                            {3, simModule(QStringLiteral("stereo"), QStringLiteral("EA3"))},
                            {5, simModule(QStringLiteral("channel"), QStringLiteral("EA5"))}});
    // B1 is set up like A1, because the gang made later joins the two under the model of A1.
    auto *simB = startHost(1,
                           {{1, simModule(QStringLiteral("channel"), QStringLiteral("EB1"), true)},
                            {2, simModule(QStringLiteral("channel"), QStringLiteral("EB2"))}});
    const auto hostA = hostOf(simA);
    const auto hostB = hostOf(simB);
    ASSERT_TRUE(hostA && hostB);
    const auto a1 = inSlot(*hostA, 1);
    const auto a3 = inSlot(*hostA, 3);
    const auto a5 = inSlot(*hostA, 5);
    const auto b1 = inSlot(*hostB, 1);
    const auto b2 = inSlot(*hostB, 2);
    ASSERT_TRUE(a1 && a3 && a5 && b1 && b2);
    ASSERT_TRUE(a3->isStereo());

    window = std::make_unique<QWidget>();
    window->resize(1200, 400);
    section = std::make_unique<SnapshotSection>(*manager, creator.get(), SnapshotGangAccess{}, window.get());
    section->setGeometry(0, 280, 1200, SnapshotSection::sectionHeight);
    window->show();

    // 1. The setup, through the creator: a column per module (the stereo
    // module takes two), then the stereo module unlinked.
    for (const auto &m : {a1, a3, a5, b1, b2})
        drop(m);
    // One column each for A1, A5, B1 and B2 plus two for A3 makes six.
    ASSERT_EQ(creator->state().data.paths.size(), 6) << columns().join(u'\n').toStdString();
    testing_support::runTask(a3->setIsStereo(false), 20s);
    settle();
    ASSERT_TRUE(ModuleRepositoryExtension::isUnlinked(*a3));
    // A5's column feeds bus 1, which side-chains A1.
    const auto bus1 = hostA->hostCreatorData().busses.value(0);
    // value(0) on an empty list gives a default bus instead of failing, so the number is checked
    // before it is used.
    ASSERT_EQ(bus1.number, 1);
    // The 1 is the bus and the 3 is A5's column: A1 has column 0 and A3 has columns 1 and 2.
    creator->add(CreatorPathDetailsProccessed(hostA->url(), std::nullopt, std::nullopt, std::nullopt, 1, 3, QString()));
    settle();
    creator->add(CreatorModuleSideChainUpdated(a1->deviceUrl(), 1, bus1.colorValue));
    settle();
    ASSERT_EQ(a1->stateData().chainedBusNumber, 1);
    const QStringList labels{"Kick", "Pad L", "Pad R", "Bass", "Vox", "Gtr"};
    for (int c = 0; c < labels.size(); ++c)
        creator->add(CreatorPathTitleChanged(labels[c], c));
    // Lifting the mute means phantom power on. Columns 0 and 4 are A1 and B1, so one input on each
    // host is switched.
    creator->add(Creator48VMuteChanged(false, 0));
    creator->add(Creator48VMuteChanged(false, 4));
    settle();
    // The device knows inputs by number and not by column. Column 4 belongs to host B, so its
    // number is looked up on simB.
    const int kickInput = creator->state().data.paths[0].input.toInt();
    const int voxInput = creator->state().data.paths[4].input.toInt();
    ASSERT_TRUE(waitUntil([&] { return simA->phantom(kickInput) && simB->phantom(voxInput); }, 10s));
    // A gang across the hosts, and values moved.
    testing_support::runTask(
        gangs->createGang(std::nullopt, a1->modelGuid().string(), {a1->serialNumber(), b1->serialNumber()}, GangType::absolute), 20s);
    // On the devices a gang shows as the same label in both slots. Blank labels are ruled out
    // first, as two slots without a gang would also be equal.
    ASSERT_TRUE(waitUntil([&] { return !simA->slotLabel(1).trimmed().isEmpty() && simA->slotLabel(1) == simB->slotLabel(1); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return gangs->gangs().size() == 1 && gangs->gangs()[0].data.moduleSerialNumbers.size() == 2; }, 10s));
    moveGain(a1, 3.5);
    // The gang's own repeat is not what this test is about (and is not
    // always there yet): B1 is moved too.
    moveGain(b1, 3.5);
    moveGain(a3, -7.25);
    moveGain(a5, 12);
    moveGain(b2, -0.5);
    // Saved once every device holds its move and its board shows the
    // device's answer: the snapshot takes what the devices confirmed.
    const auto moved = [&] {
        // 1002 is the object number under which these modules hold the gain set by moveGain.
        return simA->module(1)->value(1002).number == 3.5 && simA->module(3)->value(1002).number == -7.25 &&
            simA->module(5)->value(1002).number == 12 && simB->module(1)->value(1002).number == 3.5 &&
            simB->module(2)->value(1002).number == -0.5;
    };
    ASSERT_TRUE(waitUntil(moved, 10s)) << simA->module(1)->value(1002).number << ' ' << simA->module(3)->value(1002).number << ' '
                                       << simA->module(5)->value(1002).number << ' ' << simB->module(1)->value(1002).number << ' '
                                       << simB->module(2)->value(1002).number;
    const auto shownGain = [](const ModuleRepositoryPtr &m) {
        for (const auto &r : m->presetModule().presetRives)
            if (r.name == QStringLiteral("gain"))
                return r.value;
        // NaN equals nothing, so a module without a gain fails the comparisons below instead of
        // passing as some value.
        return std::nan("");
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return shownGain(a1) == 3.5 && shownGain(a3) == -7.25 && shownGain(a5) == 12 && shownGain(b1) == 3.5 &&
                shownGain(b2) == -0.5;
        },
        10s))
        << shownGain(a1) << ' ' << shownGain(a3) << ' ' << shownGain(a5) << ' ' << shownGain(b1) << ' ' << shownGain(b2);
    // Both hosts get the creator's state before the reference is read, so the saved state holds
    // routing and labels that really are on the devices.
    testing_support::runTask(hostA->pushCurrentStateIntoHost(), 20s);
    testing_support::runTask(hostB->pushCurrentStateIntoHost(), 20s);
    settle();
    const DeviceState savedA = deviceState(*simA);
    const DeviceState savedB = deviceState(*simB);
    const QStringList savedColumns = columns();
    // The side chain reached the matrix: bus 1's source row feeds A1's auxiliary input.
    EXPECT_TRUE(std::any_of(savedA.matrix.begin(), savedA.matrix.end(), [](const QList<bool> &row) { return row.value(1); }));

    // 2. "Save As A Snapshot" writes the file.
    const QString file = dir.filePath(QStringLiteral("setup.json"));
    // Set before the event, because the dialog service answers at once.
    dialogs->saveAnswer = file;
    section->bloc().add(SnapshotSaved(GangListExtension::gangData(gangs->gangs())));
    settle();
    ASSERT_EQ(section->list()->items().size(), 1);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = saved.readAll();
    saved.close();
    // The file carries A1's side chain.
    const Json written = JsonUtil::parse(savedBytes);
    // Stays 0 if the file has no entry for EA1, so a missing module fails the check as well.
    int chained = 0;
    for (const auto &host : written["hosts"])
        for (const auto &m : host["presetModules"])
            if (m["serialNumber"] == "EA1")
                chained = m["chainedBusNumber"].get<int>();
    EXPECT_EQ(chained, 1);

    // 3. Everything changed: the clear menu, values on the devices, phantom
    // power off, the stereo module linked, the gang gone and the routing
    // emptied.
    ClearMenu::open(window.get(), *creator);
    click(window->findChild<ClearMenuItem *>(QString::fromLatin1(ClearMenu::clearSystemLabelKey)));
    ASSERT_TRUE(creator->state().data.paths.isEmpty());
    testing_support::runTask(gangs->ungangModules({a1->serialNumber(), b1->serialNumber()}), 20s);
    testing_support::runTask(a3->setIsStereo(true), 20s);
    settle();
    ASSERT_TRUE(a3->isStereo());
    // Written straight into the simulators, past the app. The gain of -19 differs from the four
    // saved values, so a module that is not restored cannot go unnoticed.
    for (auto *sim : {simA, simB}) {
        for (auto *module : sim->modules())
            module->setValue(1002, morvi::sim::Value::ofNumber(-19));
        for (int i = 1; i <= sim->config().inputs; ++i)
            sim->setPhantom(i, false);
        for (int r = 0; r < sim->rows(); ++r)
            for (int c = 0; c < sim->columns(); ++c)
                sim->setCrosspoint(r, c, false);
    }
    // The app has to have seen the changes before the tap; otherwise it could hold the old values
    // as current. Modules without a gain give NaN and are passed over.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The shown board of each module follows the device.
            for (const auto &m : manager->moduleRepositories())
                if (const double gain = shownGain(m); !std::isnan(gain) && gain != -19)
                    return false;
            return gangs->gangs().isEmpty();
        },
        10s))
        << [&] {
               QStringList out;
               for (const auto &m : manager->moduleRepositories())
                   for (const auto &r : m->presetModule().presetRives)
                       out << QStringLiteral("%1@%2 %3=%4").arg(m->serialNumber()).arg(m->slotNumber()).arg(r.name).arg(r.value);
               return QStringLiteral("gangs %1; ").arg(gangs->gangs().size()).append(out.join(u' ')).toStdString();
           }();
    settle();
    // Without these two checks the test would also pass if nothing had been changed and nothing
    // restored.
    ASSERT_NE(deviceState(*simA), savedA);
    ASSERT_NE(deviceState(*simB), savedB);

    // 4. A tap on the tile.
    prompts.clear();
    click(section->findChild<SnapshotItem *>(QStringLiteral("snapshot_item_0")));
    // Both conditions are needed, since the loading flag is false before the load starts too; the
    // selected index shows that the tap was handled.
    ASSERT_TRUE(
        waitUntil([&] { return !creator->state().data.isSnapshotLoading && section->bloc().state().data.selectedSnapshotIndex == 0; }, 30s))
        << prompts.join(u'\n').toStdString();
    settle();
    // Gang labels are written without being awaited.
    waitUntil([&] { return deviceState(*simA) == savedA && deviceState(*simB) == savedB; }, 10s);
    // The wait above drops its result on purpose of these lines: they compare again and print both
    // states if something differs.
    EXPECT_EQ(deviceState(*simA), savedA);
    EXPECT_EQ(deviceState(*simB), savedB);
    EXPECT_TRUE(ModuleRepositoryExtension::isUnlinked(*a3));
    EXPECT_EQ(columns(), savedColumns);
    EXPECT_EQ(a1->stateData().chainedBusNumber, 1);
    EXPECT_TRUE(prompts.filter(QStringLiteral("error")).isEmpty()) << prompts.join(u'\n').toStdString();

    // 5. The file read and written again is the same text.
    const Snapshot read = SnapshotBloc::readSnapshotFile(file);
    // Equal bytes show that reading the file loses no field and that writing keeps the order and
    // the number format.
    EXPECT_EQ(JsonUtil::dumpUtf8(read.toJson()), savedBytes);
}

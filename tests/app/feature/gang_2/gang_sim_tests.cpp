/*
 * Runs gangs end to end against simulated hosts on loopback addresses. A DeviceManager connects to
 * the simulators; a GangRepository, a GangSetupBloc and a GangBloc built on its streams serve real
 * widgets, which the tests click and drag. Results are read at both ends: the slot labels and
 * commands the simulators received, and the gang list and widgets that follow once the change has
 * come back. Simulators and widgets share one thread, so waiting means running the event loop, and
 * steps are separated by polled conditions. Teardown goes from the widgets through the blocs and
 * hosts to the simulators.
 */
#include "device_manager_fixture.h"
#include "support/sim_timings.h"

#include "feature/gang/domain/gang_label.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/gang_2/presentation/gang_setup.h"
#include "feature/gang_2/presentation/single_gang_setup_widget.h"
#include "presentation_2/widgets/gang_color_field/gang_color_field.h"
#include "feature/module/application/module_rive_bloc.h"
#include "feature/module/presentation/rive/module_rive_board.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "presentation_2/client_button.h"
#include "presentation_2/widgets/gang/gang_item.h"
#include "sim/sim_host.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::waitUntil;

namespace {
// The default channel (mute x 60, gain knob x 160 from -20 to 20, meter x 260
// of a 400 x 200 board) with a button "preset" at x 340 that sets -6. The
// description may only call it a knob; it is retyped once loaded.
morvi::sim::ModuleConfig channelWithPreset()
{
    // A control list is written into the config first, so that the preset is appended to the
    // result of effectiveControls.
    auto m = *morvi::sim::modulePreset(QStringLiteral("channel"));
    m.controls = morvi::sim::effectiveControls(m);
    morvi::sim::ControlConfig preset;
    preset.type = QStringLiteral("knob");
    preset.name = QStringLiteral("preset");
    preset.objectNumber = 1004;
    preset.minValue = -20;
    preset.maxValue = 20;
    preset.x = 340;
    preset.y = 100;
    m.controls << preset;
    // The description is generated after the append, because the loop below finds the preset's
    // asset by name. If no asset had that name, the loop would change nothing and the button would
    // have no -6 to send.
    auto doc = morvi::sim::makeDescription(m);
    for (auto &a : doc["data"][0]["assets"])
        if (a["name"] == "preset")
            a["fixedValue"] = -6.0;
    m.description = doc;
    return m;
}

// Works on a copy of the loaded boards and hands the changed copy back as a new shared list, both
// as the stored data and as a stream event, so later readers and current listeners see the same
// boards. The module's data must already be loaded with at least one board, since the result is
// dereferenced and indexed unchecked.
void retypePreset(const ModuleRepositoryPtr &module)
{
    auto boards = *module->riveData();
    for (auto &c : boards[0].riveControls)
        if (c.name == QLatin1String("preset"))
            c.controlType = ControlType::fixedValueButton;
    const auto list = std::make_shared<const QList<RiveDatum>>(boards);
    module->dataRepository()->setRiveData(list);
    module->dataRepository()->riveDataStream().add(list);
}

// Searches the first board only and returns null while nothing is loaded or when the name is
// unknown. The result points into board data that a later update may replace, so callers look the
// control up again on each poll and do not keep the pointer.
const RiveControl *controlOf(const ModuleRepositoryPtr &module, const QString &name)
{
    const auto boards = module->riveData();
    if (!boards || boards->isEmpty())
        return nullptr;
    for (const auto &c : boards->first().riveControls)
        if (c.name == name)
            return &c;
    return nullptr;
}

// SetSetting parameters one object of a simulated module received.
QList<double> settings(const morvi::sim::SimModule *module, quint32 oNo)
{
    // Keeps the order of arrival and grows over the whole test, so callers compare sizes before
    // and after an action. The first four bytes are a big-endian 32-bit float: C0 C0 00 00 gives
    // -6.0. Commands with fewer bytes are skipped, which keeps the read inside the buffer.
    QList<double> out;
    for (const auto &c : module->commands(oNo))
        if (c.method.level == 5 && c.method.index == 2 && c.params.size() >= 4)
            out << double(qFromBigEndian<float>(c.params.constData()));
    return out;
}

void mouse(QWidget *w, QEvent::Type type, QPointF pos)
{
    // Qt expects the buttons still held after the event: none for a release, the left one for a
    // press or a move. The button that caused the event is separate, and a move has none.
    // sendEvent delivers at once, so the widget has handled the event when this returns and the
    // event can live on the stack.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One tick of a drag 2 pixels up: the knob moves by one.
void nudgeUp(QWidget *board, QPointF at)
{
    // The event loop runs between the move and the release, so the board can act on the move while
    // the button is still down. The release repeats the moved position and adds no further travel.
    mouse(board, QEvent::MouseButtonPress, at);
    mouse(board, QEvent::MouseMove, at + QPointF(0, -2));
    testing_support::spin(60ms);
    mouse(board, QEvent::MouseButtonRelease, at + QPointF(0, -2));
}

void tap(QWidget *board, QPointF at)
{
    // Press and release share one position with no move between them, so the board sees a click
    // and no drag.
    mouse(board, QEvent::MouseButtonPress, at);
    mouse(board, QEvent::MouseButtonRelease, at);
}
}  // namespace

// Four simulated hosts, two of them on one address: a gang made from the
// panel's tiles lands in both slots' labels, comes back as "Gang 001" and
// ungangs to " ".
TEST(GangSim, CreatePropagateAndUngangAcrossHosts)
{
    // This state is static and outlives a test, so it is emptied before the manager is built. The
    // hosts are added by address further down and do not depend on discovery.
    DeviceManager::_hostInitList().clear();
    PlatformServices::instance().clear();
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
    const testing_support::SimTimings timings;
    LogCapture log;

    // Gives 150 to 199, so test processes running side by side mostly use different loopback
    // addresses: process id 4321 leaves 21 and yields 127.171.28.x. The other test uses 29 as its
    // third number and stays apart from this one.
    const int base = 150 + ::getpid() % 50;
    const QString shared = QStringLiteral("127.%1.28.3").arg(base);
    struct Place {
        QString address;
        quint16 port;
    };
    // The last two differ only in their port, so a lookup by address alone would confuse them.
    const QList<Place> places{{QStringLiteral("127.%1.28.1").arg(base), 65000},
                              {QStringLiteral("127.%1.28.2").arg(base), 65000},
                              {shared, 65000},
                              {shared, 65010}};
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    for (int i = 0; i < places.size(); ++i) {
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(places[i].address);
        cfg.port = places[i].port;
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("SIM-GANG-%1").arg(i + 1);
        cfg.modules = morvi::sim::defaultModules();
        // The slots ganged below are 1 and 5. They get the same channel on every host, so both
        // members of a pair have the same model, and the preset exists on both sides of the first
        // gang.
        cfg.modules[1] = channelWithPreset();
        cfg.modules[5] = channelWithPreset();
        sims.push_back(std::make_unique<morvi::sim::SimHost>(cfg));
        ASSERT_TRUE(sims.back()->start()) << sims.back()->errorString().toStdString();
    }
    const int modulesPerHost = sims[0]->modules().size();

    auto manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
    runInit(*manager);
    // Made before the hosts arrive, as the root makes them.
    GangRepository repo(manager->hostRepositoriesStream(), manager->hosts(), manager->moduleRepositoriesStream(),
                        manager->moduleRepositories(), manager->snapshotNotifier().snapshotStream());
    GangSetupBloc setup(manager->moduleSerialNumbers(), manager->moduleSerialNumbersStream());
    QStringList errors;
    // The callbacks hold setup and errors by reference, so both are declared before the bloc and
    // outlive it. Failures are collected as text and checked near the end, which lets the run go
    // on and report them together.
    GangBloc gangs(
        repo, [&] { setup.deselectAll(); }, [&] { setup.deselectAll(); },
        [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                errors << ex.what();
            }
        },
        [&] { setup.deselectAll(); });

    for (const auto &p : places)
        manager->addHost(p.address, p.port);
    // The counts are checked before the board data: a module list that is still empty or half
    // filled would pass the second loop too early. The helpers below dereference hosts and modules
    // and rely on this wait.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (manager->hosts().size() != 4)
                return false;
            for (const auto &h : manager->hosts())
                if (h->moduleRepositories().size() < modulesPerHost)
                    return false;
            for (const auto &m : manager->moduleRepositories())
                if (!m->riveData() || m->riveData()->isEmpty())
                    return false;
            return true;
        },
        30s))
        << log.messages().join("\n").toStdString();

    // Compares address and port, as two hosts share an address. Returns null when no host matches,
    // which moduleAt does not check, so both are used only after the wait above.
    const auto hostAt = [&](int i) {
        for (const auto &h : manager->hosts())
            if (h->address() == places[i].address && h->port() == places[i].port)
                return h;
        return HostRepositoryPtr();
    };
    const auto moduleAt = [&](int i, int slot) {
        for (const auto &m : hostAt(i)->moduleRepositories())
            if (m->slotNumber() == slot)
                return m;
        return ModuleRepositoryPtr();
    };

    QWidget window;
    window.resize(1100, 700);
    auto *panel = new GangPanel(GangScope{gangs, setup, *manager}, &window);
    panel->setGeometry(0, 0, 1100, 330);
    window.show();
    // Tiles are named by module serial number, which tells equal slots on different hosts apart. A
    // null result means the module or its tile is not there yet, so the call can be polled.
    const auto tile = [&](int i, int slot) {
        const auto m = moduleAt(i, slot);
        return m ? window.findChild<ModuleWidget *>(QStringLiteral("gang_module_tile_") + m->serialNumber()) : nullptr;
    };
    // A fatal assertion returns only from this lambda: a missing widget is recorded as a failure,
    // but the test body carries on with its next line. The short spin lets queued work from the
    // click run.
    const auto click = [&](QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        testing_support::spin(20ms);
    };
    ASSERT_TRUE(waitUntil([&] { return tile(0, 1) && tile(1, 1) && tile(3, 5); }, 10s));

    // 1. Slot 1 of the first two hosts.
    click(tile(0, 1));
    click(tile(1, 1));
    // A disabled button ignores clicks, so the test waits until the selection has reached it.
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ClientButton *>("gang_create_button")->isEnabled(); }, 5s));
    click(window.findChild<ClientButton *>("gang_create_button"));
    const QString label = GangLabel::idFor(moduleAt(0, 1)->modelGuid()) + QStringLiteral("10");
    // The simulators are checked first, which proves that the label was written to both hosts. The
    // gang item checked next shows that the labels were read back and grouped.
    ASSERT_TRUE(waitUntil([&] { return sims[0]->slotLabel(1) == label && sims[1]->slotLabel(1) == label; }, 10s))
        << sims[0]->slotLabel(1).toStdString();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<GangItem *>("gang_item_001") != nullptr; }, 10s));
    EXPECT_EQ(window.findChild<GangItem *>("gang_item_001")->title(), "Gang 001");
    // 2. A knob moved on the first module's faceplate reaches the other
    // member once, by the gang's rule, and nothing comes back. The gang
    // is still the model's only one, so its id names it alone.
    const auto first = moduleAt(0, 1), other = moduleAt(1, 1);
    retypePreset(first);
    retypePreset(other);
    ASSERT_TRUE(waitUntil(
        [&] {
            return controlOf(first, "preset")->controlType == ControlType::fixedValueButton &&
                controlOf(other, "preset")->controlType == ControlType::fixedValueButton;
        },
        5s));
    // Created only after both modules show the new type, so the faceplate starts with the preset
    // as a button. The spin gives the bloc time to select a board, which the next line
    // dereferences.
    ModuleRiveBloc faceplate(first);
    testing_support::spin(30ms);
    // Lives on the stack although the window is its parent. It is declared after the window and so
    // destroyed first, which removes it from the window's children before the window deletes them.
    ModuleRiveBoard board(faceplate, *faceplate.state().selectedBoard(), {}, &window);
    // The widget has the size of the board, 400 x 200, so widget and board coordinates agree:
    // (160, 100) hits the gain knob and (340, 100) the preset. It sits directly below the panel,
    // which is 330 high.
    board.setGeometry(0, 330, 400, 200);
    board.show();
    ASSERT_FALSE(board.hasFailed());
    // Mouse events sent before the scene is there would have no knob to move.
    ASSERT_TRUE(waitUntil([&] { return board.scene() && board.scene()->number("gain"); }, 5s));
    const QPointF gainAt(160, 100), presetAt(340, 100);
    auto *sourceSim = sims[0]->module(1);
    auto *targetSim = sims[1]->module(1);
    const GangKey gangKey = repo.gangs().first().key();
    // Waits until the repository's own list shows the type. Without that, the next drag could
    // still be handled by the previous step's rule. The key taken above keeps finding the gang
    // while its type changes.
    const auto setType = [&](GangType type) {
        gangs.add(GangTypeUpdated(gangKey, type));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto g = GangListExtension::getGang(repo.gangs(), gangKey);
                return g && g->data.type == type;
            },
            10s));
    };
    // source and target are object numbers, 1002 for the gain and 1004 for the preset. targetStart
    // is used with the gain only, because the wait after setting it reads that control. An empty
    // expected value means that the other member must receive no command at all.
    struct Step {
        const char *what;
        GangType type;
        double targetStart;  // the other member's own value first, NaN: as it is
        bool knob;  // a drag on "gain", else a tap on "preset"
        quint32 source, target;
        std::optional<double> expected;  // what the other member receives
    };
    const double asIs = std::nan("");
    // The order matters, as values carry over. The first drag takes the source from 0 to 1, and
    // absolute copies that 1. Relative adds the source's step of 1 to the target's own value: 5
    // becomes 6, and 19.5 would become 20.5 but stops at 20. The next step starts from that 20 and
    // has nothing left to send. The source only climbs to 5, so it still sends a command on each
    // drag.
    const QList<Step> steps{
        {"absolute: the value", GangType::absolute, asIs, true, 1002, 1002, 1.0},
        {"fixed value", GangType::absolute, asIs, false, 1004, 1004, -6.0},
        {"relative: own value plus the step", GangType::relative, 5.0, true, 1002, 1002, 6.0},
        {"relative: limited to the maximum", GangType::relative, 19.5, true, 1002, 1002, 20.0},
        {"relative at the maximum: nothing", GangType::relative, asIs, true, 1002, 1002, std::nullopt},
        {"none: nothing", GangType::none, asIs, true, 1002, 1002, std::nullopt},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        setType(step.type);
        // The new value has to travel from the simulator to the client's copy before the drag, or
        // the relative step could be added to an older value. 5.0 and 19.5 are exact in binary
        // floating point, so the comparison with == is reliable.
        if (!std::isnan(step.targetStart)) {
            targetSim->setValue(step.target, morvi::sim::Value::ofNumber(step.targetStart));
            ASSERT_TRUE(waitUntil([&] { return controlOf(other, "gain")->value == step.targetStart; }, 5s));
        }
        testing_support::spin(100ms);  // echoes of the step before have arrived
        // Commands pile up over the steps, so only those after these counts belong to the current
        // one.
        const auto sourceBefore = settings(sourceSim, step.source).size();
        const auto targetBefore = settings(targetSim, step.target).size();
        if (step.knob)
            nudgeUp(&board, gainAt);
        else
            tap(&board, presetAt);
        // Bounds for a loaded machine: the simulator shares this thread.
        ASSERT_TRUE(waitUntil([&] { return settings(sourceSim, step.source).size() == sourceBefore + 1; }, 30s));
        // Waiting for more than before, and not for exactly one more, leaves a repeated command to
        // the size check below, where it fails clearly and not as a timeout. When nothing is
        // expected there is nothing to wait for, and the quiet period below is the evidence.
        if (step.expected) {
            ASSERT_TRUE(waitUntil([&] { return settings(targetSim, step.target).size() > targetBefore; }, 30s));
        }
        testing_support::spin(300ms);  // room for a repeat or a command coming back
        EXPECT_EQ(settings(sourceSim, step.source).size(), sourceBefore + 1);
        const auto received = settings(targetSim, step.target).mid(targetBefore);
        if (step.expected) {
            ASSERT_EQ(received.size(), 1);
            EXPECT_DOUBLE_EQ(received.first(), *step.expected);
        } else {
            EXPECT_TRUE(received.isEmpty()) << received.size();
        }
    }
    // The last step left the gang on none.
    setType(GangType::absolute);
    faceplate.close();

    // 3. Slot 5 of the two hosts on one address: each gets only its own slot.
    ASSERT_TRUE(waitUntil([&] { return setup.state().selectedSerialNumbers.isEmpty(); }, 5s));
    click(tile(2, 5));
    click(tile(3, 5));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ClientButton *>("gang_create_button")->isEnabled(); }, 5s));
    click(window.findChild<ClientButton *>("gang_create_button"));
    // The same model guid gives both gangs the same label prefix; only the suffix differs, 10 for
    // the first and 20 for this one.
    const QString second = GangLabel::idFor(moduleAt(0, 1)->modelGuid()) + QStringLiteral("20");
    ASSERT_TRUE(waitUntil([&] { return sims[2]->slotLabel(5) == second && sims[3]->slotLabel(5) == second; }, 10s))
        << sims[2]->slotLabel(5).toStdString() << "|" << sims[3]->slotLabel(5).toStdString() << "|"
        << setup.state().selectedSerialNumbers.join(",").toStdString() << "|" << setup.state().selectedGuid.toStdString();
    EXPECT_NE(sims[2]->slotLabel(1), label);
    EXPECT_NE(sims[3]->slotLabel(1), second);
    // Establishes two gangs first, so that the later drop to one shows the ungang and not a gang
    // that had yet to appear.
    ASSERT_TRUE(waitUntil([&] { return repo.gangs().size() == 2; }, 10s));

    // 4. Ungang writes " " and the gang's tile goes.
    click(tile(0, 1));
    click(tile(1, 1));
    // Both clicks must have reached the selection, as the ungang is expected to clear both slots.
    ASSERT_TRUE(waitUntil([&] { return setup.state().selectedSerialNumbers.size() == 2; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ClientButton *>("gang_ungang_button")->isEnabled(); }, 5s));
    click(window.findChild<ClientButton *>("gang_ungang_button"));
    ASSERT_TRUE(waitUntil([&] { return sims[0]->slotLabel(1) == " " && sims[1]->slotLabel(1) == " "; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return repo.gangs().size() == 1; }, 10s));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    // The panel goes first because it refers to the blocs and the manager. The hosts are closed
    // while the simulators still run, so there is a peer to the end; the loop walks a copy of the
    // list in case closing changes it. The spins let queued work finish before the next owner is
    // destroyed.
    delete panel;
    gangs.close();
    setup.close();
    for (const auto &h : QList(manager->hosts()))
        testing_support::runTask(h->close(), 10s);
    testing_support::spin(30ms);
    manager.reset();
    sims.clear();
    testing_support::spin(30ms);
    PlatformServices::instance().clear();
}

// A gang with a member on each of two simulated hosts, its edit dialog open:
// every colour picked rewrites both hosts' labels, the ring moves to it and
// the dialog stays open. The gang is never published as gone on the way.
TEST(GangSim, PickingColoursKeepsTheGangDialogOpen)
{
    DeviceManager::_hostInitList().clear();
    PlatformServices::instance().clear();
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
    const testing_support::SimTimings timings;
    LogCapture log;

    const int base = 150 + ::getpid() % 50;
    const QStringList addresses{QStringLiteral("127.%1.29.1").arg(base), QStringLiteral("127.%1.29.2").arg(base)};
    std::vector<std::unique_ptr<morvi::sim::SimHost>> sims;
    for (int i = 0; i < addresses.size(); ++i) {
        morvi::sim::HostConfig cfg;
        cfg.address = QHostAddress(addresses[i]);
        cfg.staticIpPort = -1;
        cfg.serialNumber = QStringLiteral("SIM-COLOUR-%1").arg(i + 1);
        cfg.modules = morvi::sim::defaultModules();
        sims.push_back(std::make_unique<morvi::sim::SimHost>(cfg));
        ASSERT_TRUE(sims.back()->start()) << sims.back()->errorString().toStdString();
    }
    auto manager = std::make_unique<DeviceManager>(HostRepositoryFactory{}, fastSettings());
    runInit(*manager);
    GangRepository repo(manager->hostRepositoriesStream(), manager->hosts(), manager->moduleRepositoriesStream(),
                        manager->moduleRepositories(), manager->snapshotNotifier().snapshotStream());
    GangSetupBloc setup(manager->moduleSerialNumbers(), manager->moduleSerialNumbersStream());
    // Errors are dropped here; a failed write shows up as a timeout in the waits below, which
    // print both labels.
    GangBloc gangs(
        repo, [&] { setup.deselectAll(); }, [&] { setup.deselectAll(); }, [](std::exception_ptr) {}, [&] { setup.deselectAll(); });
    // The configs above set no port, so the simulator's default has to match this one.
    for (const auto &a : addresses)
        manager->addHost(a, 65000);
    // The address is enough here, since each host has its own. Returns null until the host and its
    // slot 1 are known, so it can be polled.
    const auto slotOne = [&](int host) -> ModuleRepositoryPtr {
        for (const auto &h : manager->hosts())
            if (h->address() == addresses[host])
                for (const auto &m : h->moduleRepositories())
                    if (m->slotNumber() == 1)
                        return m;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < 2; ++i)
                if (!slotOne(i) || !slotOne(i)->riveData() || slotOne(i)->riveData()->isEmpty())
                    return false;
            return true;
        },
        30s))
        << log.messages().join("\n").toStdString();
    // The repository knows both through the module list.
    ASSERT_TRUE(waitUntil([&] { return repo.modules().contains(slotOne(0)) && repo.modules().contains(slotOne(1)); }, 10s));
    const auto first = slotOne(0);
    // Made directly through the repository, since this test is about the dialog and not about
    // selecting tiles.
    testing_support::runTask(repo.createGang(std::nullopt, first->modelGuid().string(), {first->serialNumber(), slotOne(1)->serialNumber()},
                                             GangType::absolute));
    ASSERT_TRUE(waitUntil([&] { return gangs.state().gangs.size() == 1; }, 10s))
        << sims[0]->slotLabel(1).toStdString() << " | " << sims[1]->slotLabel(1).toStdString();
    // The id stays the same while the colour changes, so it can recognise the gang in any later
    // list.
    const QString gangId = gangs.state().gangs.first().id;
    const auto hasGang = [&](const QList<Gang> &list) {
        return std::any_of(list.begin(), list.end(), [&](const Gang &g) { return g.id == gangId; });
    };

    // The second host answers its slot later than the first, as hosts on a
    // network do: each pick is written on one host before the other.
    sims[1]->faults().delayFor.insert(morvi::sim::slotONo(1), 100);

    // Counts each published state that lacks the gang. Looking only at the state after a pick
    // would miss a gang that vanished briefly and came back.
    int gone = 0;
    auto watch = gangs.listen([&](const GangState &s) { gone += !hasGang(s.gangs); });
    QWidget window;
    window.resize(500, 700);
    int closes = 0;
    // The close callback only counts, so a close request would be noticed without destroying the
    // dialog under test.
    auto *dialog = new SingleGangSetupWidget(
        GangScope{gangs, setup, *manager}, gangs.state().gangs.first().key(), [&] { ++closes; }, &window);
    dialog->setGeometry(0, 0, dialog->width(), 650);
    window.show();
    const auto colour = [&] { return gangs.state().gangs.first().data.gangColorId; };
    for (int pick = 0; pick < 8; ++pick) {
        // Steps through 1 to 8 and wraps round, so 3 leads to 4 and 8 to 1. The result is never
        // the current colour, so each pick is a real change, and eight picks visit all eight
        // colours.
        const int next = colour() % 8 + 1;
        SCOPED_TRACE(next);
        auto *button = dialog->findChild<GangColorButton *>(QStringLiteral("gang_color_button_%1").arg(next));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        const QString label = GangLabel{gangId, next, GangType::absolute}.toLabel();
        ASSERT_TRUE(waitUntil(
            [&] {
                // The button is looked up again by name, since the dialog may have rebuilt its
                // buttons after the change; the earlier pointer is used for the click only.
                auto *ring = dialog->findChild<GangColorButton *>(QStringLiteral("gang_color_button_%1").arg(next));
                return sims[0]->slotLabel(1) == label && sims[1]->slotLabel(1) == label && ring && ring->isSelected();
            },
            10s))
            << sims[0]->slotLabel(1).toStdString() << " | " << sims[1]->slotLabel(1).toStdString();
        testing_support::spin(20ms);  // the single-shot close, had it been asked for
        EXPECT_EQ(closes, 0);
    }
    EXPECT_EQ(gone, 0) << "a published gang list without the gang";

    // The listener and the dialog both depend on the bloc, so they go before it is closed.
    watch.cancel();
    delete dialog;
    gangs.close();
    setup.close();
    for (const auto &h : QList(manager->hosts()))
        testing_support::runTask(h->close(), 10s);
    testing_support::spin(30ms);
    manager.reset();
    sims.clear();
    testing_support::spin(30ms);
    PlatformServices::instance().clear();
}

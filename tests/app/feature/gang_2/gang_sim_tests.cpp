#include "device_manager_fixture.h"

#include "feature/gang/domain/gang_label.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/gang_2/presentation/gang_setup.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "presentation_2/client_button.h"
#include "presentation_2/widgets/gang/gang_item.h"
#include "sim/sim_host.h"

#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::waitUntil;

namespace {


}  // namespace

// Four simulated hosts, two of them on one address: a gang made from the
// panel's tiles lands in both slots' labels, comes back as "Gang 001" and
// ungangs to " ".
TEST(GangSim, CreatePropagateAndUngangAcrossHosts)
{
    DeviceManager::_hostInitList().clear();
    PlatformServices::instance().clear();
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
    const auto saved = ConnectionSettings::current();
    auto &s = ConnectionSettings::current();
    s.attempts = 1;
    s.readyTimeout = 1500ms;
    s.retryPause = 10ms;
    s.closeTimeout = 500ms;
    LogCapture log;

    const int base = 150 + ::getpid() % 50;
    const QString shared = QStringLiteral("127.%1.28.3").arg(base);
    struct Place {
        QString address;
        quint16 port;
    };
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
    GangBloc gangs(repo, [&] { setup.deselectAll(); }, [&] { setup.deselectAll(); },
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
    ASSERT_TRUE(waitUntil([&] {
        if (manager->hosts().size() != 4)
            return false;
        for (const auto &h : manager->hosts())
            if (h->moduleRepositories().size() < modulesPerHost)
                return false;
        for (const auto &m : manager->moduleRepositories())
            if (!m->riveData() || m->riveData()->isEmpty())
                return false;
        return true;
    }, 30s)) << log.messages().join("\n").toStdString();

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
    const auto tile = [&](int i, int slot) {
        const auto m = moduleAt(i, slot);
        return m ? window.findChild<ModuleWidget *>(QStringLiteral("gang_module_tile_") + m->serialNumber()) : nullptr;
    };
    const auto click = [&](QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        testing_support::spin(20ms);
    };
    ASSERT_TRUE(waitUntil([&] { return tile(0, 1) && tile(1, 1) && tile(3, 5); }, 10s));

    // 1. Slot 1 of the first two hosts.
    click(tile(0, 1));
    click(tile(1, 1));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ClientButton *>("gang_create_button")->isEnabled(); }, 5s));
    click(window.findChild<ClientButton *>("gang_create_button"));
    const QString label = GangLabel::idFor(moduleAt(0, 1)->modelGuid()) + QStringLiteral("10");
    ASSERT_TRUE(waitUntil([&] { return sims[0]->slotLabel(1) == label && sims[1]->slotLabel(1) == label; }, 10s))
        << sims[0]->slotLabel(1).toStdString();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<GangItem *>("gang_item_001") != nullptr; }, 10s));
    EXPECT_EQ(window.findChild<GangItem *>("gang_item_001")->title(), "Gang 001");
    // 2. Slot 5 of the two hosts on one address: each gets only its own slot.
    ASSERT_TRUE(waitUntil([&] { return setup.state().selectedSerialNumbers.isEmpty(); }, 5s));
    click(tile(2, 5));
    click(tile(3, 5));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ClientButton *>("gang_create_button")->isEnabled(); }, 5s));
    click(window.findChild<ClientButton *>("gang_create_button"));
    const QString second = GangLabel::idFor(moduleAt(0, 1)->modelGuid()) + QStringLiteral("20");
    ASSERT_TRUE(waitUntil([&] { return sims[2]->slotLabel(5) == second && sims[3]->slotLabel(5) == second; }, 10s))
        << sims[2]->slotLabel(5).toStdString() << "|" << sims[3]->slotLabel(5).toStdString() << "|"
        << setup.state().selectedSerialNumbers.join(",").toStdString() << "|" << setup.state().selectedGuid.toStdString();
    EXPECT_NE(sims[2]->slotLabel(1), label);
    EXPECT_NE(sims[3]->slotLabel(1), second);
    ASSERT_TRUE(waitUntil([&] { return repo.gangs().size() == 2; }, 10s));

    // 4. Ungang writes " " and the gang's tile goes.
    click(tile(0, 1));
    click(tile(1, 1));
    ASSERT_TRUE(waitUntil([&] { return setup.state().selectedSerialNumbers.size() == 2; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ClientButton *>("gang_ungang_button")->isEnabled(); }, 5s));
    click(window.findChild<ClientButton *>("gang_ungang_button"));
    ASSERT_TRUE(waitUntil([&] { return sims[0]->slotLabel(1) == " " && sims[1]->slotLabel(1) == " "; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return repo.gangs().size() == 1; }, 10s));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    delete panel;
    gangs.close();
    setup.close();
    for (const auto &h : manager->hosts())
        testing_support::runTask(h->close(), 10s);
    testing_support::spin(30ms);
    manager.reset();
    sims.clear();
    testing_support::spin(30ms);
    ConnectionSettings::current() = saved;
    PlatformServices::instance().clear();
}

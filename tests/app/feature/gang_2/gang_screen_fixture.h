/*
 * Sets up what the gang screens need to run against fake hosts. SetUp() starts a device manager
 * whose factory makes LabelHost objects, connect() adds a host and waits for it, and makeHolders()
 * then builds the repository and the two blocs over the manager's streams. Tests connect their
 * hosts first, call makeHolders() next and take a scope() for the widgets after that. The service
 * registry and the initial host list are shared by the process, so they are cleared before and
 * after a test.
 */
#pragma once

#include "label_host.h"

#include "device_manager_fixture.h"

#include "feature/device_manager/device_manager.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/gang_2/presentation/gang_scope.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

// A device manager over label-keeping hosts, with the three gang holders
// made as the root makes them.
class GangScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceManager::_hostInitList().clear();
        manager = std::make_unique<DeviceManager>([this](const HostRepositoryArgs &args) -> HostRepositoryPtr {
            auto h = LabelHost::make(args.address, args.port);
            h->serial = args.address + QLatin1Char(':') + QString::number(args.port);
            // Looked up when a host is made, not when the manager is, so a derived fixture can
            // still set it after this SetUp() has run.
            if (prepare)
                prepare(*h);
            made << h;
            return h;
        });
        // The manager follows its own host list only once it has started.
        PlatformServices::instance().clear();
        PlatformServices::instance().add<DnsSdService>(QStringLiteral("FakeDnsSd"), std::make_shared<FakeDnsSd>());
        runInit(*manager);
    }
    void TearDown() override
    {
        // The gang bloc uses the repository and has callbacks into the setup bloc, and the
        // repository was built on the manager's streams. Users therefore go before what they use.
        // The blocs are null if makeHolders() was not called.
        if (gangBloc)
            gangBloc->close();
        if (setupBloc)
            setupBloc->close();
        gangBloc.reset();
        setupBloc.reset();
        repo.reset();
        manager.reset();
        DeviceManager::_hostInitList().clear();
        PlatformServices::instance().clear();
    }

    // Returns null if the host does not show up within five seconds. The cast holds because the
    // factory makes nothing but LabelHost.
    std::shared_ptr<LabelHost> connect(const QString &address, int port = 65000)
    {
        manager->addHost(address, port);
        std::shared_ptr<LabelHost> host;
        testing_support::waitUntil(
            [&] {
                for (const auto &h : manager->hosts())
                    if (h->address() == address && h->port() == port)
                        host = std::static_pointer_cast<LabelHost>(h);
                return host != nullptr;
            },
            std::chrono::seconds(5));
        settle();
        if (host)
            host->moduleRepositoriesStreamUpdateTriggered();
        settle();
        return host;
    }
    void makeHolders()
    {
        repo = std::make_unique<GangRepository>(manager->hostRepositoriesStream(), manager->hosts(), manager->moduleRepositoriesStream(),
                                                manager->moduleRepositories(), manager->snapshotNotifier().snapshotStream());
        setupBloc = std::make_unique<GangSetupBloc>(manager->moduleSerialNumbers(), manager->moduleSerialNumbersStream());
        // The callbacks keep this bare pointer, so the setup bloc must outlive the gang bloc.
        GangSetupBloc *s = setupBloc.get();
        gangBloc = std::make_unique<GangBloc>(
            *repo, [s] { s->deselectAll(); }, [s] { s->deselectAll(); }, [](std::exception_ptr) {}, [s] { s->deselectAll(); });
        // The root's holders see the hosts as they were at its start; labels
        // then arrive through the streams.
        repo->resetHostLabelSubscription();
        testing_support::runTask(repo->updateGangData());
        settle();
    }
    // Needs makeHolders() to have run, as both bloc pointers are dereferenced.
    GangScope scope() { return GangScope{*gangBloc, *setupBloc, *manager}; }

    // A faceplate picture: a dark plate with a coloured knob.
    static QByteArray faceplate(QColor knob)
    {
        QImage img(120, 240, QImage::Format_ARGB32);
        img.fill(QColor(0x22, 0x22, 0x22));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(knob);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(60, 80), 30, 30);
        p.drawRect(20, 170, 80, 12);
        // Painting has to end before the image is saved.
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    }

    std::unique_ptr<DeviceManager> manager;
    std::function<void(LabelHost &)> prepare;
    QList<std::shared_ptr<LabelHost>> made;
    // Declared in order of dependence, so that implicit destruction also takes the gang bloc
    // first.
    std::unique_ptr<GangRepository> repo;
    std::unique_ptr<GangSetupBloc> setupBloc;
    std::unique_ptr<GangBloc> gangBloc;
};

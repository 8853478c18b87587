// The device manager on the runner's avahi DNS-SD service: exits 0 once the
// host announced at --address/--port is in its host list, 1 on time-out.
// Meant to run inside tests/netns/avahi_netns.sh with the simulator publishing.
#include "dnssd_service.h"

#include "core/log/log.h"
#include "feature/device_manager/device_manager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Expected port."), QStringLiteral("port"));
    const QCommandLineOption addressOpt(QStringLiteral("address"), QStringLiteral("Expected address."), QStringLiteral("address"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout-ms"), QStringLiteral("Give up after this time."), QStringLiteral("ms"),
                                        QStringLiteral("30000"));
    p.addOptions({portOpt, addressOpt, timeoutOpt});
    p.process(app);
    // toInt gives 0 for a port that is missing or not a number.
    const DeviceUrl expected(p.value(addressOpt), p.value(portOpt).toInt());

    Log::setSink([](const LogRecord &r) { std::fprintf(stderr, "%s\n", qPrintable(r.message)); });
    // Registered before the manager exists, so that its init can find the service.
    PlatformServices::instance().add<DnsSdService>(QStringLiteral("AvahiDnsSdService"), std::make_shared<AvahiDnsSdService>());

    // Failure is the starting point: only the listener sets 0, and the codes given to exit merely
    // end the event loop.
    int rc = 1;
    {
        // The block destroys the manager while the application and the registered services still
        // exist.
        DeviceManager manager;
        auto sub = manager.hostRepositoriesStream().listen([&](const QList<HostRepositoryPtr> &hosts) {
            for (const auto &h : hosts)
                if (h->url() == expected) {
                    std::printf("connected %s serial %s\n", qPrintable(h->deviceUrl()), qPrintable(h->serialNumber()));
                    rc = 0;
                    QCoreApplication::exit(0);
                }
        });
        morvi::spawn(manager.init(), "DeviceManager.init");
        // The timer is set before exec, so the loop ends even if no host turns up.
        QTimer::singleShot(p.value(timeoutOpt).toInt(), &app, [] {
            std::fprintf(stderr, "device_manager_dnssd_check: the host did not connect in time\n");
            QCoreApplication::exit(1);
        });
        app.exec();
        for (const auto &h : manager.hosts())
            morvi::spawn(h->close(), "close");
        // The closes above are only started, and the first loop has ended, so a second one runs
        // for 300 ms to let them proceed.
        QTimer::singleShot(300, &app, [] { QCoreApplication::exit(0); });
        app.exec();
    }
    PlatformServices::instance().clear();
    return rc;
}

// Browses through the runner's DNS-SD service until a service with the given
// port and address shows up (and, with --zone, an IPv6 link-local address
// carrying that zone). Exit 0 when found, 1 on time-out, 2 when discovery
// cannot start.
#include "dnssd_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

QString describe(const DnsSdServiceInfo &s)
{
    // The addresses are filled in last, so the percent sign of a zone is not taken for a place
    // marker.
    return QStringLiteral("\"%1\" %2 host %3 port %4 addresses [%5]")
        .arg(s.name, s.type, s.host)
        .arg(s.port)
        .arg(s.addresses.join(QStringLiteral(", ")));
}

// type is taken by value because the coroutine may outlive the caller's argument; service and rc
// are references, so they must stay alive in main() while the task runs.
QCoro::Task<> start(AvahiDnsSdService &service, QString type, int *rc)
{
    try {
        co_await service.startDiscovery(type);
    } catch (const std::exception &e) {
        // The failure is reported in two ways because it can come at two times: before app.exec()
        // the exit() call has no effect and main() returns rc, while later the loop is running and
        // exit() ends it.
        std::fprintf(stderr, "dnssd_probe: %s\n", e.what());
        *rc = 2;
        QCoreApplication::exit(2);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption typeOpt(QStringLiteral("type"), QStringLiteral("Service type."), QStringLiteral("type"),
                                     QStringLiteral("_ocaws._tcp"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Expected port."), QStringLiteral("port"));
    const QCommandLineOption addressOpt(QStringLiteral("address"), QStringLiteral("Expected address."), QStringLiteral("address"));
    const QCommandLineOption zoneOpt(QStringLiteral("zone"), QStringLiteral("Expect an fe80:: address with this zone."),
                                     QStringLiteral("interface"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout-ms"), QStringLiteral("Give up after this time."), QStringLiteral("ms"),
                                        QStringLiteral("20000"));
    p.addOptions({typeOpt, portOpt, addressOpt, zoneOpt, timeoutOpt});
    p.process(app);

    // A missing or non-numeric port reads as 0, which matches() takes as any port.
    const int port = p.value(portOpt).toInt();
    const QString address = p.value(addressOpt);
    const QString zone = p.value(zoneOpt);

    AvahiDnsSdService service;
    std::vector<DnsSdServiceInfo> last;
    auto matches = [&](const DnsSdServiceInfo &s) {
        if (port && s.port != port)
            return false;
        if (!address.isEmpty() && !s.addresses.contains(address))
            return false;
        // One link-local address without a zone rejects the service, even when --zone is not given
        // or the wanted address was found.
        for (const auto &a : s.addresses)
            if (a.startsWith(QStringLiteral("fe80:"), Qt::CaseInsensitive) && !a.contains(u'%'))
                return false;  // a link-local address without its zone is useless
        if (!zone.isEmpty()) {
            bool zoned = false;
            // The percent sign is part of the suffix, so --zone eth0 accepts fe80::1%eth0 but not
            // fe80::1%veth0.
            for (const auto &a : s.addresses)
                zoned = zoned || (a.startsWith(QStringLiteral("fe80:"), Qt::CaseInsensitive) && a.endsWith(u'%' + zone));
            if (!zoned)
                return false;
        }
        return true;
    };
    // Listening begins before discovery starts, so the first list is not missed.
    auto sub = service.services().listen([&](const std::vector<DnsSdServiceInfo> &list) {
        // Kept for the time-out report, which prints what was seen instead.
        last = list;
        for (const auto &s : list) {
            if (matches(s)) {
                std::printf("found %s\n", qPrintable(describe(s)));
                std::fflush(stdout);
                QCoreApplication::exit(0);
                return;
            }
        }
    });
    // The timer is set before discovery starts but can fire only once app.exec() runs. A value
    // that is no number reads as 0 and gives up almost at once.
    QTimer::singleShot(p.value(timeoutOpt).toInt(), &app, [&] {
        std::fprintf(stderr, "dnssd_probe: no matching service in time; last list:\n");
        for (const auto &s : last)
            std::fprintf(stderr, "  %s\n", qPrintable(describe(s)));
        QCoreApplication::exit(1);
    });
    int rc = 0;
    start(service, p.value(typeOpt), &rc);
    // Set here only if start() failed before it first suspended.
    if (rc)
        return rc;
    return app.exec();
}

// morvi-sim: simulated MORVI hosts for trying the app without hardware and
// for load tests. Prints "ready" once every host listens; stops on SIGTERM.
#include "sim/dnssd_publisher.h"
#include "sim/sim_host.h"
#include "sim/sim_recorder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace morvi::sim;

namespace {

int g_signalFd[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[1], &b, 1);
}

void raiseFileLimit()
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// "1=channel,3=stereo" -> modules by slot.
bool parseSlots(const QString &text, QMap<int, ModuleConfig> &out, QString &error)
{
    out.clear();
    if (text.trimmed().isEmpty() || text == QLatin1String("none"))
        return true;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = part.split(QLatin1Char('='));
        bool ok = false;
        const int slot = kv.value(0).toInt(&ok);
        const auto preset = modulePreset(kv.value(1, QStringLiteral("channel")).trimmed());
        if (!ok || !preset) {
            error = QStringLiteral("bad slot entry \"%1\" (use slot=channel|stereo|dual|boards)").arg(part);
            return false;
        }
        out.insert(slot, *preset);
    }
    return true;
}

std::optional<EchoMode> parseEcho(const QString &s)
{
    if (s == QLatin1String("exact"))
        return EchoMode::Exact;
    if (s == QLatin1String("float32"))
        return EchoMode::Float32;
    if (s == QLatin1String("rounded"))
        return EchoMode::Rounded;
    if (s == QLatin1String("delayed"))
        return EchoMode::Delayed;
    if (s == QLatin1String("none"))
        return EchoMode::None;
    return std::nullopt;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvi-sim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated MORVI hosts and modules (AES70 OCP.1 over WebSocket)."));
    p.addHelpOption();
    const QCommandLineOption addressOpt(QStringLiteral("address"), QStringLiteral("Host address; with --hosts, the first of the farm."),
                                        QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Host port, ending in 0."), QStringLiteral("port"),
                                     QStringLiteral("65000"));
    const QCommandLineOption hostsOpt(QStringLiteral("hosts"),
                                      QStringLiteral("Number of hosts, on 127.0.0.1, 127.0.0.2, ... 127.0.1.1 ..."), QStringLiteral("n"),
                                      QStringLiteral("1"));
    const QCommandLineOption slotsOpt(QStringLiteral("slots"),
                                      QStringLiteral("Modules per host: slot=channel|stereo|dual|boards,... or none."),
                                      QStringLiteral("list"), QStringLiteral("1=channel,3=stereo,5=boards"));
    const QCommandLineOption slotCountOpt(QStringLiteral("slot-count"), QStringLiteral("Slots per host."), QStringLiteral("n"),
                                          QStringLiteral("6"));
    const QCommandLineOption inputsOpt(QStringLiteral("inputs"), QStringLiteral("Input ports."), QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption outputsOpt(QStringLiteral("outputs"), QStringLiteral("Output ports."), QStringLiteral("n"),
                                        QStringLiteral("8"));
    const QCommandLineOption staticIpOpt(QStringLiteral("static-ip-port"), QStringLiteral("Static-IP endpoint port; -1 for none."),
                                         QStringLiteral("port"), QStringLiteral("59282"));
    const QCommandLineOption recordOpt(QStringLiteral("record"), QStringLiteral("Write every message received to FILE."),
                                       QStringLiteral("file"));
    const QCommandLineOption dnssdOpt(QStringLiteral("dnssd"), QStringLiteral("Publish hosts as _ocaws._tcp via avahi."));
    const QCommandLineOption meteringOpt(QStringLiteral("metering-ms"), QStringLiteral("Metering generator period; 0 for off."),
                                         QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption echoOpt(QStringLiteral("echo"), QStringLiteral("Module echo: exact|float32|rounded|delayed|none."),
                                     QStringLiteral("mode"), QStringLiteral("exact"));
    for (const auto *o : {&addressOpt, &portOpt, &hostsOpt, &slotsOpt, &slotCountOpt, &inputsOpt, &outputsOpt, &staticIpOpt, &recordOpt,
                          &dnssdOpt, &meteringOpt, &echoOpt})
        p.addOption(*o);
    const QCommandLineOption routingOpt(QStringLiteral("routing"),
                                        QStringLiteral("Start routed: each module in a path of its own, input k to output k."));
    p.addOption(routingOpt);
    p.process(app);

    auto fail = [](const QString &msg) {
        std::fprintf(stderr, "morvi-sim: %s\n", qPrintable(msg));
        return 1;
    };
    QMap<int, ModuleConfig> modules;
    QString error;
    if (!parseSlots(p.value(slotsOpt), modules, error))
        return fail(error);
    const auto echo = parseEcho(p.value(echoOpt));
    if (!echo)
        return fail(QStringLiteral("unknown echo mode ") + p.value(echoOpt));
    const int meteringMs = p.value(meteringOpt).toInt();
    for (auto &m : modules) {
        m.echo = *echo;
        m.metering = meteringMs > 0;
        m.meteringIntervalMs = meteringMs;
    }
    const int count = p.value(hostsOpt).toInt();
    if (count < 1 || count > 254 * 250)
        return fail(QStringLiteral("--hosts must be 1 .. 63500"));
    const QHostAddress address(p.value(addressOpt));
    if (address.isNull() || (count > 1 && address.protocol() != QAbstractSocket::IPv4Protocol))
        return fail(QStringLiteral("bad address ") + p.value(addressOpt));

    raiseFileLimit();
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0)
        return fail(QStringLiteral("socketpair failed"));
    QSocketNotifier notifier(g_signalFd[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    SimRecorder recorder;
    const bool recording = p.isSet(recordOpt);
    if (recording && !recorder.open(p.value(recordOpt)))
        return fail(QStringLiteral("cannot write ") + p.value(recordOpt));

    std::vector<std::unique_ptr<SimHost>> hosts;
    for (int i = 0; i < count; ++i) {
        HostConfig cfg;
        cfg.address = farmAddress(i, address);
        cfg.port = quint16(p.value(portOpt).toUInt());
        cfg.slotCount = p.value(slotCountOpt).toInt();
        cfg.inputs = p.value(inputsOpt).toInt();
        cfg.outputs = p.value(outputsOpt).toInt();
        cfg.staticIpPort = p.value(staticIpOpt).toInt();
        cfg.modules = modules;
        if (p.isSet(routingOpt))
            cfg.crosspoints = oneModulePerPathRouting(cfg);
        auto host = std::make_unique<SimHost>(cfg);
        // Many hosts: keep nothing in memory, only the file.
        host->setKeepRecords(false);
        if (recording) {
            auto sink = [&recorder](const PduRecord &r) { recorder.write(r); };
            host->setRecordSink(sink);
        }
        if (!host->start())
            return fail(host->errorString());
        if (recording)
            for (SimModule *m : host->modules()) {
                m->setKeepRecords(false);
                m->setRecordSink([&recorder](const PduRecord &r) { recorder.write(r); });
            }
        else
            for (SimModule *m : host->modules())
                m->setKeepRecords(false);
        hosts.push_back(std::move(host));
    }

    DnssdPublisher dnssd;
    if (p.isSet(dnssdOpt)) {
        if (!dnssd.start(&error))
            return fail(QStringLiteral("DNS-SD: ") + error);
        for (const auto &h : hosts)
            dnssd.publish(QStringLiteral("MORVI %1").arg(h->serialNumber()), h->port());
    }

    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = app.exec();
    for (auto &h : hosts)
        h->stopAll();
    hosts.clear();
    return rc;
}

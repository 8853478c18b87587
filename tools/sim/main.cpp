// morvi-sim: simulated MORVI hosts for trying the app without hardware and
// for load tests. Prints "ready" once every host listens; stops on SIGTERM.
#include "sim/dnssd_publisher.h"
#include "sim/sim_control.h"
#include "sim/sim_host.h"
#include "sim/sim_recorder.h"

#include "async/descriptors.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

using namespace morvi::sim;

namespace {

// Index 0 is the end the notifier watches, index 1 the end the signal handler writes to. Both stay
// -1 until quitOnSignals() has made the pair.
int g_signalFd[2] = {-1, -1};

// write() is one of the few calls allowed in a signal handler. Its arrival matters, not the byte's
// value. The result is stored only to keep the compiler from warning.
void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[1], &b, 1);
}

// "1=channel,3=stereo" -> modules by slot.
bool parseSlots(const QString &text, QMap<int, ModuleConfig> &out, QString &error)
{
    // Entries are added as they are read, so after a false return the map may hold the ones before
    // the bad entry.
    out.clear();
    // No text and "none" both mean hosts without modules, which is not an error.
    if (text.trimmed().isEmpty() || text == QLatin1String("none"))
        return true;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = part.split(QLatin1Char('='));
        bool ok = false;
        const int slot = kv.value(0).toInt(&ok);
        // An entry without "=" falls back to the channel preset: "4" gives the same as
        // "4=channel". An unknown preset name comes back empty and is refused below.
        const auto preset = modulePreset(kv.value(1, QStringLiteral("channel")).trimmed());
        if (!ok || !preset) {
            error = QStringLiteral("bad slot entry \"%1\" (use slot=channel|stereo|dual|boards)").arg(part);
            return false;
        }
        // A slot named twice keeps the last entry, since insert replaces the earlier one.
        out.insert(slot, *preset);
    }
    return true;
}

// Matches the whole word, case included. An empty result makes parseArguments() report the mode as
// unknown.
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

// What the command line asks for.
struct SimOptions {
    // Keyed by slot number. The same map is copied into the configuration of each host.
    QMap<int, ModuleConfig> modules;  // per host, with echo and metering set
    int count = 1;
    QHostAddress address;
    quint16 port = 0;
    int slotCount = 6;
    int inputs = 8;
    int outputs = 8;
    int staticIpPort = -1;
    bool routing = false;
    // Empty when --record was not given; main() then hands no recorder to the hosts.
    std::optional<QString> recordFile;
    bool dnssd = false;
    int hostResponseDelayMs = 0;
};

// Returns the exit code, so that main() can print the reason and leave in one statement.
int fail(const QString &msg)
{
    std::fprintf(stderr, "morvi-sim: %s\n", qPrintable(msg));
    return 1;
}

// A PNG of random pixels, which does not compress: about `bytes` long.
QByteArray noisePng(qint64 bytes)
{
    // Each pixel takes three bytes, so the side is the root of a third of the size: 30000 bytes
    // give 100 by 100 pixels. A size of 0 still gives one pixel, as an image without pixels could
    // not be saved.
    const int side = std::max(1, int(std::sqrt(double(bytes) / 3.0)));
    QImage image(side, side, QImage::Format_RGB888);
    // The fixed seed makes every run serve the same picture for the same size.
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        uchar *line = image.scanLine(y);
        // Only the pixel bytes are filled. QImage pads each line to a multiple of four bytes,
        // which is why every row is fetched through scanLine().
        for (int x = 0; x < 3 * side; ++x)
            line[x] = uchar(random.bounded(256));
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Reads and checks the command line (--help ends the process here).
std::optional<SimOptions> parseArguments(const QCoreApplication &app, QString &error)
{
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
    const QCommandLineOption bigFaceplateOpt(QStringLiteral("big-faceplate"),
                                             QStringLiteral("Modules serve a noise picture of about BYTES as facePlate.png."),
                                             QStringLiteral("bytes"));
    p.addOption(bigFaceplateOpt);
    const QCommandLineOption routingOpt(QStringLiteral("routing"),
                                        QStringLiteral("Start routed: each module in a path of its own, input k to output k."));
    p.addOption(routingOpt);
    const QCommandLineOption perObjectOpt(QStringLiteral("meter-pdu-per-object"),
                                          QStringLiteral("Send each meter value of a tick in a PDU of its own."));
    p.addOption(perObjectOpt);
    const QCommandLineOption trickleOpt(QStringLiteral("trickle"),
                                        QStringLiteral("The module in SLOT sends each of its files one byte every MS ms."),
                                        QStringLiteral("slot=ms"));
    p.addOption(trickleOpt);
    const QCommandLineOption hostDelayOpt(QStringLiteral("host-delay-ms"),
                                          QStringLiteral("Every host answer (not a module's) waits this long: a push takes a while."),
                                          QStringLiteral("ms"), QStringLiteral("0"));
    p.addOption(hostDelayOpt);
    // Also ends the process, with a message, on an unknown option or a missing value, so the code
    // below sees only options declared above. They must all be added before this call.
    p.process(app);

    SimOptions o;
    if (!parseSlots(p.value(slotsOpt), o.modules, error))
        return std::nullopt;
    const auto echo = parseEcho(p.value(echoOpt));
    if (!echo) {
        error = QStringLiteral("unknown echo mode ") + p.value(echoOpt);
        return std::nullopt;
    }
    // Text that is not a number reads as 0, which switches metering off just as an explicit 0
    // does.
    const int meteringMs = p.value(meteringOpt).toInt();
    QByteArray bigFaceplate;
    if (p.isSet(bigFaceplateOpt))
        bigFaceplate = noisePng(p.value(bigFaceplateOpt).toLongLong());
    // Echo, metering and the big picture apply to every module alike, so they are set on the
    // parsed presets once, before the map is copied to the hosts.
    for (auto &m : o.modules) {
        // makeModuleFiles() lets an entry in files replace the bytes it generated under the same
        // name.
        if (!bigFaceplate.isEmpty())
            m.files.insert(QStringLiteral("facePlate.png"), bigFaceplate);
        m.echo = *echo;
        m.metering = meteringMs > 0;
        m.meteringIntervalMs = meteringMs;
        m.meterFrameAsOnePdu = !p.isSet(perObjectOpt);
    }
    // The option may be given several times, one slot each: "3=50" makes the module in slot 3 send
    // a byte every 50 ms.
    for (const QString &entry : p.values(trickleOpt)) {
        const QStringList kv = entry.split(QLatin1Char('='));
        bool slotOk = false, msOk = false;
        const int slot = kv.value(0).toInt(&slotOk);
        const int ms = kv.value(1).toInt(&msOk);
        // The slot must be occupied, because the [] below would otherwise insert a default module
        // for it. This is also why --slots is parsed first.
        if (kv.size() != 2 || !slotOk || !msOk || ms <= 0 || !o.modules.contains(slot)) {
            error = QStringLiteral("bad --trickle \"%1\" (use slot=ms for an occupied slot)").arg(entry);
            return std::nullopt;
        }
        // The delay is kept per file name, so each of the four files that makeModuleFiles() fills
        // gets its own entry.
        for (const char *file : {"rive.json", "index.riv", "metering.riv", "facePlate.png"})
            o.modules[slot].fileTrickleMs.insert(QString::fromLatin1(file), ms);
    }
    o.count = p.value(hostsOpt).toInt();
    // 254 * 250 is the 63500 named in the message. Text that is not a number reads as 0 and is
    // refused here too.
    if (o.count < 1 || o.count > 254 * 250) {
        error = QStringLiteral("--hosts must be 1 .. 63500");
        return std::nullopt;
    }
    o.address = QHostAddress(p.value(addressOpt));
    // A farm counts upwards from an IPv4 address, so IPv6 is accepted for a single host only.
    if (o.address.isNull() || (o.count > 1 && o.address.protocol() != QAbstractSocket::IPv4Protocol)) {
        error = QStringLiteral("bad address ") + p.value(addressOpt);
        return std::nullopt;
    }
    o.port = quint16(p.value(portOpt).toUInt());
    o.slotCount = p.value(slotCountOpt).toInt();
    o.inputs = p.value(inputsOpt).toInt();
    o.outputs = p.value(outputsOpt).toInt();
    // The parser supplies its own default, so without the option this becomes 59282 and not the -1
    // of SimOptions.
    o.staticIpPort = p.value(staticIpOpt).toInt();
    o.routing = p.isSet(routingOpt);
    if (p.isSet(recordOpt))
        o.recordFile = p.value(recordOpt);
    o.dnssd = p.isSet(dnssdOpt);
    // A negative delay, or text that is not a number, becomes no delay.
    o.hostResponseDelayMs = std::max(0, p.value(hostDelayOpt).toInt());
    return o;
}

// The i-th host of the farm.
HostConfig hostConfig(const SimOptions &o, int i)
{
    HostConfig cfg;
    cfg.address = farmAddress(i, o.address);
    cfg.port = o.port;
    cfg.slotCount = o.slotCount;
    cfg.inputs = o.inputs;
    cfg.outputs = o.outputs;
    cfg.staticIpPort = o.staticIpPort;
    cfg.modules = o.modules;
    // Comes last because the routing is worked out from cfg itself, so the ports and modules have
    // to be filled in already.
    if (o.routing)
        cfg.crosspoints = oneModulePerPathRouting(cfg);
    return cfg;
}

// SIGTERM and SIGINT end the event loop (through a socket pair, as a signal
// handler may only write). The notifier lives as long as the loop.
std::unique_ptr<QSocketNotifier> quitOnSignals(QCoreApplication &app)
{
    // The pair must exist before the handlers are installed, or an early signal would write to
    // descriptor -1 and be lost.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_signalFd[0], QSocketNotifier::Read);
    // Runs in the event loop and not in the signal handler, so calling Qt is allowed here. A
    // signal that arrives during start-up leaves its byte in the socket and ends the loop once
    // exec() runs.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    return notifier;
}

// Starts every host; with a recorder, each host and module writes what it
// receives to it. Many hosts: nothing is kept in memory, only the file.
bool startHosts(const SimOptions &o, SimRecorder *recorder, std::vector<std::unique_ptr<SimHost>> &hosts, QString &error)
{
    // Stops at the first host that fails. The ones started before it stay in the vector, and its
    // owner destroys them.
    for (int i = 0; i < o.count; ++i) {
        auto host = std::make_unique<SimHost>(hostConfig(o, i));
        // Record keeping, delay and sink are set before start(), so they already apply to the
        // first message.
        host->setKeepRecords(false);
        host->faults().responseDelayMs = o.hostResponseDelayMs;
        if (recorder) {
            // The sink holds a plain pointer, so the recorder has to outlive the hosts; main()
            // declares it before them for that reason.
            auto sink = [recorder](const PduRecord &r) { recorder->write(r); };
            host->setRecordSink(sink);
        }
        if (!host->start()) {
            error = host->errorString();
            return false;
        }
        // Modules have their own switch and sink; setting those of the host is not relied on to
        // cover them.
        for (SimModule *m : host->modules()) {
            m->setKeepRecords(false);
            if (recorder)
                m->setRecordSink([recorder](const PduRecord &r) { recorder->write(r); });
        }
        hosts.push_back(std::move(host));
    }
    return true;
}

bool publishHosts(DnssdPublisher &dnssd, const std::vector<std::unique_ptr<SimHost>> &hosts, QString &error)
{
    // start() puts its reason into the same error text, which main() prints after "DNS-SD: ".
    if (!dnssd.start(&error))
        return false;
    for (const auto &h : hosts)
        dnssd.publish(QStringLiteral("MORVI %1").arg(h->serialNumber()), h->port());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvi-sim"));

    QString error;
    const auto options = parseArguments(app, error);
    if (!options)
        return fail(error);

    // Done before the socket pair and the hosts open any descriptors.
    morvi::prepareDescriptors();
    // The returned notifier must stay in a variable: destroying it would end the watch, and
    // signals would no longer stop the program.
    const auto notifier = quitOnSignals(app);
    if (!notifier)
        return fail(QStringLiteral("socketpair failed"));

    // Declared before hosts so that it is destroyed after them, since their sinks point to it.
    SimRecorder recorder;
    if (options->recordFile && !recorder.open(*options->recordFile))
        return fail(QStringLiteral("cannot write ") + *options->recordFile);

    std::vector<std::unique_ptr<SimHost>> hosts;
    if (!startHosts(*options, options->recordFile ? &recorder : nullptr, hosts, error))
        return fail(error);

    // Without --dnssd it is never started, and its destructor then finds nothing to free.
    // Publishing waits until all hosts have started, so no name is announced for a host that
    // failed.
    DnssdPublisher dnssd;
    if (options->dnssd && !publishHosts(dnssd, hosts, error))
        return fail(QStringLiteral("DNS-SD: ") + error);

    // Switches typed on standard input (see sim_control.h).
    morvi::sim::SimControl control(hosts);

    std::printf("ready\n");
    // Output to a pipe is buffered in blocks, so without the flush a script waiting for "ready"
    // would not see it while the simulator runs.
    std::fflush(stdout);
    const int rc = app.exec();
    // Every host is stopped before the first one is destroyed.
    for (auto &h : hosts)
        h->stopAll();
    hosts.clear();
    return rc;
}

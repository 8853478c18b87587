// Meter notifications from the bytes a module's socket hands over to the
// listeners of its data repository's meter stream, in process: the cost of
// one message on the loop's thread. The messages are the simulator's, one
// notification each, as it sends a metering tick (eight objects per module).
// BM_MeterFloodBehindABusyLoop: the simulator in its own process floods 24
// modules with a PDU per meter value every millisecond while the loop is
// kept busy (a 0 ms timer that works 50 ms, as a loaded machine gives the
// loop little time); then the simulator stops. Counters: heap before the
// flood, at its peak and after it (target: back to before), the most posted
// calls waiting at once, the notifications taken per second, and the share
// of the asked flood that the sockets took in (a flood is not meant to
// arrive whole).
// MORVI_BENCH_FLOOD_MS (5000) and MORVI_BENCH_BUSY_MS (50) change the load.
#include "bench_main.h"
#include "bench_support.h"
#include "libmorvi/domain/cache/module_cache_repository.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"
#include "libmorvi/infrastructure/websocket/web_socket_service.h"
#include "core/aes70/custom/aes70_subscription.h"
#include "sim/ocp1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using namespace morvi::bench;

constexpr int kObjectsPerModule = 8;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The meter objects of a module in `slot`, as the simulator's tick sets them.
std::vector<quint32> meterObjects(int slot)
{
    std::vector<quint32> objects{0xEEEEEEEEu, 0xFFFFFFFFu};
    for (int s = slot; s <= slot + 2; ++s) {
        objects.push_back(0x1000u + quint32(s));
        objects.push_back(0x1100u + quint32(s));
    }
    return objects;
}

QByteArray meterPdu(quint32 object, double value)
{
    morvi::sim::Notification n;
    n.target = object;
    n.emitter = object;
    n.method = {5, 1};
    n.context = QByteArray(1, char(6));  // float32
    n.propertyId = {4, 1};
    n.value = morvi::sim::encodeValue(6, morvi::sim::Value::ofNumber(value));
    return morvi::sim::encodeNotificationPdu({n});
}

struct Module {
    std::unique_ptr<WebSocketService> service;
    std::unique_ptr<ModuleDataRepositoryWebSocket> repo;
    morvi::Subscription meters;
    double last = 0;  // the latest value of one of the module's meter objects
    std::vector<QByteArray> tick[2];
};

// range(0) modules, one tick of all their meters per iteration; an iteration
// ends when every module's listener holds the tick's latest value.
void BM_MeterMessagesToListeners(benchmark::State &state)
{
    const int modules = int(state.range(0));
    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
        state.SkipWithError("no server");
        return;
    }
    server.setMaxPendingConnections(modules);
    std::vector<std::unique_ptr<QWebSocket>> peers;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        while (auto *s = server.nextPendingConnection())
            peers.emplace_back(s);
    });
    libmorvi::ModuleCacheRepository cache;
    std::vector<Module> all(modules);
    const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort());
    int ready = 0;
    for (int m = 0; m < modules; ++m) {
        auto &mod = all[m];
        const int slot = 1 + m % 6;
        mod.service = std::make_unique<WebSocketService>(url, 3, 30);
        morvi::spawn([](WebSocketService *s, int *r) -> QCoro::Task<> {
            co_await s->initialize();
            ++*r;
        }(mod.service.get(), &ready),
                     "bench connect");
        mod.repo = std::make_unique<ModuleDataRepositoryWebSocket>(
            QStringLiteral("127.0.0.1"), server.serverPort(), slot, cache, *mod.service, [](int, double) {}, [](int) { return 0; });
        // The last of the tick's objects that needs no board to be a meter.
        const int lastObject = int(0x1100u + quint32(slot) + 1);
        mod.meters = mod.repo->meteringStream().listen([&mod, lastObject](const MeteringValues &values) {
            if (auto it = values.constFind(lastObject); it != values.cend())
                mod.last = it.value();
        });
        for (int parity = 0; parity < 2; ++parity)
            for (quint32 o : meterObjects(slot))
                mod.tick[parity].push_back(meterPdu(o, -20.0 - parity));
    }
    if (!spinUntil([&] { return ready == modules && int(peers.size()) == modules; }, 60000)) {
        state.SkipWithError("not connected");
        return;
    }
    for (auto &mod : all)
        mod.repo->listen();
    qint64 messages = 0;
    double cpu = 0;
    int parity = 0;
    for (auto _ : state) {
        const double want = -20.0 - parity;
        const double cpuStart = threadCpuSeconds();
        for (auto &mod : all) {
            DeviceWebSocket *socket = mod.service->webSocketChannel();
            for (const QByteArray &pdu : mod.tick[parity])
                Q_EMIT socket->binaryMessageReceived(pdu);
        }
        bool done = false;
        for (int turns = 0; turns < 100000 && !done; ++turns) {
            // Posted work only: a poll over every socket per turn would
            // hide the cost of the messages.
            QCoreApplication::sendPostedEvents();
            done = true;
            for (const auto &mod : all)
                done = done && mod.last == want;
        }
        cpu += threadCpuSeconds() - cpuStart;
        if (!done) {
            state.SkipWithError("meter values did not arrive");
            break;
        }
        messages += qint64(modules) * kObjectsPerModule;
        parity ^= 1;
    }
    state.counters["ns_per_message"] = messages > 0 ? cpu * 1e9 / double(messages) : 0;
    state.counters["messages"] = double(messages);
    all.clear();
}
BENCHMARK(BM_MeterMessagesToListeners)->Arg(100)->Arg(600)->Unit(benchmark::kMicrosecond);

// A port of this run's own on 127.0.0.x, below the ephemeral range.
const quint16 kFloodPort = quint16(20000 + (::getpid() % 500) * 20 + 10);

QCoro::Task<> connectAndSubscribe(Module *mod, int slot, int *ready)
{
    co_await mod->service->initialize();
    mod->repo->listen();
    for (quint32 o : meterObjects(slot))
        co_await AES70Subscription::instance().add(OcaBlob::float32(), OcaMethodId(5, 1), o, mod->repo->sendFunction());
    ++*ready;
}

void BM_MeterFloodBehindABusyLoop(benchmark::State &state)
{
    constexpr int kHosts = 4;
    const int floodMs = envInt("MORVI_BENCH_FLOOD_MS", 5000);
    const int busyMs = envInt("MORVI_BENCH_BUSY_MS", 50);
    for (auto _ : state) {
        SimProcess sim({QStringLiteral("--hosts"), QString::number(kHosts), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("--port"), QString::number(kFloodPort), QStringLiteral("--slots"),
                        QStringLiteral("1=channel,2=channel,3=channel,4=channel,5=channel,6=channel"), QStringLiteral("--static-ip-port"),
                        QStringLiteral("-1"), QStringLiteral("--metering-ms"), QStringLiteral("1"),
                        QStringLiteral("--meter-pdu-per-object")});
        if (!sim.start()) {
            state.SkipWithError(sim.errorString().toStdString().c_str());
            break;
        }
        libmorvi::ModuleCacheRepository cache;
        std::vector<Module> all(kHosts * 6);
        long told = 0;
        trimHeap();
        const double heapBefore = readProcessMemory().heapMiB;
        int ready = 0;
        for (int i = 0; i < int(all.size()); ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(1 + i / 6);
            const int slot = 1 + i % 6;
            const int port = kFloodPort + slot;
            auto &mod = all[i];
            mod.service = std::make_unique<WebSocketService>(QStringLiteral("ws://%1:%2/v0").arg(address).arg(port), 3, 30);
            mod.repo = std::make_unique<ModuleDataRepositoryWebSocket>(
                address, port, slot, cache, *mod.service, [&told](int, double) { ++told; }, [](int) { return 0; });
            mod.meters = mod.repo->meteringStream().listen([&mod](const MeteringValues &values) { mod.last = values.isEmpty() ? mod.last : values.cbegin().value(); });
            morvi::spawn(connectAndSubscribe(&mod, slot, &ready), "bench connect");
        }
        if (!spinUntil([&] { return ready == int(all.size()); }, 60000)) {
            state.SkipWithError("not connected");
            break;
        }
        // The loop busy with other work while the flood comes in.
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, [busyMs] {
            QElapsedTimer work;
            work.start();
            while (work.elapsed() < busyMs) {
            }
        });
        busy.start(0);
        double heapPeak = 0;
        int queuedPeak = 0;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] {
            heapPeak = std::max(heapPeak, readProcessMemory().heapMiB);
            queuedPeak = std::max(queuedPeak, morvi::pendingPosts());
        });
        sample.start(20);
        const long toldBefore = told;
        const auto traffic0 = DeviceWebSocket::traffic();
        spinFor(floodMs);
        const long flood = told - toldBefore;
        // Asked: a PDU per meter object (eight a module) every millisecond.
        // A flood need not arrive whole: what matters is that what does
        // queues nothing per message.
        state.counters["flood_traffic_arrived"] = arrivedShare(
            double(DeviceWebSocket::traffic().messages - traffic0.messages) * 1000.0 / floodMs, kHosts * 6 * 8 * 1000.0, "flood");
        // The flood ends; what it left behind runs.
        sim.stop();
        busy.stop();
        sample.stop();
        spinUntil([] { return morvi::pendingPosts() == 0; }, 120000);
        for (auto &mod : all)
            morvi::spawn(mod.service->close(), "bench close");
        spinFor(200);
        all.clear();
        spinFor(100);
        trimHeap();
        const double heapAfter = readProcessMemory().heapMiB;
        state.counters["heap_before_MiB"] = heapBefore;
        state.counters["heap_peak_MiB"] = heapPeak;
        state.counters["heap_after_MiB"] = heapAfter;
        state.counters["queued_peak"] = queuedPeak;
        state.counters["notifications_per_s"] = double(flood) * 1000.0 / floodMs;
    }
}
BENCHMARK(BM_MeterFloodBehindABusyLoop)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    morvi::bench::loadNetworkBackends();
    return morvi::bench::runAll(&argc, argv);
}

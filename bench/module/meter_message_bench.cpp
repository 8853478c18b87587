// Meter notifications from the bytes a module's socket hands over to the
// listeners of its data repository's meter stream, in process: the cost of
// one message on the loop's thread. The messages are the simulator's, one
// notification each, as it sends a metering tick (eight objects per module).
#include "bench_main.h"
#include "bench_support.h"
#include "libmorvi/domain/cache/module_cache_repository.h"
#include "libmorvi/infrastructure/data/module_data_repository.h"
#include "libmorvi/infrastructure/websocket/web_socket_service.h"
#include "sim/ocp1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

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
            QWebSocket *socket = mod.service->webSocketChannel();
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

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    morvi::bench::loadNetworkBackends();
    return morvi::bench::runAll(&argc, argv);
}

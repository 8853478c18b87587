#pragma once

// The end of a load run against the simulator in its own process, shared by
// the benchmarks that run a device manager: header only, as the support
// library itself does not link the app.
#include "async/detached.h"
#include "bench_support.h"
#include "core/platform/platform_services.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "libmorvi/infrastructure/websocket/device_web_socket.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>

namespace morvi::bench {

// Every host of the manager closed and given settleMs to go.
template<typename Manager>
void closeHostsAndSettle(Manager &manager, qint64 settleMs = 1000)
{
    for (const auto &h : QList(manager.hosts()))
        morvi::spawn(h->close(), "close");
    spinFor(settleMs);
}

// The counters `<phase>_traffic_arrived`, `<phase>_asked_per_s` and
// `<phase>_read_per_s` (see arrivedShare).
inline void reportArrival(benchmark::State &state, const std::string &phase, double readPerSecond, double askedPerSecond)
{
    state.counters[phase + "_traffic_arrived"] = arrivedShare(readPerSecond, askedPerSecond, phase.c_str());
    state.counters[phase + "_asked_per_s"] = askedPerSecond;
    state.counters[phase + "_read_per_s"] = readPerSecond;
}

// Runs `spin(ms)` over a hold of holdMs that starts once every host is
// connected, and returns the messages a second read over the part of it in
// which every keep-alive runs; none if the hold is too short for that. A
// connection's first keep-alive goes out one to two periods after it
// connected, and the device's own start with the first it receives, so over
// those two periods less arrives than is asked without any load falling
// short. The window counted is whole periods long, so that each keep-alive
// comes in it as often as asked. With metering the meter values are the load
// and they arrive from the start: the whole hold counts.
template<typename Spin>
std::optional<double> holdReadRate(qint64 holdMs, bool metering, Spin spin)
{
    const auto &s = ConnectionSettings::current();
    const qint64 period = std::max<qint64>(1, std::max(s.hostKeepAlivePeriod, s.moduleKeepAlivePeriod).count());
    const qint64 settleMs = metering ? 0 : 2 * period;
    const qint64 windowMs = metering ? holdMs : (holdMs - settleMs) / period * period;
    if (windowMs <= 0) {
        spin(holdMs);
        return std::nullopt;
    }
    spin(settleMs);
    const auto start = DeviceWebSocket::traffic();
    QElapsedTimer clock;
    clock.start();
    spin(windowMs);
    const double seconds = std::max(1e-9, double(clock.nsecsElapsed()) / 1e9);
    const double rate = double(DeviceWebSocket::traffic().messages - start.messages) / seconds;
    spin(holdMs - settleMs - windowMs);
    return rate;
}

// Once the manager is gone: the run's peak memory, the platform services
// cleared and the simulator stopped.
template<typename Sim>
void finishSimRun(benchmark::State &state, Sim &sim)
{
    state.counters["peak_rss_MiB"] = readProcessMemory().peakRssMiB;
    PlatformServices::instance().clear();
    sim.stop();
}

}  // namespace morvi::bench

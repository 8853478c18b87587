#pragma once

// The end of a load run against the simulator in its own process, shared by
// the benchmarks that run a device manager: header only, as the support
// library itself does not link the app.
#include "async/detached.h"
#include "bench_support.h"
#include "core/platform/platform_services.h"

#include <benchmark/benchmark.h>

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

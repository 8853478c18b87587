#pragma once

// The end of a load run against the simulator in its own process, shared by
// the benchmarks that run a device manager: header only, as the support
// library itself does not link the app.
#include "async/detached.h"
#include "bench_support.h"
#include "core/platform/platform_services.h"

#include <benchmark/benchmark.h>

namespace morvi::bench {

// Every host of the manager closed and given settleMs to go.
template<typename Manager>
void closeHostsAndSettle(Manager &manager, qint64 settleMs = 1000)
{
    for (const auto &h : QList(manager.hosts()))
        morvi::spawn(h->close(), "close");
    spinFor(settleMs);
}

// Once the manager is gone: the run's peak memory, the platform services
// cleared and the simulator stopped.
inline void finishSimRun(benchmark::State &state, SimProcess &sim)
{
    state.counters["peak_rss_MiB"] = readProcessMemory().peakRssMiB;
    PlatformServices::instance().clear();
    sim.stop();
}

}  // namespace morvi::bench

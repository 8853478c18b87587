#pragma once

#include "feature/module/application/module_repository_online.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"
#include "support/scoped_override.h"

#include <chrono>

namespace testing_support {

// Connection timings for a simulated host on loopback: one attempt, quick
// retries and closes. `quickRequests` also shortens request and download
// time-outs and the module's init retry. For tests that build the whole app:
// the device managers and repositories made inside the scope start from
// these. Tests that make their own connections, hosts or device manager
// pass the timings as a value instead. Everything is put back when the
// scope ends, also when a test stops half-way.
class SimTimings {
public:
    explicit SimTimings(bool quickRequests = false)
    {
        using namespace std::chrono_literals;
        m_connection->attempts = 1;
        // One attempt only: the handshake gets room for a loaded machine,
        // where the simulator shares this thread with the app under test.
        m_connection->readyTimeout = 10000ms;
        m_connection->retryPause = 10ms;
        m_connection->closeTimeout = 500ms;
        // A test ends a module's connection right after the start on purpose:
        // that is no module failing its slot here.
        m_connection->moduleSettleTime = 0ms;
        if (quickRequests) {
            m_connection->requestTimeout = 3000ms;
            m_connection->httpTimeout = 3000ms;
            *m_initRetryPause = 50ms;
        }
    }

private:
    ScopedOverride<ConnectionSettings> m_connection{ConnectionSettings::current()};
    ScopedOverride<std::chrono::milliseconds> m_initRetryPause{ModuleRepositoryOnline::initRetryPause()};
};

}  // namespace testing_support

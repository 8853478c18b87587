#pragma once

#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <QString>

#include <chrono>

#include <unistd.h>

namespace data_test {

using namespace std::chrono_literals;

// A loopback address of this test program's own: the second byte from the
// pid keeps parallel test programs (and their fixed static-IP port) apart.
inline QString address(int n)
{
    return QStringLiteral("127.%1.%2.1").arg(100 + ::getpid() % 100).arg(n + 1);
}

// A port ending in 0, away from other test programs.
inline quint16 port(int n)
{
    return quint16(31000 + (::getpid() % 1400) * 20 + (n % 2) * 10);
}

// Connection timings cut short, handed to the connections a test makes.
inline ConnectionSettings shortTimings()
{
    ConnectionSettings s;
    s.readyTimeout = 500ms;
    s.closeTimeout = 300ms;
    s.requestTimeout = 400ms;
    s.httpTimeout = 400ms;
    return s;
}

}  // namespace data_test

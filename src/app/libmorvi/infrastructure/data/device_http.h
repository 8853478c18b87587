#pragma once

#include "core/aes70/custom/transport_failure.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <stdexcept>

// A failure of a device's HTTP exchange: a transport error, a time-out or a
// status the caller does not accept (a protocol failure).
class DeviceHttpError : public std::runtime_error, public TransportFailure {
public:
    DeviceHttpError(TransportFailureKind kind, const std::string &what) : std::runtime_error(what), TransportFailure(kind) {}
};

struct DeviceHttpResponse {
    int status = 0;
    QByteArray body;
};

// HTTP with devices: a fresh client per request, no proxy, no redirects
// followed (a redirect is just its status), and the given time-out (the
// connection's httpTimeout) for the whole exchange, however steadily its
// bytes come. Any response with a status completes;
// a transport error, a time-out or a body shorter than its Content-Length
// throws DeviceHttpError (also after a status arrived).
namespace DeviceHttp {
// A body over `maxBytes` (announced or received) aborts the transfer and
// throws DeviceHttpError; 0: no bound.
QCoro::Task<DeviceHttpResponse> get(QUrl url, std::chrono::milliseconds timeout = ConnectionSettings{}.httpTimeout,
                                    std::int64_t maxBytes = 0);
QCoro::Task<DeviceHttpResponse> put(QUrl url, QByteArray body, QByteArray contentType,
                                    std::chrono::milliseconds timeout = ConnectionSettings{}.httpTimeout);
}  // namespace DeviceHttp

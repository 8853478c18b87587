#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <stdexcept>

// A failure of a device's HTTP exchange: a transport error, a time-out or a
// status the caller does not accept.
class DeviceHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DeviceHttpResponse {
    int status = 0;
    QByteArray body;
};

// HTTP with devices: a fresh client per request, no proxy, no redirects
// followed (a redirect is just its status), and a transfer time-out of
// ConnectionSettings::httpTimeout. Any response with a status completes;
// a transport error, a time-out or a body shorter than its Content-Length
// throws DeviceHttpError (also after a status arrived).
namespace DeviceHttp {
QCoro::Task<DeviceHttpResponse> get(QUrl url);
QCoro::Task<DeviceHttpResponse> put(QUrl url, QByteArray body, QByteArray contentType);
}  // namespace DeviceHttp

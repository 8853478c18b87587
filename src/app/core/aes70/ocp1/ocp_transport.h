#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <functional>

// The connection's send function: sends one command PDU (`data`) and
// completes with the whole response message whose first response carries
// `handleId`, or fails. Every proxy and facade holds one.
using OcpSend = std::function<QCoro::Task<QByteArray>(QByteArray data, quint32 handleId)>;

// What a device connection implements; sendFunction() is the value handed to
// the proxies and facades. The transport must outlive every call made
// through that value.
class OcpTransport {
public:
    virtual ~OcpTransport() = default;
    virtual QCoro::Task<QByteArray> send(QByteArray data, quint32 handleId) = 0;

    OcpSend sendFunction()
    {
        return [this](QByteArray data, quint32 handleId) { return send(std::move(data), handleId); };
    }
};

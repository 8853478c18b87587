#include "libmorvi/infrastructure/data/device_http.h"

#include "async/completer.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {
struct LaterDelete {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// Plain function: GCC 12 mishandles lambdas inside coroutine frames.
QNetworkReply *start(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &verb, const QByteArray &body,
                     const QByteArray &contentType, morvi::Completer<> finished)
{
    const int timeout = int(ConnectionSettings::current().httpTimeout.count());
    manager.setProxy(QNetworkProxy::NoProxy);
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager.setTransferTimeout(timeout);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeout);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = verb == "PUT" ? manager.put(request, body) : manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished]() mutable { finished.complete(); });
    return reply;
}

// Errors of the connection itself, as opposed to the error codes that come
// with an HTTP status (404 is ContentNotFoundError, 500 InternalServerError).
bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        || error == QNetworkReply::ProtocolFailure;
}

TransportFailureKind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return TransportFailureKind::refused;
    case QNetworkReply::RemoteHostClosedError:
        return TransportFailureKind::closed;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer time-out cancels
        return TransportFailureKind::timeout;
    default:
        return TransportFailureKind::protocol;
    }
}

QCoro::Task<DeviceHttpResponse> exchange(QUrl url, QByteArray verb, QByteArray body, QByteArray contentType)
{
    // The manager (and the reply it owns) goes when the exchange ends.
    std::unique_ptr<QNetworkAccessManager, LaterDelete> manager(new QNetworkAccessManager());
    morvi::Completer<> finished;
    QNetworkReply *reply = start(*manager, url, verb, body, contentType, finished);
    co_await finished;
    // A status arrives with its own error code (404 is ContentNotFoundError):
    // the status counts, not error().
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray bodyBytes = reply->readAll();
    const bool transportFailed = isTransportError(reply->error());
    QString what;
    auto kind = TransportFailureKind::protocol;
    if (status.isValid() && status.toInt() > 0 && !transportFailed) {
        // A transfer cut short after its header is no answer.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid() || bodyBytes.size() >= length.toLongLong())
            co_return DeviceHttpResponse{status.toInt(), bodyBytes};
        what = QStringLiteral("body of %1 bytes where %2 were announced").arg(bodyBytes.size()).arg(length.toLongLong());
    } else {
        what = reply->error() == QNetworkReply::OperationCanceledError
                   ? QStringLiteral("timed out after %1 ms").arg(ConnectionSettings::current().httpTimeout.count())
                   : reply->errorString();
        kind = kindOf(reply->error());
    }
    throw DeviceHttpError(kind, QStringLiteral("HTTP %1 %2 failed: %3")
                              .arg(QString::fromLatin1(verb), url.toString(), what)
                              .toStdString());
}
}  // namespace

namespace DeviceHttp {
QCoro::Task<DeviceHttpResponse> get(QUrl url) { return exchange(std::move(url), "GET", {}, {}); }

QCoro::Task<DeviceHttpResponse> put(QUrl url, QByteArray body, QByteArray contentType)
{
    return exchange(std::move(url), "PUT", std::move(body), std::move(contentType));
}
}  // namespace DeviceHttp

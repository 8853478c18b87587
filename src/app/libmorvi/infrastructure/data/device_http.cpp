#include "libmorvi/infrastructure/data/device_http.h"

#include "async/completer.h"
#include "libmorvi/infrastructure/websocket/connection_settings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
struct LaterDelete {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// Plain function: GCC 12 mishandles lambdas inside coroutine frames.
QNetworkReply *start(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &verb, const QByteArray &body,
                     const QByteArray &contentType, std::chrono::milliseconds transferTimeout, morvi::Completer<> finished)
{
    const int timeout = int(transferTimeout.count());
    manager.setProxy(QNetworkProxy::NoProxy);
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager.setTransferTimeout(timeout);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeout);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // No idle connection to each module is kept open behind the download.
    request.setRawHeader("Connection", "close");
    QNetworkReply *reply = verb == "PUT" ? manager.put(request, body) : manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished]() mutable { finished.complete(); });
    // Qt's transfer time-out starts again with every byte that comes: a body
    // that trickles would hold its caller for as long as it trickles. The
    // time-out is the whole exchange's (aborting reads as a time-out).
    if (timeout > 0) {
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
        QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
        deadline->start(timeout);
    }
    return reply;
}

// The body as it arrives, a chunk per turn, so that no turn copies a whole
// large body; past `maxBytes` (also when announced so) the transfer is
// aborted at once.
constexpr qint64 kReadChunk = 256 * 1024;

struct BodyReader {
    QByteArray bytes;
    bool tooLarge = false;
};

void readBody(QNetworkReply *reply, std::int64_t maxBytes, const std::shared_ptr<BodyReader> &body)
{
    // The network side waits while this much is unread: a turn takes at
    // most one such chunk instead of all that arrived since the last one.
    reply->setReadBufferSize(kReadChunk);
    const auto over = [reply, maxBytes, body](qint64 size) {
        if (maxBytes <= 0 || size <= maxBytes)
            return false;
        body->tooLarge = true;
        body->bytes.clear();
        reply->abort();
        return true;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, body, over] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Room for the announced body only where a bound keeps it sane.
        if (maxBytes > 0 && length.isValid() && length.toLongLong() > 0 && !over(length.toLongLong()) && body->bytes.isEmpty())
            body->bytes.reserve(qsizetype(length.toLongLong()));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, over] {
        if (body->tooLarge || over(body->bytes.size() + reply->bytesAvailable()))
            return;
        body->bytes += reply->readAll();
    });
}

// Errors of the connection itself, as opposed to the error codes that come
// with an HTTP status (404 is ContentNotFoundError, 500 InternalServerError).
bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownProxyError) ||
        error == QNetworkReply::ProtocolFailure;
}

TransportFailureKind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError: return TransportFailureKind::unresolved;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return TransportFailureKind::refused;
    case QNetworkReply::RemoteHostClosedError: return TransportFailureKind::closed;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer time-out cancels
        return TransportFailureKind::timeout;
    default: return TransportFailureKind::protocol;
    }
}

// One manager for the application's thread: a new manager per request cost
// tens of milliseconds of set-up on the event loop for each file of each
// module. Other threads (none today) get one per exchange.
QNetworkAccessManager *sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!manager)
        manager = new QNetworkAccessManager(app);
    return manager;
}

QCoro::Task<DeviceHttpResponse> exchange(QUrl url, QByteArray verb, QByteArray body, QByteArray contentType,
                                         std::chrono::milliseconds timeout, std::int64_t maxBytes = 0)
{
    std::unique_ptr<QNetworkAccessManager, LaterDelete> own;
    QNetworkAccessManager *manager = sharedManager();
    if (!manager) {
        own.reset(new QNetworkAccessManager());
        manager = own.get();
    }
    morvi::Completer<> finished;
    // The reply goes when the exchange ends (deleting a running one aborts it).
    std::unique_ptr<QNetworkReply, LaterDelete> owned(start(*manager, url, verb, body, contentType, timeout, finished));
    QNetworkReply *reply = owned.get();
    auto received = std::make_shared<BodyReader>();
    readBody(reply, maxBytes, received);
    co_await finished;
    if (received->tooLarge)
        throw DeviceHttpError(TransportFailureKind::protocol, QStringLiteral("HTTP %1 %2 failed: the body is larger than %3 bytes")
                                                                  .arg(QString::fromLatin1(verb), url.toString())
                                                                  .arg(maxBytes)
                                                                  .toStdString());
    // A status arrives with its own error code (404 is ContentNotFoundError):
    // the status counts, not error().
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    QByteArray bodyBytes = std::move(received->bytes);
    bodyBytes += reply->readAll();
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
        what = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("timed out after %1 ms").arg(timeout.count())
                                                                       : reply->errorString();
        kind = kindOf(reply->error());
    }
    throw DeviceHttpError(kind, QStringLiteral("HTTP %1 %2 failed: %3").arg(QString::fromLatin1(verb), url.toString(), what).toStdString());
}
}  // namespace

namespace DeviceHttp {
QCoro::Task<DeviceHttpResponse> get(QUrl url, std::chrono::milliseconds timeout, std::int64_t maxBytes)
{
    return exchange(std::move(url), "GET", {}, {}, timeout, maxBytes);
}

QCoro::Task<DeviceHttpResponse> put(QUrl url, QByteArray body, QByteArray contentType, std::chrono::milliseconds timeout)
{
    return exchange(std::move(url), "PUT", std::move(body), std::move(contentType), timeout);
}
}  // namespace DeviceHttp

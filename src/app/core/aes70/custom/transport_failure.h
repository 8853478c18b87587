#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

// How a connection or a request failed, so that callers decide by kind and
// not by the words of a message.
enum class TransportFailureKind {
    refused,  // nobody listens, or the peer turned the connection down
    unresolved,  // the host name has no address
    closed,  // the connection ended (or was closed here) before the answer
    timeout,  // no answer within the time allowed
    protocol,  // an answer that is not what the protocol expects (a bad URL, a failed handshake)
};

inline QString toString(TransportFailureKind kind)
{
    switch (kind) {
    case TransportFailureKind::refused: return QStringLiteral("refused");
    case TransportFailureKind::unresolved: return QStringLiteral("unresolved");
    case TransportFailureKind::closed: return QStringLiteral("closed");
    case TransportFailureKind::timeout: return QStringLiteral("timeout");
    case TransportFailureKind::protocol: return QStringLiteral("protocol");
    }
    return {};
}

// The second base of every error that knows how the transport failed, so
// that one handler reads the kind of any of them.
class TransportFailure {
public:
    explicit TransportFailure(TransportFailureKind kind) : kind(kind) {}
    TransportFailureKind kind;
};

// The cause inside a transport OcpException that a connection raises itself.
// Its text reads like the other causes ("Exception: " and the message).
class TransportError : public std::runtime_error, public TransportFailure {
public:
    TransportError(TransportFailureKind kind, const QString &message)
        : std::runtime_error(("Exception: " + message).toStdString()), TransportFailure(kind)
    {
    }
};

// A host that did not answer in time. The device manager keeps such a host
// off its reconnection list.
class TimeoutException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind of a connection or request failure (also the cause inside a
// transport OcpException), or none for any other error.
std::optional<TransportFailureKind> transportFailureKind(const std::exception_ptr &error);

#pragma once

#include <QString>

#include <stdexcept>

// How a connection or a request failed, so that callers decide by kind and
// not by the words of a message.
enum class TransportFailureKind {
    refused,   // nobody listens, or the peer turned the connection down
    closed,    // the connection ended (or was closed here) before the answer
    timeout,   // no answer within the time allowed
    protocol,  // an answer that is not what the protocol expects (a bad URL, a failed handshake)
};

inline QString toString(TransportFailureKind kind)
{
    switch (kind) {
    case TransportFailureKind::refused: return QStringLiteral("refused");
    case TransportFailureKind::closed: return QStringLiteral("closed");
    case TransportFailureKind::timeout: return QStringLiteral("timeout");
    case TransportFailureKind::protocol: return QStringLiteral("protocol");
    }
    return {};
}

// The cause inside a transport OcpException that a connection raises itself.
// Its text reads like the other causes ("Exception: " and the message).
class TransportError : public std::runtime_error {
public:
    TransportError(TransportFailureKind kind, const QString &message)
        : std::runtime_error(("Exception: " + message).toStdString()), kind(kind)
    {
    }
    TransportFailureKind kind;
};

// A host that did not answer in time. The device manager keeps such a host
// off its reconnection list.
class TimeoutException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

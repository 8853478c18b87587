#pragma once

#include "core/aes70/ocp1/ocp_transport.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

// A command as the device sees it, decoded independently of the codec.
struct SeenCommand {
    quint32 handle = 0;
    quint32 target = 0;
    int defLevel = 0;
    int methodIndex = 0;
    int parameterCount = 0;
    QByteArray parameters;  // the bytes after the count
};
QList<SeenCommand> decodeCommandPdu(const QByteArray &pdu);

// A device behind the send function: answers every command of a PDU in one
// response PDU, by target object; records what it was sent.
class FakeDevice : public OcpTransport {
public:
    struct Answer {
        int status = 0;
        int parameterCount = 0;
        QByteArray parameters;
    };

    QHash<quint32, Answer> answers;  // by target; absent: ok with no parameters
    // When set, answers each command instead of the table (e.g. by handle).
    std::function<Answer(const SeenCommand &)> answerOf;
    bool suspend = false;  // answer from the event loop, not at once
    std::optional<QString> failWith;  // the send itself fails
    std::optional<QByteArray> rawReply;  // reply with these bytes instead

    struct Sent {
        QByteArray data;
        quint32 handleId;
        int answeredBefore;  // answers already given when this was sent
    };
    int answered = 0;
    QList<Sent> sent;
    QList<SeenCommand> lastCommands() const { return sent.isEmpty() ? QList<SeenCommand>{} : decodeCommandPdu(sent.last().data); }

    QCoro::Task<QByteArray> send(QByteArray data, quint32 handleId) override;
};

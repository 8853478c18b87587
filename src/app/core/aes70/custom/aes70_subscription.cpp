/*
 * Subscribes to property changes at the device's subscription manager and reports the outcome as
 * true or false. A single subscription is one awaited command, with an optional callback for
 * callers that do not wait. A batch is cut into messages of several commands, which are sent
 * before the first answer is awaited; responses are then matched to commands by handle. A refused
 * subscription or a failed answer becomes false and a log line, while lists of unfitting lengths
 * make addBatch throw.
 */
#include "core/aes70/custom/aes70_subscription.h"

#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/control_classes/oca_subscription_manager.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/aes70/helper/handle_counter.h"
#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_command.h"
#include "core/aes70/ocp1/ocp1_response.h"
#include "core/log/log.h"

#include "async/capture.h"

#include <QHash>

#include <algorithm>
#include <span>
#include <vector>

// Definition level 1, event index 1: the property-changed event of the root class, which other
// classes inherit.
const OcaEventId AES70Subscription::_propertyChangedEventId{1, 1};

AES70Subscription &AES70Subscription::instance()
{
    static AES70Subscription _instance;
    return _instance;
}

QCoro::Task<bool> AES70Subscription::subscribe(OcaBlob context, OcaMethodId methodId, quint32 objectNumber, OcpSend send)
{
    const OcaSubscriptionManager manager(OcaONo(AES70Get::subscriptionManager), std::move(send));
    const OcaEvent event(OcaONo(objectNumber), _propertyChangedEventId);
    // The watched object's number is used for the subscriber as well; only the method id comes
    // from the caller.
    const OcaMethod subscriber(OcaONo(objectNumber), methodId);
    // The failure is kept as a value, so a refusal ends in a log line and false rather than an
    // exception for the caller.
    const auto added = co_await morvi::capture(manager.addSubscription(OcaBlob::empty(), event, subscriber, context));
    if (added)
        co_return true;
    Log::e(QStringLiteral("Error in addNoWait AES70Subscription: ") + exceptionText(added.error()));
    co_return false;
}

namespace {
// Owns the subscription task until it has finished, then hands its result to the callback. The
// callback's exceptions are caught here because addNoWait drops this task, leaving nobody to
// receive them.
QCoro::Task<void> deliver(QCoro::Task<bool> subscription, std::function<void(bool)> callback)
{
    const bool accepted = co_await subscription;
    // Checked only after the await, so the subscription is completed even without a callback.
    if (!callback)
        co_return;
    try {
        callback(accepted);
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("Error in addNoWait AES70Subscription callback: ") + exceptionText(e));
    } catch (...) {
        Log::e(QStringLiteral("Error in addNoWait AES70Subscription callback"));
    }
}
}  // namespace

void AES70Subscription::addNoWait(OcaBlob context, OcaMethodId methodId, quint32 objectNumber, std::function<void(bool)> callback,
                                  OcpSend send) const
{
    // Dropping the task detaches it: the coroutine runs on and frees itself.
    auto detached = deliver(subscribe(std::move(context), methodId, objectNumber, std::move(send)), std::move(callback));
    Q_UNUSED(detached);
}

QCoro::Task<bool> AES70Subscription::add(OcaBlob context, OcaMethodId methodId, quint32 objectNumber, OcpSend send) const
{
    // Not a coroutine itself: it hands on subscribe's task, whose frame owns the arguments.
    return subscribe(std::move(context), methodId, objectNumber, std::move(send));
}

// One command PDU of subscriptions, and the handle of each in order. Not in
// the anonymous namespace: addBatch's coroutine frame holds one.
struct SubscriptionPdu {
    QByteArray data;
    // Parallel to objects: entry i of both belongs to command i of the data.
    QList<quint32> handles;
    QList<quint32> objects;
};

namespace {

// Encoded before any co_await (see Commander): 3.1 on the subscription
// manager, with the same parameters a single subscription sends.
SubscriptionPdu encodeSubscriptions(const QList<OcaBlob> &contexts, const QList<OcaMethodId> &methodIds,
                                    const QList<quint32> &objectNumbers, qsizetype from, qsizetype count)
{
    SubscriptionPdu pdu;
    QList<Ocp1Command> commands;
    commands.reserve(count);
    pdu.handles.reserve(count);
    pdu.objects.reserve(count);
    const int deliveryMode = 1;
    for (qsizetype i = from; i < from + count; ++i) {
        const OcaEvent event(OcaONo(objectNumbers[i]), AES70Subscription::_propertyChangedEventId);
        const OcaMethod subscriber(OcaONo(objectNumbers[i]), methodIds[i]);
        // A handle of its own for each command is what lets acceptedOf find the matching response.
        const quint32 handle = HandleCounter::next();
        // The 5 matches the number of parameters in the list, so the two must change together. The
        // order is fixed by the method: event, subscriber, context, delivery mode, destination.
        commands.append(Ocp1Command(3, handle, 1, 5, QList<Ocp1Parameter>{event, subscriber, contexts[i], deliveryMode, OcaBlob::empty()},
                                    AES70Get::subscriptionManager));
        pdu.handles.append(handle);
        pdu.objects.append(objectNumbers[i]);
    }
    BinaryStream stream;
    Ocp1CommandPdu::write(stream, std::span(commands.constData(), commands.size()));
    pdu.data = stream.written();
    return pdu;
}

void logSubscriptionError(const QString &error)
{
    Log::e(QStringLiteral("Error in addNoWait AES70Subscription: ") + error);
}

// Which subscriptions of the PDU the device took; a refused one is logged
// with its status.
QList<bool> acceptedOf(const SubscriptionPdu &sent, QByteArray reply)
{
    BinaryStream stream(std::move(reply));
    const Ocp1ResponsePDU<OcaNothing> pdu(nullptr, stream);
    // Looked up by handle, so responses may come in another order than the commands. For handles
    // 41, 42 and 43 with ok answers to 43 and 41 only, the result is true, false, true.
    QHash<quint32, OcaStatus> status;
    status.reserve(pdu.responses.size());
    for (const auto &r : pdu.responses)
        status.insert(r.handle, r.status);
    QList<bool> accepted(sent.handles.size(), false);
    for (qsizetype i = 0; i < sent.handles.size(); ++i) {
        const auto it = status.constFind(sent.handles[i]);
        // A command left unanswered counts as refused and does not hold up the others in the
        // message.
        if (it == status.cend()) {
            logSubscriptionError(QStringLiteral("no response for the subscription of object %1").arg(sent.objects[i]));
            continue;
        }
        accepted[i] = *it == OcaStatus::ok;
        if (!accepted[i])
            logSubscriptionError(QStringLiteral("object %1: ").arg(sent.objects[i]) +
                                 OcpException(OcaONo(AES70Get::subscriptionManager), OcaMethodId(3, 1), *it).toString());
    }
    return accepted;
}

// Returns one flag for each command sent, also when the message failed, so that addBatch can join
// the results without losing positions.
QCoro::Task<QList<bool>> awaitSubscriptions(SubscriptionPdu sent, QCoro::Task<QByteArray> reply)
{
    auto bytes = co_await morvi::capture(std::move(reply));
    std::exception_ptr error = bytes.error();
    if (!error) {
        // A reply that does not decode counts as a failed message too.
        try {
            co_return acceptedOf(sent, std::move(bytes.value()));
        } catch (...) {
            error = std::current_exception();
        }
    }
    // value(0) gives 0 for an empty list, where first() would not be allowed.
    logSubscriptionError(QStringLiteral("%1 subscriptions from object %2: ").arg(sent.handles.size()).arg(sent.objects.value(0)) +
                         exceptionText(error));
    co_return QList<bool>(sent.handles.size(), false);
}

// Stands in for a message that could not be encoded, so its objects still take up their places in
// the results.
QCoro::Task<QList<bool>> refused(qsizetype count)
{
    co_return QList<bool>(count, false);
}

}  // namespace

// Result i belongs to object i. Contexts beyond the number of objects are ignored, but too few are
// an error.
QCoro::Task<QList<bool>> AES70Subscription::addBatch(QList<OcaBlob> contexts, QList<OcaMethodId> methodIds, QList<quint32> objectNumbers,
                                                     OcpSend send) const
{
    if (objectNumbers.size() != methodIds.size())
        throw OcaError(OcaErrorKind::argument, QStringLiteral("Object numbers and method IDs must have the same length"));
    if (contexts.size() < objectNumbers.size())
        throw OcaError(OcaErrorKind::range,
                       QStringLiteral("Only %1 contexts for %2 object numbers").arg(contexts.size()).arg(objectNumbers.size()));
    // Many subscriptions per message: one write, one answer and one pending
    // request instead of one each, which is what a host's hundreds of
    // crosspoints cost the event loop.
    std::vector<QCoro::Task<QList<bool>>> pending;
    for (qsizetype from = 0; from < objectNumbers.size(); from += batchCommandsPerPdu) {
        // The last message takes what is left: at 100 commands per message, 250 objects would go
        // out as 100, 100 and 50.
        const qsizetype count = std::min<qsizetype>(batchCommandsPerPdu, objectNumbers.size() - from);
        SubscriptionPdu pdu;
        try {
            pdu = encodeSubscriptions(contexts, methodIds, objectNumbers, from, count);
        } catch (const std::exception &e) {
            logSubscriptionError(exceptionText(e));
            pending.push_back(refused(count));
            continue;
        }
        // Sent but not awaited, so the next message need not wait for this answer. The reply is
        // requested under the first handle alone, which has to be read before pdu is moved away
        // below.
        QCoro::Task<QByteArray> reply = send(pdu.data, pdu.handles.first());
        pending.push_back(awaitSubscriptions(std::move(pdu), std::move(reply)));
    }
    QList<bool> results;
    results.reserve(objectNumbers.size());
    // Awaited in sending order, whichever answer arrives first, to keep the results in line with
    // the object numbers.
    for (auto &p : pending)
        results.append(co_await p);
    co_return results;
}

void AES70Subscription::addBatchNoWait(QList<OcaBlob> contexts, QList<OcaMethodId> methodIds, QList<quint32> objectNumbers,
                                       OcpSend send) const
{
    // Errors thrown by addBatch's length checks stay in the dropped task, so callers must make
    // sure themselves that the lists fit together.
    auto detached = addBatch(std::move(contexts), std::move(methodIds), std::move(objectNumbers), std::move(send));
    Q_UNUSED(detached);
}

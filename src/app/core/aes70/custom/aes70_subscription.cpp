#include "core/aes70/custom/aes70_subscription.h"

#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/control_classes/oca_subscription_manager.h"
#include "core/log/log.h"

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
    const OcaMethod subscriber(OcaONo(objectNumber), methodId);
    QString error;
    try {
        co_await manager.addSubscription(OcaBlob::empty(), event, subscriber, context);
        co_return true;
    } catch (const std::exception &e) {
        error = exceptionText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    Log::e(QStringLiteral("Error in addNoWait AES70Subscription: ") + error);
    co_return false;
}

namespace {
QCoro::Task<void> deliver(QCoro::Task<bool> subscription, std::function<void(bool)> callback)
{
    const bool accepted = co_await subscription;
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
    return subscribe(std::move(context), methodId, objectNumber, std::move(send));
}

QCoro::Task<QList<bool>> AES70Subscription::addBatch(QList<OcaBlob> contexts, QList<OcaMethodId> methodIds, QList<quint32> objectNumbers,
                                                     OcpSend send) const
{
    if (objectNumbers.size() != methodIds.size())
        throw OcaError(OcaErrorKind::argument, QStringLiteral("Object numbers and method IDs must have the same length"));
    if (contexts.size() < objectNumbers.size())
        throw OcaError(OcaErrorKind::range,
                       QStringLiteral("Only %1 contexts for %2 object numbers").arg(contexts.size()).arg(objectNumbers.size()));
    std::vector<QCoro::Task<bool>> pending;
    pending.reserve(objectNumbers.size());
    for (qsizetype i = 0; i < objectNumbers.size(); ++i)
        pending.push_back(subscribe(contexts[i], methodIds[i], objectNumbers[i], send));
    QList<bool> results(objectNumbers.size(), false);
    for (size_t i = 0; i < pending.size(); ++i)
        results[qsizetype(i)] = co_await pending[i];
    co_return results;
}

/*
 * Registers a subscription on the device by sending one command whose parameters describe the
 * event, its receiver and the way of delivery.
 */
#include "core/aes70/oca/control_classes/oca_subscription_manager.h"

#include "core/aes70/ocp1/commander.h"

QCoro::Task<CustomResponse<OcaNothing>> OcaSubscriptionManager::addSubscription(const OcaBlob &destination, const OcaEvent &event,
                                                                                const OcaMethod &subscriber, const OcaBlob &context) const
{
    const int deliveryMode = 1;
    // The wire order differs from the argument order: destination comes first in the signature but
    // goes out last.
    return runCommander<OcaNothing>(3, 1, objectNumber, send,
                                    {.parameter = QList<Ocp1Parameter>{event, subscriber, context, deliveryMode, destination}});
}

#pragma once

#include "core/aes70/oca/control_classes/oca_manager.h"
#include "core/aes70/oca/data_types/oca_blob.h"
#include "core/aes70/oca/data_types/oca_event.h"
#include "core/aes70/oca/data_types/oca_method.h"

class OcaSubscriptionManager : public OcaManager {
public:
    using OcaManager::OcaManager;

    // 3.1: sends the event, the subscriber, the context, the delivery mode 1
    // (one byte) and the destination, in that order.
    QCoro::Task<CustomResponse<OcaNothing>> addSubscription(const OcaBlob &destination, const OcaEvent &event, const OcaMethod &subscriber,
                                                            const OcaBlob &context) const;
};

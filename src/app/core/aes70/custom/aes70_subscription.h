#pragma once

#include "core/aes70/oca/data_types/oca_blob.h"
#include "core/aes70/oca/data_types/oca_event_id.h"
#include "core/aes70/oca/data_types/oca_method_id.h"
#include "core/aes70/ocp1/ocp_transport.h"

#include <QList>

#include <functional>

// Subscriptions to PropertyChanged (event 1.1) through the subscription
// manager (object 4). The subscriber is the object itself with the caller's
// method id, so notifications arrive with the changed object as target; the
// context names the value decoder; the destination is the one-byte empty blob.
class AES70Subscription {
public:
    static AES70Subscription &instance();
    static const OcaEventId _propertyChangedEventId;

    // Sends at once; the callback gets true when the device accepted, false
    // when the request failed (then logged).
    void addNoWait(OcaBlob context, OcaMethodId methodId, quint32 objectNumber, std::function<void(bool)> callback, OcpSend send) const;
    QCoro::Task<bool> add(OcaBlob context, OcaMethodId methodId, quint32 objectNumber, OcpSend send) const;
    // Up to this many subscriptions go in one command message.
    static constexpr int batchCommandsPerPdu = 128;
    // Many subscriptions in few messages, all sent before any answer is
    // awaited; results in object order. A refused one is false and logged; a
    // message that fails makes all of its subscriptions false (logged once).
    QCoro::Task<QList<bool>> addBatch(QList<OcaBlob> contexts, QList<OcaMethodId> methodIds, QList<quint32> objectNumbers,
                                      OcpSend send) const;
    // The same, sent at once; the results are only logged.
    void addBatchNoWait(QList<OcaBlob> contexts, QList<OcaMethodId> methodIds, QList<quint32> objectNumbers, OcpSend send) const;

private:
    AES70Subscription() = default;
    static QCoro::Task<bool> subscribe(OcaBlob context, OcaMethodId methodId, quint32 objectNumber, OcpSend send);
};

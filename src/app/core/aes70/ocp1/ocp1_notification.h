#pragma once

#include "core/aes70/oca/data_types/oca_blob.h"
#include "core/aes70/oca/data_types/oca_event.h"
#include "core/aes70/oca/data_types/oca_method_id.h"
#include "core/aes70/oca/data_types/oca_property_changed_event_data.h"
#include "core/aes70/ocp1/ocp1_header.h"

#include <QList>

class BinaryStream;

class Ocp1EventData {
public:
    OcaEvent event;
    OcaPropertyChangedEventData data;
};

class Ocp1NotificationParameter {
public:
    int parameterCount = 0;
    OcaBlob context;  // its single byte names the value decoder
    Ocp1EventData eventData;
};

class Ocp1Notification {
public:
    // The smallest notification: size, target, method id, parameter count,
    // a one-byte context blob, event, property id, a one-byte value and the
    // change type.
    static constexpr qint64 fixedSize = 30;

    quint32 notificationSize = 0;
    quint32 targetONo = 0;  // the emitting object, as the subscriptions set it up
    OcaMethodId methodId;
    Ocp1NotificationParameter parameters;

    QString toString() const;

    // One notification; the walk goes on from its declared end (a size that
    // differs from what was read is warned about).
    static Ocp1Notification deserialize(BinaryStream &stream);
};

class Ocp1NotificationPdu {
public:
    quint8 syncVal = SyncVal;
    Ocp1ResponseHeader header;
    QList<Ocp1Notification> notifications;

    // Fails on any read error, an unknown decoder code (also a context that is
    // not one byte: code -1) or an unknown change type.
    static Ocp1NotificationPdu deserialize(BinaryStream &stream);
};

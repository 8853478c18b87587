/*
 * Implements the record of one host card and the ordered list that stores such records by serial
 * number. Changes to a record go through copyWith, which returns a changed copy, and put then
 * stores a record under its serial number. Lookups walk the list from the front and return
 * pointers into it.
 */
#include "feature/setup/domain/setup_host_record.h"

QString setupHostConnectionStatusLabel(SetupHostConnectionStatus status)
{
    // Without a default case a compiler can warn when a new status has no label.
    switch (status) {
    case SetupHostConnectionStatus::updatingIp: return QStringLiteral("Updating IP");
    case SetupHostConnectionStatus::reconnecting: return QStringLiteral("Reconnecting");
    case SetupHostConnectionStatus::updateIpFailed: return QStringLiteral("IP Update Failed");
    case SetupHostConnectionStatus::ipUnconnected: return QStringLiteral("IP Unconnected");
    }
    return {};
}

SetupHostRecord SetupHostRecord::copyWith(const Changes &c) const
{
    // An empty optional in the changes means "keep". The clear flags are applied last, so a flag
    // wins over a value given for the same field.
    SetupHostRecord r = *this;
    if (c.serialNumber)
        r.serialNumber = *c.serialNumber;
    if (c.oldIpAddress)
        r.oldIpAddress = *c.oldIpAddress;
    if (c.port)
        r.port = c.port;
    if (c.presence)
        r.presence = *c.presence;
    // An empty string is stored as such and stays distinct from an absent address, which needs the
    // clear flag.
    if (c.desiredIpAddress)
        r.desiredIpAddress = c.desiredIpAddress;
    if (c.pendingSince)
        r.pendingSince = c.pendingSince;
    if (c.isPendingExpired)
        r.isPendingExpired = *c.isPendingExpired;
    if (c.connectionStatus)
        r.connectionStatus = c.connectionStatus;
    if (c.clearDesiredIpAddress)
        r.desiredIpAddress.reset();
    if (c.clearPendingSince)
        r.pendingSince.reset();
    if (c.clearConnectionStatus)
        r.connectionStatus.reset();
    return r;
}

QString SetupHostRecord::toString() const
{
    // The texts are filled in by one call, so a "%1" inside an address is not taken for a place
    // marker.
    return QStringLiteral(
               "SetupHostRecord(serialNumber: %1, oldIpAddress: %2, presence: %3, desiredIpAddress: %4, pending: %5, expired: %6, "
               "status: %7)")
        .arg(serialNumber, oldIpAddress, presence == SetupHostPresence::present ? QStringLiteral("present") : QStringLiteral("missing"),
             desiredIpAddress.value_or(QStringLiteral("null")), pendingSince ? QStringLiteral("yes") : QStringLiteral("no"),
             isPendingExpired ? QStringLiteral("true") : QStringLiteral("false"),
             connectionStatus ? setupHostConnectionStatusLabel(*connectionStatus) : QStringLiteral("null"));
}

// The pointer leads into the list and is valid only until the list is next changed.
const SetupHostRecord *SetupHostRecords::find(const QString &serialNumber) const
{
    for (const auto &r : m_records)
        if (r.serialNumber == serialNumber)
            return &r;
    return nullptr;
}

const SetupHostRecord *SetupHostRecords::findByOldAddress(const QString &address) const
{
    for (const auto &r : m_records)
        if (r.oldIpAddress == address)
            return &r;
    return nullptr;
}

// Searching first is what keeps serial numbers unique; replacing in place keeps the order.
void SetupHostRecords::put(const SetupHostRecord &record)
{
    for (auto &r : m_records)
        if (r.serialNumber == record.serialNumber) {
            r = record;
            return;
        }
    m_records << record;
}

void SetupHostRecords::remove(const QString &serialNumber)
{
    // An unknown serial number removes nothing.
    m_records.removeIf([&](const SetupHostRecord &r) { return r.serialNumber == serialNumber; });
}

#pragma once

#include <QString>

// A host whose connection failed, known by address, by serial number or both
// (either may be empty).
class HostIdentity {
public:
    HostIdentity() = default;
    HostIdentity(QString address, QString serialNumber) : address(std::move(address)), serialNumber(std::move(serialNumber)) {}

    QString address;
    QString serialNumber;

    // True when a non-empty address equals ours, or a non-empty serial number
    // equals ours; empty values never match.
    bool matches(const QString &otherAddress, const QString &otherSerialNumber) const;

    friend bool operator==(const HostIdentity &, const HostIdentity &) = default;
};

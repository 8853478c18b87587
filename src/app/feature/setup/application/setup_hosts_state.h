/*
 * Holds what the setup page shows and the events that ask for a change to it. The state is a
 * value: copyWith makes the next one, and toString gives it as text. Events carry serial numbers
 * and addresses instead of pointers to records, since a record may have been replaced by the time
 * an event is handled.
 */
#pragma once

#include "feature/device/domain/host_identity.h"
#include "feature/host/domain/host_repository.h"
#include "feature/setup/domain/setup_host_record.h"

#include <QList>
#include <QMap>

#include <optional>

class SetupHostsState {
public:
    // Entries may be null; the code that walks this list checks for it.
    QList<HostRepositoryPtr> hostRepositories;
    SetupHostRecords records;
    // How many times each host's module list changed.
    QMap<QString, int> moduleUpdateTickBySerialNumber;

    // The records by oldIpAddress in host address order, then serial number.
    QList<SetupHostRecord> hosts() const;
    SetupHostsState copyWith(QList<HostRepositoryPtr> hostRepositories, SetupHostRecords records,
                             std::optional<QMap<QString, int>> moduleUpdateTickBySerialNumber = std::nullopt) const;

    // Hosts are compared as pointers, records field by field, so a change inside a host shows up
    // here only through the tick map.
    friend bool operator==(const SetupHostsState &, const SetupHostsState &) = default;
    QString toString() const;
};

class SetupHostsEvent {
public:
    // Virtual, so that a derived event can be deleted through a pointer to this base.
    virtual ~SetupHostsEvent() = default;
};

class SetupHostsHostRepositoriesChanged : public SetupHostsEvent {
public:
    explicit SetupHostsHostRepositoriesChanged(QList<HostRepositoryPtr> hosts) : hostRepositories(std::move(hosts)) {}
    QList<HostRepositoryPtr> hostRepositories;
};

class SetupHostsUnconnectableHostsChanged : public SetupHostsEvent {
public:
    explicit SetupHostsUnconnectableHostsChanged(QList<HostIdentity> hosts) : unconnectableHosts(std::move(hosts)) {}
    QList<HostIdentity> unconnectableHosts;
};

// The address field's whole text, at every change.
class SetupHostsDesiredIpChanged : public SetupHostsEvent {
public:
    SetupHostsDesiredIpChanged(QString serialNumber, QString desiredIpAddress, QString oldIpAddress)
        : serialNumber(std::move(serialNumber)), desiredIpAddress(std::move(desiredIpAddress)), oldIpAddress(std::move(oldIpAddress))
    {
    }
    QString serialNumber;
    QString desiredIpAddress;
    QString oldIpAddress;
};

// "Send IPs to Host".
class SetupHostsApplyRequested : public SetupHostsEvent {};

class SetupHostsPendingExpired : public SetupHostsEvent {
public:
    explicit SetupHostsPendingExpired(QStringList serialNumbers) : serialNumbers(std::move(serialNumbers)) {}
    // A list, like the argument of the scheduler's callback, which reports together the records
    // sharing one pendingSince.
    QStringList serialNumbers;
};

// "retry connection".
class SetupHostsRetryRequested : public SetupHostsEvent {
public:
    SetupHostsRetryRequested(QString serialNumber, int port, QString ipAddress)
        : serialNumber(std::move(serialNumber)), port(port), ipAddress(std::move(ipAddress))
    {
    }
    QString serialNumber;
    int port;
    // The setup card sends its record's oldIpAddress here, not the wanted address.
    QString ipAddress;
};

class SetupHostsModuleRepositoriesUpdated : public SetupHostsEvent {
public:
    explicit SetupHostsModuleRepositoriesUpdated(QString serialNumber) : serialNumber(std::move(serialNumber)) {}
    QString serialNumber;
};

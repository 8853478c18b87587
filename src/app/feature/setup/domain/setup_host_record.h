#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

enum class SetupHostPresence { present, missing };

enum class SetupHostConnectionStatus { updatingIp, reconnecting, updateIpFailed, ipUnconnected };

// "Updating IP", "Reconnecting", "IP Update Failed", "IP Unconnected".
QString setupHostConnectionStatusLabel(SetupHostConnectionStatus status);

// Pending changes are timed on a monotonic clock, so a change of the wall
// clock neither ends nor stretches them.
using SetupClock = std::chrono::steady_clock;
using SetupTime = SetupClock::time_point;

// One host card: stored under its serial number.
class SetupHostRecord {
public:
    QString serialNumber;
    QString oldIpAddress;
    std::optional<int> port;
    SetupHostPresence presence = SetupHostPresence::missing;
    // As typed, without the blanks around it; absent and empty both mean
    // that no address is wanted.
    std::optional<QString> desiredIpAddress;
    std::optional<SetupTime> pendingSince;
    bool isPendingExpired = false;
    std::optional<SetupHostConnectionStatus> connectionStatus;

    bool hasDesiredAddress() const { return desiredIpAddress && !desiredIpAddress->isEmpty(); }

    struct Changes {
        std::optional<QString> serialNumber = std::nullopt;
        std::optional<QString> oldIpAddress = std::nullopt;
        std::optional<int> port = std::nullopt;
        std::optional<SetupHostPresence> presence = std::nullopt;
        std::optional<QString> desiredIpAddress = std::nullopt;
        std::optional<SetupTime> pendingSince = std::nullopt;
        std::optional<bool> isPendingExpired = std::nullopt;
        std::optional<SetupHostConnectionStatus> connectionStatus = std::nullopt;
        bool clearDesiredIpAddress = false;
        bool clearPendingSince = false;
        bool clearConnectionStatus = false;
    };
    SetupHostRecord copyWith(const Changes &c) const;

    friend bool operator==(const SetupHostRecord &, const SetupHostRecord &) = default;
    QString toString() const;
};

// The records in insertion order; every record is stored under its own
// serial number.
class SetupHostRecords {
public:
    const QList<SetupHostRecord> &list() const { return m_records; }
    bool isEmpty() const { return m_records.isEmpty(); }
    qsizetype size() const { return m_records.size(); }
    const SetupHostRecord *find(const QString &serialNumber) const;
    // The first record (in order) whose oldIpAddress is that address.
    const SetupHostRecord *findByOldAddress(const QString &address) const;
    // Replaces the record of that serial number in place, or appends it.
    void put(const SetupHostRecord &record);
    void remove(const QString &serialNumber);
    QList<SetupHostRecord>::iterator begin() { return m_records.begin(); }
    QList<SetupHostRecord>::iterator end() { return m_records.end(); }
    QList<SetupHostRecord>::const_iterator begin() const { return m_records.begin(); }
    QList<SetupHostRecord>::const_iterator end() const { return m_records.end(); }

    friend bool operator==(const SetupHostRecords &, const SetupHostRecords &) = default;

private:
    QList<SetupHostRecord> m_records;
};

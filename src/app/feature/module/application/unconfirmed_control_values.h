#pragma once

#include <QHash>
#include <QList>

// Values sent to a module's objects and not yet echoed, oldest first, per
// object number. Every value is kept in the form it comes back in: rounded
// through float32 (the wire format of settings and notifications), then cut
// to 4 decimals, so an echo of a sent value always finds its entry.
class UnconfirmedControlValues {
public:
    // Notifications of this object never confirm anything.
    static constexpr int ignoredObjectNumber = 10019;

    // v cut towards zero to 4 decimals.
    static double truncateDecimals(double v);
    // What the device echoes for a value sent as float32, cut to 4 decimals.
    static double travelValue(double v);
    // Removes the entries up to and including the first equal to `value`;
    // nothing when none is equal. Returns whether one matched.
    static bool removeUntilMatch(QList<double> &list, double value);

    // Records a value as sent (already in travel form).
    void record(int objectNumber, double travel);
    int count(int objectNumber) const;
    // The last value sent and not yet echoed, or nothing.
    const double *lastSent(int objectNumber) const;
    // Drops what the echo confirms. A device value that matches no entry
    // (a device that rounds or clamps, or a change made elsewhere) still
    // settles the oldest entry, so the list never waits for an echo that
    // cannot come; a repeat of the value just confirmed settles nothing.
    void onNotification(int objectNumber, double value);
    // Drops the latest entry equal to `travel`: a send that failed has no echo to wait for.
    void forget(int objectNumber, double travel);
    QList<double> values(int objectNumber) const { return m_values.value(objectNumber); }
    // No value of any object awaits its echo.
    bool isEmpty() const;

private:
    QHash<int, QList<double>> m_values;
    // The entry an echo matched last, until the next value is recorded.
    QHash<int, double> m_lastMatched;
};

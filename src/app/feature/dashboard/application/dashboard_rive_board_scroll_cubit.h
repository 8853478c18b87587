#pragma once

#include "state/cubit.h"

#include <QPointF>
#include <QString>

#include <optional>

// A pointer-scroll delta a faceplate received in the dashboard, with the
// label of the column that shows it. Every update carries its own sequence
// number, so a delta that repeats the previous one still reaches listeners.
class DashboardRiveBoardScrollState {
public:
    DashboardRiveBoardScrollState(QString label, QPointF delta, quint64 sequence)
        : label(std::move(label)), delta(delta), sequence(sequence)
    {
    }

    QString label;
    QPointF delta;  // horizontal, then vertical, in logical pixels
    quint64 sequence = 0;

    friend bool operator==(const DashboardRiveBoardScrollState &, const DashboardRiveBoardScrollState &) = default;
    QString toString() const;
};

using DashboardRiveBoardScrollValue = std::optional<DashboardRiveBoardScrollState>;

// Relays faceplate scrolling to the dashboard's scroll views; keeps only the
// latest delta. Starts with nothing.
class DashboardRiveBoardScrollCubit : public morvi::Cubit<DashboardRiveBoardScrollValue> {
public:
    DashboardRiveBoardScrollCubit();

    void updateScrollOffset(QPointF delta, const QString &label);

private:
    quint64 m_sequence = 0;
};

/*
 * Holds a pair of widths as one immutable-style state: each setter copies the current state with
 * one width replaced and emits the result, so the other width carries over.
 */
#pragma once

#include "state/cubit.h"

#include <QString>

#include <optional>

struct SimulatedScrollbarState {
    double parentSize = 0;
    double childSize = 0;

    // An absent argument keeps the old value, while 0 is a value like any other. From (400, 0),
    // copyWith(std::nullopt, 900) gives (400, 900).
    SimulatedScrollbarState copyWith(std::optional<double> parent = std::nullopt, std::optional<double> child = std::nullopt) const
    {
        return {parent.value_or(parentSize), child.value_or(childSize)};
    }
    bool operator==(const SimulatedScrollbarState &) const = default;
    QString toString() const
    {
        return QStringLiteral("SimulatedScrollbarState(parentSize: %1, childSize: %2)").arg(parentSize).arg(childSize);
    }
};

// The sizes the simulated scroll bar stands for: the visible width and the
// whole content's width.
class SimulatedScrollbarCubit : public morvi::Cubit<SimulatedScrollbarState> {
public:
    SimulatedScrollbarCubit() : Cubit(SimulatedScrollbarState{}) { notifyCreate(); }
    ~SimulatedScrollbarCubit() override { close(); }

    void setParentSize(double x) { emit(state().copyWith(x)); }
    void setChildSize(double x) { emit(state().copyWith(std::nullopt, x)); }
};

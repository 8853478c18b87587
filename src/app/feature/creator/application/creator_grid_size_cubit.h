#pragma once

#include "state/cubit.h"

#include <QString>

#include <optional>

// The creator grid's measured sizes (logical pixels) for its scroll bars.
// Not compared by content: every copy gets a new sequence number, so every
// emission reaches the scroll bars.
class CreatorGridSizeState {
public:
    bool show = false;
    double parentHeight = 0;
    double childHeight = 0;
    double parentWidth = 0;
    double childWidth = 0;
    double computedNonGridHeight = 0;
    quint64 sequence = 0;

    struct Changes {
        std::optional<double> childHeight = std::nullopt;
        std::optional<double> childWidth = std::nullopt;
        std::optional<double> computedNonGridHeight = std::nullopt;
        std::optional<double> parentHeight = std::nullopt;
        std::optional<double> parentWidth = std::nullopt;
        std::optional<bool> show = std::nullopt;
    };
    // A new state: the given values, the others kept, the next sequence number.
    CreatorGridSizeState copyWith(const Changes &c) const;

    friend bool operator==(const CreatorGridSizeState &, const CreatorGridSizeState &) = default;
    QString toString() const;
};

class CreatorGridSizeCubit : public morvi::Cubit<CreatorGridSizeState> {
public:
    struct Sizes {
        double childHeight = 0;
        double childWidth = 0;
        double computedNonGridHeight = 0;
        double parentHeight = 0;
        double parentWidth = 0;
    };

    CreatorGridSizeCubit();

    // `show` is kept.
    void update(const Sizes &sizes);
    void show();
    void hide();
};

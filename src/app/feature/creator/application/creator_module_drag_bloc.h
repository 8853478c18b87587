#pragma once

#include "state/bloc.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// One drag update of a dragged module: the pointer's position in the main
// window and its move since the previous update. The sender numbers each
// update, so that two updates at one position are two states (each one
// steps the auto-scrollers).
struct DragUpdateDetails {
    QPointF globalPosition;
    QPointF delta;
    quint64 sequence = 0;

    friend bool operator==(const DragUpdateDetails &, const DragUpdateDetails &) = default;
};

class CreatorModuleDragEvent {
public:
    virtual ~CreatorModuleDragEvent() = default;
};

class CreatorModuleDragDetailsUpdated : public CreatorModuleDragEvent {
public:
    explicit CreatorModuleDragDetailsUpdated(DragUpdateDetails details) : details(details) {}
    DragUpdateDetails details;
};

// The main window's logical size.
class CreatorModuleDragWindowSizeUpdated : public CreatorModuleDragEvent {
public:
    explicit CreatorModuleDragWindowSizeUpdated(QSizeF size) : size(size) {}
    QSizeF size;
};

// The height the panel takes below the creator: 320 expanded, 260 collapsed.
class CreatorModuleDragCreatorMaxHeightDiffUpdated : public CreatorModuleDragEvent {
public:
    explicit CreatorModuleDragCreatorMaxHeightDiffUpdated(double diff) : diff(diff) {}
    double diff;
};

// CreatorModuleDragInitial, CreatorModuleDragUpdateMainWindowSize or
// CreatorModuleDragUpdatedDetails (the last one carries the details).
class CreatorModuleDragState {
public:
    enum class Kind { initial, updateMainWindowSize, updatedDetails };

    static CreatorModuleDragState initial() { return CreatorModuleDragState(Kind::initial, QSizeF(800, 600), 320, std::nullopt); }
    static CreatorModuleDragState updateMainWindowSize(QSizeF size, double diff)
    {
        return CreatorModuleDragState(Kind::updateMainWindowSize, size, diff, std::nullopt);
    }
    static CreatorModuleDragState updatedDetails(DragUpdateDetails details, QSizeF size, double diff)
    {
        return CreatorModuleDragState(Kind::updatedDetails, size, diff, details);
    }

    Kind kind() const { return m_kind; }
    QSizeF mainWindowSize() const { return m_mainWindowSize; }
    double creatorMaxHeightDiff() const { return m_creatorMaxHeightDiff; }
    // Set only for updatedDetails.
    const std::optional<DragUpdateDetails> &details() const { return m_details; }

    friend bool operator==(const CreatorModuleDragState &, const CreatorModuleDragState &) = default;
    QString toString() const;

private:
    CreatorModuleDragState(Kind kind, QSizeF size, double diff, std::optional<DragUpdateDetails> details)
        : m_kind(kind), m_mainWindowSize(size), m_creatorMaxHeightDiff(diff), m_details(details)
    {
    }
    Kind m_kind;
    QSizeF m_mainWindowSize;
    double m_creatorMaxHeightDiff;
    std::optional<DragUpdateDetails> m_details;
};

// Relays drag positions of dragged modules to the creator's auto-scrollers,
// dropping those below the creator area. Handlers are synchronous; events
// run to completion as they arrive, so they never overlap.
class CreatorModuleDragBloc : public morvi::Bloc<CreatorModuleDragEvent, CreatorModuleDragState> {
public:
    CreatorModuleDragBloc();
    ~CreatorModuleDragBloc() override;

    // The lowest global y a drag update may have to be passed on.
    static double dragLimit(const CreatorModuleDragState &state);
};

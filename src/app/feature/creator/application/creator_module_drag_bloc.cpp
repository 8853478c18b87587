/*
 * Turns window size, panel height and drag updates into states for the creator's auto-scrollers.
 * Each handler carries over the values its event does not bring, so the drag limit is computed
 * from the latest size and height difference.
 */
#include "feature/creator/application/creator_module_drag_bloc.h"

namespace {
// The app bar and tab bar above the creator, and the margin under it.
constexpr double aboveCreator = 115;
constexpr double belowCreator = 25;
}  // namespace

QString CreatorModuleDragState::toString() const
{
    return QStringLiteral("CreatorModuleDragState(mainWindowSize: Size(%1, %2))")
        .arg(m_mainWindowSize.width(), 0, 'f', 1)
        .arg(m_mainWindowSize.height(), 0, 'f', 1);
}

CreatorModuleDragBloc::CreatorModuleDragBloc() : Bloc(CreatorModuleDragState::initial(), morvi::EventPolicy::concurrent)
{
    onSync<CreatorModuleDragWindowSizeUpdated>([this](const CreatorModuleDragWindowSizeUpdated &e, EmitterT &emit) {
        emit(CreatorModuleDragState::updateMainWindowSize(e.size, state().creatorMaxHeightDiff()));
    });
    // A state built here or by the size handler has no details, so the last drag position is not
    // repeated on a layout change.
    onSync<CreatorModuleDragCreatorMaxHeightDiffUpdated>([this](const CreatorModuleDragCreatorMaxHeightDiffUpdated &e, EmitterT &emit) {
        emit(CreatorModuleDragState::updateMainWindowSize(state().mainWindowSize(), e.diff));
    });
    onSync<CreatorModuleDragDetailsUpdated>([this](const CreatorModuleDragDetailsUpdated &e, EmitterT &emit) {
        if (e.details.globalPosition.y() > dragLimit(state()))
            return;
        emit(CreatorModuleDragState::updatedDetails(e.details, state().mainWindowSize(), state().creatorMaxHeightDiff()));
    });
    notifyCreate();
}

CreatorModuleDragBloc::~CreatorModuleDragBloc()
{
    close();
}

// With the initial 600 high window and a difference of 320, the limit is 600 - (115 + 320 + 25) =
// 140: y 140 is passed on, 141 is dropped.
double CreatorModuleDragBloc::dragLimit(const CreatorModuleDragState &state)
{
    return state.mainWindowSize().height() - (aboveCreator + state.creatorMaxHeightDiff() + belowCreator);
}

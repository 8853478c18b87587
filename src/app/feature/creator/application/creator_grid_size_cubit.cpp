/*
 * Builds the successive states that carry the creator grid's measured sizes and the visibility of
 * its scroll bars. Each cubit method derives the next state from the current one through
 * copyWith(), which overwrites only the given values and raises the sequence number. update()
 * therefore leaves visibility alone, and show() and hide() leave the sizes alone.
 */
#include "feature/creator/application/creator_grid_size_cubit.h"

CreatorGridSizeState CreatorGridSizeState::copyWith(const Changes &c) const
{
    CreatorGridSizeState s = *this;
    if (c.childHeight)
        s.childHeight = *c.childHeight;
    if (c.childWidth)
        s.childWidth = *c.childWidth;
    if (c.computedNonGridHeight)
        s.computedNonGridHeight = *c.computedNonGridHeight;
    if (c.parentHeight)
        s.parentHeight = *c.parentHeight;
    if (c.parentWidth)
        s.parentWidth = *c.parentWidth;
    // This tests whether a value was given, not the value itself, so hide() passing false still
    // takes effect.
    if (c.show)
        s.show = *c.show;
    // Equality includes the sequence, so repeating the same sizes after sequence 4 yields 5 and an
    // unequal state.
    s.sequence = sequence + 1;
    return s;
}

QString CreatorGridSizeState::toString() const
{
    return QStringLiteral("CreatorGridSizeState(show: %1, parentHeight: %2, childHeight: %3, parentWidth: %4, childWidth: %5, "
                          "computedNonGridHeight: %6)")
        .arg(show ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(parentHeight)
        .arg(childHeight)
        .arg(parentWidth)
        .arg(childWidth)
        .arg(computedNonGridHeight);
}

CreatorGridSizeCubit::CreatorGridSizeCubit() : Cubit(CreatorGridSizeState{})
{
    notifyCreate();
}

void CreatorGridSizeCubit::update(const Sizes &sizes)
{
    // Designated initializers must follow the declaration order of the fields in Changes.
    emit(state().copyWith({.childHeight = sizes.childHeight,
                           .childWidth = sizes.childWidth,
                           .computedNonGridHeight = sizes.computedNonGridHeight,
                           .parentHeight = sizes.parentHeight,
                           .parentWidth = sizes.parentWidth}));
}

void CreatorGridSizeCubit::show()
{
    emit(state().copyWith({.show = true}));
}

void CreatorGridSizeCubit::hide()
{
    emit(state().copyWith({.show = false}));
}

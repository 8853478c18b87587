/*
 * Makes changed copies of the creator's data and turns data and states into readable text. A
 * state's text puts the name of its kind around the text of its data, so both parts show up
 * together.
 */
#include "feature/creator/application/creator_state.h"

#include <QStringList>

CreatorData CreatorData::copyWith(const Changes &c) const
{
    CreatorData d = *this;
    if (c.hostRepositories)
        d.hosts = *c.hostRepositories;
    if (c.paths)
        d.paths = *c.paths;
    // A copy that changes just the paths turns a true flag into false, so a caller that wants to
    // keep it has to pass the present value.
    d.isSnapshotLoaded = c.isSnapshotLoaded.value_or(false);
    if (c.isSnapshotLoading)
        d.isSnapshotLoading = *c.isSnapshotLoading;
    if (c.lastModuleDragged)
        d.lastModuleDragged = c.lastModuleDragged;
    if (c.isLastDragFromPlaceHolder)
        d.isLastDragFromPlaceHolder = *c.isLastDragFromPlaceHolder;
    return d;
}

namespace {
QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

QString CreatorData::toString() const
{
    QStringList labels;
    for (const auto &p : paths)
        labels << p.label;
    // The last four values go in through one call, which fills %4 to %7 in a single pass, so a
    // percent sign in a device URL is not taken for a marker.
    return QStringLiteral("CreatorData(paths: %1 [%2], hosts: %3, isSnapshotLoaded: %4, isSnapshotLoading: %5, lastModuleDragged: %6, "
                          "isLastDragFromPlaceHolder: %7)")
        .arg(paths.size())
        .arg(labels.join(QStringLiteral(", ")))
        .arg(hosts.size())
        .arg(flag(isSnapshotLoaded), flag(isSnapshotLoading),
             lastModuleDragged ? lastModuleDragged->deviceUrl().url() : QStringLiteral("null"), flag(isLastDragFromPlaceHolder));
}

QString creatorStateName(CreatorStateKind kind)
{
    switch (kind) {
    case CreatorStateKind::initial: return QStringLiteral("CreatorInitial");
    case CreatorStateKind::loadedData: return QStringLiteral("CreatorLoadedData");
    case CreatorStateKind::updatedHostRepositories: return QStringLiteral("CreatorUpdatedHostRepositories");
    case CreatorStateKind::updatedHostRepositoryHostCreatorData: return QStringLiteral("CreatorUpdatedHostRepositoryHostCreatorData");
    case CreatorStateKind::moduleIsStereoUpdatedData: return QStringLiteral("CreatorModuleIsStereoUpdatedData");
    }
    // Reached only by a value outside the enum.
    return {};
}

QString CreatorState::toString() const
{
    return name() + QLatin1Char('(') + data.toString() + QLatin1Char(')');
}

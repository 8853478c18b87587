/*
 * Renders each creator event as one line of text in the shape Name(field: value, ...). The
 * toString() methods turn their fields into strings through the overloaded text() helpers and pass
 * the list to form(), which adds the name and the brackets. Nothing here changes an event or keeps
 * state, so the methods can be called in any order. An absent optional and a null module both read
 * "null".
 */
#include "feature/creator/application/creator_event.h"

#include <QStringList>

namespace {
QString text(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
// A plain int matches this overload exactly, so an index is never taken for a bool or wrapped in
// an optional.
QString text(int n)
{
    return QString::number(n);
}
QString text(const std::optional<int> &n)
{
    return n ? QString::number(*n) : QStringLiteral("null");
}
QString text(const std::optional<qint64> &n)
{
    return n ? QString::number(*n) : QStringLiteral("null");
}
// An absent string reads "null", while a present but empty one leaves nothing after its field
// name.
QString text(const std::optional<QString> &s)
{
    return s ? *s : QStringLiteral("null");
}
// The pointer is tested before the URL is read, so an event that carries no module can still be
// printed.
QString text(const ModuleRepositoryPtr &m)
{
    return m ? m->deviceUrl().url() : QStringLiteral("null");
}

// With no fields the join is empty and the result is just the name with "()". The name is read as
// Latin-1, so keep it to plain ASCII.
QString form(const char *name, const QStringList &fields)
{
    return QString::fromLatin1(name) + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}
}  // namespace

QString CreatorSnapshotLoadStarted::toString() const
{
    return form("CreatorSnapshotLoadStarted", {});
}

QString CreatorCleared::toString() const
{
    // The global qualifier is needed: inside this member, an unqualified toString would find the
    // member itself and hide the free function for the enum. The completer in handled is left out
    // of the text.
    return form("CreatorCleared",
                {QStringLiteral("clearType: ") + ::toString(clearType), QStringLiteral("creatorPathIndex: ") + text(creatorPathIndex)});
}

QString CreatorEmptyPathAdded::toString() const
{
    return form("CreatorEmptyPathAdded", {});
}

QString CreatorPathDetailsProccessed::toString() const
{
    // An inputBus or outputBus of -1 prints as "-1" and an absent one as "null", so the two cases
    // stay distinguishable.
    return form("CreatorPathDetailsProccessed",
                {QStringLiteral("hostUrl: ") + hostUrl.url(), QStringLiteral("input: ") + text(input),
                 QStringLiteral("output: ") + text(output), QStringLiteral("inputBus: ") + text(inputBus),
                 QStringLiteral("outputBus: ") + text(outputBus), QStringLiteral("creatorPathIndex: ") + text(creatorPathIndex),
                 QStringLiteral("label: ") + label});
}

QString CreatorHostCreatorDataUpdated::toString() const
{
    // The indexes keep their order and any duplicates: hosts 0 and 2 give "hostIndexes: [0, 2]",
    // an empty list gives "[]".
    QStringList indexes;
    for (int i : hostIndexes)
        indexes << QString::number(i);
    return form("CreatorHostCreatorDataUpdated",
                {QStringLiteral("hostIndexes: [") + indexes.join(QStringLiteral(", ")) + QLatin1Char(']'),
                 QStringLiteral("reorder: ") + text(reorder), QStringLiteral("invoker: ") + ::toString(invoker)});
}

QString CreatorSnapshotLoaded::toString() const
{
    // Only the id stands for the snapshot; its contents are not printed.
    return form("CreatorSnapshotLoaded", {QStringLiteral("snapshot: ") + snapshot.id});
}

QString CreatorModuleRemoved::toString() const
{
    // hostIndex is a plain int, so a free path shows "-1" here, not "null".
    return form("CreatorModuleRemoved",
                {QStringLiteral("moduleRepository: ") + text(moduleRepository), QStringLiteral("pathIndex: ") + text(pathIndex),
                 QStringLiteral("hostIndex: ") + text(hostIndex), QStringLiteral("creatorPathIndex: ") + text(creatorPathIndex),
                 QStringLiteral("moduleRepoIndex: ") + text(moduleRepoIndex)});
}

QString CreatorModuleSideChainUpdated::toString() const
{
    // Colour values are printed in decimal, so 0xFF reads "255".
    return form("CreatorModuleSideChainUpdated",
                {QStringLiteral("deviceUrl: ") + deviceUrl.url(), QStringLiteral("chainedBusNumber: ") + text(chainedBusNumber),
                 QStringLiteral("chainedBusColorValue: ") + text(chainedBusColorValue),
                 QStringLiteral("secondChainedBusNumber: ") + text(secondChainedBusNumber),
                 QStringLiteral("secondChainedBusColorValue: ") + text(secondChainedBusColorValue)});
}

QString Creator48VMuteChanged::toString() const
{
    return form("Creator48VMuteChanged",
                {QStringLiteral("isMuted: ") + text(isMuted), QStringLiteral("creatorPathIndex: ") + text(creatorPathIndex)});
}

QString CreatorModuleDragAccepted::toString() const
{
    return form("CreatorModuleDragAccepted",
                {QStringLiteral("moduleRepository: ") + text(moduleRepository),
                 QStringLiteral("isFromPlaceHolder: ") + text(isFromPlaceHolder), QStringLiteral("fromPathIndex: ") + text(fromPathIndex),
                 QStringLiteral("fromModuleRepoIndex: ") + text(fromModuleRepoIndex), QStringLiteral("toPathIndex: ") + text(toPathIndex),
                 QStringLiteral("toModuleRepoIndex: ") + text(toModuleRepoIndex),
                 QStringLiteral("isOnStereoRightHalf: ") + text(isOnStereoRightHalf)});
}

QString CreatorModuleIsStereoUpdated::toString() const
{
    return form("CreatorModuleIsStereoUpdated",
                {QStringLiteral("moduleId: ") + text(moduleId), QStringLiteral("slotNumber: ") + text(slotNumber)});
}

QString CreatorPathTitleChanged::toString() const
{
    return form("CreatorPathTitleChanged",
                {QStringLiteral("label: ") + label, QStringLiteral("creatorPathIndex: ") + text(creatorPathIndex)});
}

QString CreatorHostRepositoriesUpdated::toString() const
{
    return form("CreatorHostRepositoriesUpdated", {});
}

/*
 * Turns both enums into text: name gives the bare enumerator, and toString puts the type name in
 * front of it.
 */
#include "feature/host/domain/host_enums.h"

QString name(HostCreatorDataInvoker v)
{
    // Everything but moduleDrag reads as others.
    return v == HostCreatorDataInvoker::moduleDrag ? QStringLiteral("moduleDrag") : QStringLiteral("others");
}

QString name(CreatorClearType v)
{
    switch (v) {
    case CreatorClearType::system: return QStringLiteral("system");
    case CreatorClearType::systemLabel: return QStringLiteral("systemLabel");
    case CreatorClearType::host: return QStringLiteral("host");
    case CreatorClearType::hostLabel: return QStringLiteral("hostLabel");
    case CreatorClearType::path: return QStringLiteral("path");
    }
    // Reached only by a value outside the enumerators, for which toString then gives
    // "CreatorClearType." with nothing behind it.
    return {};
}

QString toString(HostCreatorDataInvoker v)
{
    return QStringLiteral("HostCreatorDataInvoker.") + name(v);
}
QString toString(CreatorClearType v)
{
    return QStringLiteral("CreatorClearType.") + name(v);
}

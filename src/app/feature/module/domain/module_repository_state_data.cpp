/*
 * Builds changed copies of a module's editor state and writes that state as JSON and as text. The
 * copying methods are const and return a new value, so a caller has to store the result for a
 * change to take effect. copyWith, toJson and toString each go through the fields by hand, so a
 * field added to the class needs its own lines in all three.
 */
#include "feature/module/domain/module_repository_state_data.h"

// Starts from a full copy and overwrites only the fields whose optional holds a value. Unset means
// keep, which is not the same as a set default: chainedBusNumber given as 0 clears the bus, while
// left unset it keeps, say, bus 3.
ModuleRepositoryStateData ModuleRepositoryStateData::copyWith(const Changes &c) const
{
    ModuleRepositoryStateData d = *this;
    if (c.isLoadedInCreator)
        d.isLoadedInCreator = *c.isLoadedInCreator;
    if (c.chainedBusNumber)
        d.chainedBusNumber = *c.chainedBusNumber;
    if (c.chainedBusColorValue)
        d.chainedBusColorValue = *c.chainedBusColorValue;
    if (c.secondChainedBusNumber)
        d.secondChainedBusNumber = *c.secondChainedBusNumber;
    if (c.secondChainedBusColorValue)
        d.secondChainedBusColorValue = *c.secondChainedBusColorValue;
    if (c.pathLabel)
        d.pathLabel = *c.pathLabel;
    if (c.secondSlotPathLabel)
        d.secondSlotPathLabel = *c.secondSlotPathLabel;
    if (c.isSecondSlotLoadedInCreator)
        d.isSecondSlotLoadedInCreator = *c.isSecondSlotLoadedInCreator;
    // Replaces the whole list without merging; a set but empty list drops every part.
    if (c.splitParts)
        d.splitParts = *c.splitParts;
    if (c.hostIndex)
        d.hostIndex = *c.hostIndex;
    return d;
}

ModuleRepositoryStateData ModuleRepositoryStateData::creatorUnloadedState() const
{
    // Starts from the defaults, so a field added later is reset too unless it is copied here as
    // hostIndex is.
    ModuleRepositoryStateData d;
    d.hostIndex = hostIndex;
    return d;
}

Json ModuleRepositoryStateData::toJson() const
{
    Json j = Json::object();
    j["isLoadedInCreator"] = isLoadedInCreator;
    j["chainedBusNumber"] = chainedBusNumber;
    j["chainedBusColorValue"] = chainedBusColorValue;
    j["pathLabel"] = JsonUtil::toJson(pathLabel);
    j["secondSlotPathLabel"] = JsonUtil::toJson(secondSlotPathLabel);
    // Created as an array up front so that a module without parts writes [] and not null.
    Json parts = Json::array();
    for (const auto &p : splitParts)
        parts.push_back(p.toJson());
    j["splitParts"] = parts;
    j["hostIndex"] = hostIndex;
    j["isSecondSlotLoadedInCreator"] = isSecondSlotLoadedInCreator;
    j["secondChainedBusNumber"] = secondChainedBusNumber;
    j["secondChainedBusColorValue"] = secondChainedBusColorValue;
    return j;
}

QString ModuleRepositoryStateData::toString() const
{
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList parts;
    for (const auto &p : splitParts)
        parts << p.toString();
    return QStringLiteral("ModuleRepositoryStateData(\n  isLoadedInCreator: ") + b(isLoadedInCreator) +
        QStringLiteral(",\n  chainedBusNumber: ") + QString::number(chainedBusNumber) + QStringLiteral(",\n  chainedBusColorValue: ") +
        QString::number(chainedBusColorValue) + QStringLiteral(",\n  pathLabel: ") + pathLabel +
        QStringLiteral(",\n  secondSlotPathLabel: ") + secondSlotPathLabel + QStringLiteral(",\n  isSecondSlotLoadedInCreator: ") +
        b(isSecondSlotLoadedInCreator) + QStringLiteral(",\n  splitParts: [") + parts.join(QStringLiteral(", ")) + QStringLiteral("]") +
        QStringLiteral(",\n  hostIndex: ") + QString::number(hostIndex) + QStringLiteral(",\n  secondChainedBusNumber: ") +
        QString::number(secondChainedBusNumber) + QStringLiteral(",\n  secondChainedBusColorValue: ") +
        QString::number(secondChainedBusColorValue) + QStringLiteral("\n)");
}

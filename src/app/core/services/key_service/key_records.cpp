/*
 * Renders each key record as readable text. Equality works on the fields and not on this text,
 * which may leave fields out or show an index plus one.
 */
#include "core/services/key_service/key_records.h"

#include <QStringList>

QString SideChainIndicatorKey::toString() const
{
    return QStringLiteral("sidechain_indicator_") +
        QStringList{QStringLiteral("creator_") + QString::number(creatorIndex), QStringLiteral("path_") + QString::number(pathIndex),
                    QStringLiteral("slot_") + QString::number(slot), secondary ? QStringLiteral("secondary") : QStringLiteral("primary")}
            .join(QLatin1Char('_'));
}

QString IoButtonKey::toString() const
{
    // The order of the tests decides: with outputBus 2 and input "A" both set, the result is
    // "output_bus_2".
    if (outputBus)
        return QStringLiteral("output_bus_") + QString::number(*outputBus);
    if (inputBus)
        return QStringLiteral("input_bus_") + QString::number(*inputBus);
    if (input)
        return QStringLiteral("input_") + *input;
    if (output)
        return QStringLiteral("output_") + *output;
    if (!hostIndex)
        return QStringLiteral("path_") + QString::number(pathIndex);
    // Host 0 and path 1 give "host_1_path_2"; the forms above print their numbers as stored.
    return QStringLiteral("host_%1_path_%2").arg(*hostIndex + 1).arg(pathIndex + 1);
}

QString PathLabelKey::toString() const
{
    return QStringLiteral("path_") + QString::number(creatorPathIndex + 1) + QStringLiteral("_label_") + label;
}

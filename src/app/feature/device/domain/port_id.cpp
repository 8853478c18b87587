/*
 * Writes a port id as JSON and as text, leaving the direction's form to PortMode.
 */
#include "feature/device/domain/port_id.h"

Json PortId::toJson() const
{
    Json out = Json::object();
    out["index"] = index;
    out["mode"] = mode.toJson();
    return out;
}

QString PortId::toString() const
{
    return QStringLiteral("PortId {index: %1, mode: %2}").arg(index).arg(mode.toString());
}

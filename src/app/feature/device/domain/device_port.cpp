/*
 * Builds the JSON object of a port, nesting the port id and adding the slot numbers in list order.
 */
#include "feature/device/domain/device_port.h"

Json DevicePort::toJson() const
{
    Json slots = Json::array();
    for (int s : compatibleSlots)
        slots.push_back(s);
    Json out = Json::object();
    out["id"] = id.toJson();
    out["name"] = JsonUtil::toJson(name);
    out["owner"] = owner;
    out["compatibleSlots"] = std::move(slots);
    return out;
}

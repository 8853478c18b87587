/*
 * Writes and reads one gang member as a JSON object. Reading refuses a value of the wrong shape
 * instead of filling in defaults.
 */
#include "feature/gang/domain/ganged_module.h"

#include <limits>

Json GangedModule::toJson() const
{
    Json j = Json::object();
    j["hostDeviceUrl"] = JsonUtil::toJson(hostDeviceUrl);
    j["slotNumber"] = slotNumber;
    return j;
}

GangedModule GangedModule::fromJson(const Json &map)
{
    if (!map.is_object())
        throw JsonFormatError("GangedModule: not an object");
    GangedModule m;
    m.hostDeviceUrl = JsonUtil::reqString(map, "hostDeviceUrl");
    const auto slot = JsonUtil::reqInt(map, "slotNumber");
    // Tested before narrowing, so an oversized number cannot wrap round to a different slot.
    if (slot < std::numeric_limits<int>::min() || slot > std::numeric_limits<int>::max())
        throw JsonFormatError("slotNumber: out of range");
    m.slotNumber = int(slot);
    return m;
}

QString GangedModule::toString() const
{
    return QStringLiteral("GangedModule(hostDeviceUrl: %1, slotNumber: %2)").arg(hostDeviceUrl).arg(slotNumber);
}

/*
 * Writes a control change out in two forms, as a JSON object and as one line of text, both with
 * the same four values.
 */
#include "feature/module/domain/control_update.h"

Json ControlUpdate::toJson() const
{
    Json j = Json::object();
    j["name"] = JsonUtil::toJson(name);
    j["riveDatumIndex"] = riveDatumIndex;
    j["oldValue"] = oldValue;
    j["newValue"] = newValue;
    return j;
}

QString ControlUpdate::toString() const
{
    return QStringLiteral("ControlUpdate(name: %1, riveDatumIndex: %2, oldValue: %3, newValue: %4)")
        .arg(name)
        .arg(riveDatumIndex)
        .arg(oldValue)
        .arg(newValue);
}

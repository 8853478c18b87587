#pragma once

#include "feature/device/domain/guid.h"
#include "feature/device/domain/model_description.h"
#include "feature/module/domain/rive_datum.h"

#include <QList>
#include <QString>

// One saved set of faceplate values for a module model.
class ModulePreset {
public:
    QString fileName;  // as the user typed it
    ModelDescription moduleDescription;
    GUID guid;
    // The saving module's boards, in its board-list order.
    QList<RiveDatum> controlData;
};

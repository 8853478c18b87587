#pragma once

#include "feature/host/domain/module_drag_object.h"

#include <QMimeData>

// The drag payload of module tiles and grid cells. Drop targets accept only
// this private type and read the object back with from().
class ModuleDragMimeData : public QMimeData {
    Q_OBJECT
public:
    static const QString mimeType;  // "application/x-morvi-module-drag"

    explicit ModuleDragMimeData(ModuleDragObject object);
    const ModuleDragObject &object() const { return m_object; }

    // The object of a drag started by this process, or nullptr.
    static const ModuleDragObject *from(const QMimeData *data);

private:
    ModuleDragObject m_object;
};

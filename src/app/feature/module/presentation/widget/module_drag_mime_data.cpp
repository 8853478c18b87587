#include "feature/module/presentation/widget/module_drag_mime_data.h"

const QString ModuleDragMimeData::mimeType = QStringLiteral("application/x-morvi-module-drag");

ModuleDragMimeData::ModuleDragMimeData(ModuleDragObject object) : m_object(std::move(object))
{
    // The bytes only mark the type; the object itself never leaves the process.
    setData(mimeType, QByteArray::number(m_object.moduleRepository ? m_object.moduleRepository->id() : -1));
}

const ModuleDragObject *ModuleDragMimeData::from(const QMimeData *data)
{
    auto *own = qobject_cast<const ModuleDragMimeData *>(data);
    return own && own->hasFormat(mimeType) ? &own->m_object : nullptr;
}

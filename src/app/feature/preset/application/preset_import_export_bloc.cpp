/*
 * Gives the import and export state its text form, with each status as its enum number (0 initial
 * to 3 failure), and sets up a bloc without event handlers.
 */
#include "feature/preset/application/preset_import_export_bloc.h"

QString PresetImportExportState::toString() const
{
    return QStringLiteral("PresetImportExportState(import: %1 \"%2\", export: %3 \"%4\")")
        .arg(int(importStatus))
        .arg(importMessage)
        .arg(int(exportStatus))
        .arg(exportMessage);
}

PresetImportExportBloc::PresetImportExportBloc(PresetFileRepository &repository)
    : Bloc(PresetImportExportState{}, morvi::EventPolicy::concurrent), m_repository(repository)
{
}

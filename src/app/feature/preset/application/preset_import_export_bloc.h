#pragma once

#include "state/bloc.h"

#include <QString>

class PresetFileRepository;

enum class PresetTransferStatus { initial, inProgress, success, failure };

// Where preset import and export stand; both start initial, without text.
class PresetImportExportState {
public:
    PresetTransferStatus importStatus = PresetTransferStatus::initial;
    PresetTransferStatus exportStatus = PresetTransferStatus::initial;
    QString importMessage;
    QString exportMessage;

    QString toString() const;
    friend bool operator==(const PresetImportExportState &, const PresetImportExportState &) = default;
};

class PresetImportExportEvent {
public:
    virtual ~PresetImportExportEvent() = default;
};

// Made by the root over the preset repository; nothing sends it events yet.
class PresetImportExportBloc : public morvi::Bloc<PresetImportExportEvent, PresetImportExportState> {
public:
    explicit PresetImportExportBloc(PresetFileRepository &repository);

    PresetFileRepository &repository() const { return m_repository; }

private:
    PresetFileRepository &m_repository;
};

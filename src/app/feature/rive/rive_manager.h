#pragma once

#include "feature/rive/rive_repository.h"

#include <QHash>

// One per device manager: all modules of one model share one decoded board
// file, all modules share the one metering file. Entries are never removed.
class RiveManager : public RiveRepository {
public:
    void storeBoardRiveFile(const ModelDescription &modelDescription, RiveFilePtr file) override;
    RiveFilePtr getBoardRiveFile(const ModelDescription &modelDescription) const override;
    void storeMeteringRiveFile(RiveFilePtr file) override;
    RiveFilePtr meteringRiveFile() const override { return m_meteringFile; }

    int boardFileCount() const { return static_cast<int>(m_boardFiles.size()); }

private:
    QHash<ModelDescription, RiveFilePtr> m_boardFiles;
    RiveFilePtr m_meteringFile;
};

/*
 * Keeps decoded files by shared pointer, one per model plus one for metering, so replacing an
 * entry leaves its current holders their old file.
 */
#include "feature/rive/rive_manager.h"

void RiveManager::storeBoardRiveFile(const ModelDescription &modelDescription, RiveFilePtr file)
{
    m_boardFiles.insert(modelDescription, std::move(file));
}

RiveFilePtr RiveManager::getBoardRiveFile(const ModelDescription &modelDescription) const
{
    // Asking before storing gives nothing instead of failing.
    return m_boardFiles.value(modelDescription);
}

void RiveManager::storeMeteringRiveFile(RiveFilePtr file)
{
    m_meteringFile = std::move(file);
}

#pragma once

#include "feature/device/domain/model_description.h"
#include "riv/riv_file.h"

#include <memory>

// A decoded animation file, shared by every view that shows it.
using RiveFilePtr = std::shared_ptr<const morvi::riv::File>;

// The cache of decoded faceplate files that module repositories use.
class RiveRepository {
public:
    virtual ~RiveRepository() = default;
    // Puts the board file of a model in, replacing an earlier one.
    virtual void storeBoardRiveFile(const ModelDescription &modelDescription, RiveFilePtr file) = 0;
    // The board file stored for the model; null when none was stored.
    virtual RiveFilePtr getBoardRiveFile(const ModelDescription &modelDescription) const = 0;
    // The one metering file: the one stored last wins.
    virtual void storeMeteringRiveFile(RiveFilePtr file) = 0;
    virtual RiveFilePtr meteringRiveFile() const = 0;
};

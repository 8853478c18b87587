#pragma once

#include "libmorvi/domain/client_models.h"
#include "libmorvi/domain/guid.h"
#include "libmorvi/domain/model_description.h"

#include "riv/riv_file.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

namespace libmorvi {

using RiveFilePtr = std::shared_ptr<const morvi::riv::File>;

// A module's faceplate: the bytes as the module served them, kept as they
// are for the views (encoding a large picture again stalled the loop), and
// the picture they decode to, null when they do not.
struct FacePlate {
    QByteArray bytes;
    QImage image;
    bool isNull() const { return image.isNull(); }
};

class ModuleEntity : public ModuleLibmorvi {
public:
    // Null when the module did not serve one.
    RiveFilePtr boardRiveFile;
    FacePlate facePlate;
    GUID guid;
    // Null when the module did not serve one.
    RiveFilePtr meteringRiveFile;
    ModelDescription modelDescription;
    QStringList portNames;
    QString serialNumber;
    QString role;
};

// What the module data repository read and downloaded of a module.
class Module final : public ModuleEntity {
public:
    Module() = default;
    Module(RiveFilePtr boardRiveFile, FacePlate facePlate, GUID guid, RiveFilePtr meteringRiveFile, ModelDescription modelDescription,
           QStringList portNames, QString serialNumber, QString role)
    {
        this->boardRiveFile = std::move(boardRiveFile);
        this->facePlate = std::move(facePlate);
        this->guid = std::move(guid);
        this->meteringRiveFile = std::move(meteringRiveFile);
        this->modelDescription = std::move(modelDescription);
        this->portNames = std::move(portNames);
        this->serialNumber = std::move(serialNumber);
        this->role = std::move(role);
    }
};

}  // namespace libmorvi

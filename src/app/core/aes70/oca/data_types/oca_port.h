#pragma once

#include "core/aes70/oca/data_types/oca_o_no.h"
#include "core/aes70/oca/data_types/oca_port_id.h"

class BinaryStream;

// A port of a worker, as GetPorts reports it.
class OcaPort {
public:
    OcaONo owner;
    OcaPortId id;
    QString name;

    static OcaPort deserialize(BinaryStream &stream);
    QString toString() const;
    static QString typeName() { return QStringLiteral("OcaPort"); }

    friend bool operator==(const OcaPort &, const OcaPort &) = default;
};

/*
 * Decodes and prints a worker's port: owner number, port id, then name.
 */
#include "core/aes70/oca/data_types/oca_port.h"

#include "core/aes70/ocp1/binary_stream.h"

OcaPort OcaPort::deserialize(BinaryStream &stream)
{
    OcaPort port;
    port.owner = OcaONo::deserialize(stream);
    port.id = OcaPortId::deserialize(stream);
    port.name = stream.readString();
    return port;
}

QString OcaPort::toString() const
{
    // A single arg() call fills the places in one pass, so a port name containing "%1" is kept
    // intact.
    return QStringLiteral("OcaPort {owner: %1, id: %2, name: %3}").arg(owner.toString(), id.toString(), name);
}

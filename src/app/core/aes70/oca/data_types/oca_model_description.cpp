/*
 * Decodes a model description from three consecutive strings: manufacturer, name and version, in
 * that order.
 */
#include "core/aes70/oca/data_types/oca_model_description.h"

#include "core/aes70/ocp1/binary_stream.h"

OcaModelDescription OcaModelDescription::deserialize(BinaryStream &stream)
{
    OcaModelDescription d;
    d.manufacturer = stream.readString();
    d.name = stream.readString();
    d.version = stream.readString();
    return d;
}

QString OcaModelDescription::toString() const
{
    // The three-argument arg() substitutes in one pass, so a "%2" inside a device's text stays as
    // it is.
    return QStringLiteral("OcaModelDescription {manufacturer: %1, name: %2, version: %3}").arg(manufacturer, name, version);
}

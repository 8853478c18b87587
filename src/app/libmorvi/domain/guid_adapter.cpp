/*
 * Converts a GUID to and from its stored record by handing its three lists to GuidRecord, which
 * also drives this adapter for bare payloads.
 */
#include "libmorvi/domain/guid_adapter.h"

#include "feature/device/domain/guid_adapter.h"

using morvi::box::BinaryReader;
using morvi::box::BinaryWriter;
using morvi::box::TypeRegistry;

namespace libmorvi {

void GUIDAdapter::write(BinaryWriter &writer, const GUID &guid) const
{
    GuidRecord::write(writer, guid.mfrCode, guid.modelCode, guid.reserved);
}

GUID GUIDAdapter::read(BinaryReader &reader) const
{
    // The names bind by position, and the GUID's fields are all lists of ints, so a swapped order
    // would still compile.
    auto [mfrCode, modelCode, reserved] = GuidRecord::read(reader, "libmorvi GUID");
    return GUID(std::move(mfrCode), std::move(modelCode), std::move(reserved));
}

QByteArray GUIDAdapter::encodePayload(const GUID &guid)
{
    return GuidRecord::encodeWith<GUIDAdapter>(guid);
}

GUID GUIDAdapter::decodePayload(QByteArrayView payload)
{
    return GuidRecord::decodeWith<GUIDAdapter, GUID>(payload);
}

}  // namespace libmorvi

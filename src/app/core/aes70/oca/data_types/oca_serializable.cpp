/*
 * Measures a value by a full trial serialization, so a serialize() that throws makes the size
 * query throw too.
 */
#include "core/aes70/oca/data_types/oca_serializable.h"

#include "core/aes70/ocp1/binary_stream.h"

qsizetype OcaSerializable::encodedSize() const
{
    BinaryStream aside;
    serialize(aside);
    return aside.writtenSize();
}

/*
 * Keeps each adapter twice: in an array by id, which finds the reader for a type byte, and in
 * registration order, which decides the writer of an object value.
 */
#include "box/type_registry.h"

#include "box/box_error.h"

namespace morvi::box {

void TypeRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter)
{
    const int id = adapter->typeId();
    if (id < 0 || id > MaxTypeId)
        throw BoxError(QStringLiteral("TypeId %1 not allowed.").arg(id));
    if (m_byId[id])
        throw BoxError(QStringLiteral("There is already a TypeAdapter for typeId %1.").arg(id));
    m_byId[id] = adapter;
    m_ordered.push_back(std::move(adapter));
}

bool TypeRegistry::isRegistered(int typeId) const
{
    return typeId >= 0 && typeId <= MaxTypeId && m_byId[typeId] != nullptr;
}

const TypeAdapter *TypeRegistry::adapterForByte(std::uint8_t typeByte) const
{
    if (typeByte < TypeByte::RegisteredOffset)
        return nullptr;
    // A type byte is the id plus 32, so 255 gives index 223, the last slot, and needs no upper
    // check.
    return m_byId[typeByte - TypeByte::RegisteredOffset].get();
}

const TypeAdapter *TypeRegistry::adapterForValue(const Value &value) const
{
    if (value.kind() != Value::Kind::Object)
        return nullptr;
    const std::type_index type = value.toObject().type;
    for (const auto &a : m_ordered) {
        if (a->type() == type)
            return a.get();
    }
    // Runs only after the whole exact pass, so a broad accepts() registered earlier cannot take a
    // value that has its own adapter.
    for (const auto &a : m_ordered) {
        if (a->accepts(value))
            return a.get();
    }
    return nullptr;
}

}  // namespace morvi::box

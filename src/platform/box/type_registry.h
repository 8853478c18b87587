#pragma once

#include "box/binary_io.h"
#include "box/value.h"

#include <array>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace morvi::box {

// Writes and reads the payload of one registered type.
class TypeAdapter {
public:
    virtual ~TypeAdapter() = default;

    // The registered id, 0 to 223; files carry it plus 32.
    virtual int typeId() const = 0;
    // The C++ type whose values this adapter writes.
    virtual std::type_index type() const = 0;
    // True for a value that belongs to this adapter's type without being
    // exactly of it; asked only when no adapter has the exact type.
    virtual bool accepts(const Value &) const { return false; }

    virtual void writeValue(BinaryWriter &writer, const Value &value) const = 0;
    virtual Value readValue(BinaryReader &reader) const = 0;
};

// Base of an adapter for the C++ type T: values are Value::of(T).
template<class T>
class TypeAdapterOf : public TypeAdapter {
public:
    std::type_index type() const final { return typeid(T); }

    virtual void write(BinaryWriter &writer, const T &object) const = 0;
    virtual T read(BinaryReader &reader) const = 0;

    void writeValue(BinaryWriter &writer, const Value &value) const final { write(writer, *value.as<T>()); }
    Value readValue(BinaryReader &reader) const final { return Value::of<T>(read(reader)); }
};

// An adapter made of two callbacks.
template<class T>
class CallbackAdapter final : public TypeAdapterOf<T> {
public:
    using WriteFn = std::function<void(BinaryWriter &, const T &)>;
    using ReadFn = std::function<T(BinaryReader &)>;

    CallbackAdapter(int typeId, WriteFn write, ReadFn read) : m_typeId(typeId), m_write(std::move(write)), m_read(std::move(read)) {}

    int typeId() const override { return m_typeId; }
    void write(BinaryWriter &w, const T &object) const override { m_write(w, object); }
    T read(BinaryReader &r) const override { return m_read(r); }

private:
    int m_typeId;
    WriteFn m_write;
    ReadFn m_read;
};

// The adapters known to a store, by id and in registration order. The three
// internal types (date-time with zone flag, date-time, big integer) are built
// into the codec and need no adapter.
class TypeRegistry {
public:
    static constexpr int MaxTypeId = 223;

    // Refuses an id outside 0 to 223 ("TypeId N not allowed.") and a second
    // adapter for an id ("There is already a TypeAdapter for typeId N.").
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);

    template<class T>
    void registerAdapter(int typeId, typename CallbackAdapter<T>::WriteFn write, typename CallbackAdapter<T>::ReadFn read)
    {
        registerAdapter(std::make_shared<const CallbackAdapter<T>>(typeId, std::move(write), std::move(read)));
    }

    bool isRegistered(int typeId) const;

    // The adapter for a type byte of a file (id + 32), or nullptr.
    const TypeAdapter *adapterForByte(std::uint8_t typeByte) const;
    // The adapter that writes an Object value: exact type first, else the
    // first registered one that accepts it; nullptr when none does.
    const TypeAdapter *adapterForValue(const Value &value) const;

private:
    std::array<std::shared_ptr<const TypeAdapter>, MaxTypeId + 1> m_byId{};
    std::vector<std::shared_ptr<const TypeAdapter>> m_ordered;
};

}  // namespace morvi::box

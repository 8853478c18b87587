#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <variant>

class BinaryStream;

// A serializable value held by copy: small ones (the mute state, a port id,
// a blob's handle) in place, so that a routing write of hundreds of values
// allocates nothing per value; larger ones on the heap, shared.
class HeldSerializable {
public:
    static constexpr std::size_t inlineSize = 32;

    template<class T>
    requires std::derived_from<T, OcaSerializable>
    explicit HeldSerializable(const T &v)
    {
        if constexpr (fitsInline<T>()) {
            ::new (static_cast<void *>(m_storage)) T(v);
            m_ops = &opsFor<T>;
        } else {
            m_shared = std::make_shared<T>(v);
        }
    }
    explicit HeldSerializable(std::shared_ptr<const OcaSerializable> v) : m_shared(std::move(v)) {}
    HeldSerializable(const HeldSerializable &o) : m_shared(o.m_shared), m_ops(o.m_ops)
    {
        if (m_ops)
            m_ops->copy(m_storage, o.m_storage);
    }
    HeldSerializable &operator=(const HeldSerializable &o)
    {
        if (this != &o) {
            reset();
            m_shared = o.m_shared;
            m_ops = o.m_ops;
            if (m_ops)
                m_ops->copy(m_storage, o.m_storage);
        }
        return *this;
    }
    ~HeldSerializable() { reset(); }

    // The value, or null for an empty shared one.
    const OcaSerializable *get() const { return m_ops ? m_ops->get(m_storage) : m_shared.get(); }
    // Whether writeTo() serves: an inline value whose type writes its fixed
    // bytes by pointer (char *writeTo(char *) const).
    bool writesDirectly() const { return m_ops && m_ops->writeTo; }
    // Writes the value at `out`, returns the end; only when writesDirectly().
    char *writeTo(char *out) const { return m_ops->writeTo(m_storage, out); }

private:
    struct Ops {
        void (*copy)(void *to, const void *from);
        void (*destroy)(void *at);
        const OcaSerializable *(*get)(const void *at);
        char *(*writeTo)(const void *at, char *out);
    };
    template<class T>
    static constexpr bool fitsInline()
    {
        return sizeof(T) <= inlineSize && alignof(T) <= alignof(std::max_align_t) && std::is_nothrow_copy_constructible_v<T>;
    }
    template<class T>
    static constexpr char *(*directWriter())(const void *, char *)
    {
        if constexpr (requires(const T &v, char *out) {
                          {
                              v.writeTo(out)
                              } -> std::same_as<char *>;
                      })
            return [](const void *at, char *out) { return static_cast<const T *>(at)->writeTo(out); };
        else
            return nullptr;
    }
    template<class T>
    static constexpr Ops opsFor = {
        [](void *to, const void *from) { ::new (to) T(*static_cast<const T *>(from)); },
        [](void *at) { static_cast<T *>(at)->~T(); },
        [](const void *at) -> const OcaSerializable * { return static_cast<const T *>(at); },
        directWriter<T>(),
    };
    void reset()
    {
        if (m_ops)
            m_ops->destroy(m_storage);
        m_ops = nullptr;
    }

    alignas(std::max_align_t) unsigned char m_storage[inlineSize];
    std::shared_ptr<const OcaSerializable> m_shared;
    const Ops *m_ops = nullptr;
};

// One command parameter; its encoding follows its type: bool one byte 1/0,
// int ONE byte (its low 8 bits, what the devices expect), String counted
// UTF-8, double float32, anything serializable by its own form.
class Ocp1Parameter {
public:
    Ocp1Parameter(bool v) : m_value(v) {}
    Ocp1Parameter(int v) : m_value(v) {}
    Ocp1Parameter(const QString &v) : m_value(v) {}
    Ocp1Parameter(double v) : m_value(v) {}
    Ocp1Parameter(const char *) = delete;  // would silently become a bool
    template<class T>
    requires std::derived_from<T, OcaSerializable> Ocp1Parameter(const T &v) : m_value(HeldSerializable(v)) {}
    explicit Ocp1Parameter(std::shared_ptr<const OcaSerializable> v) : m_value(HeldSerializable(std::move(v))) {}

    // Fails with "Unknown parameter type " and the type name for a value it
    // cannot encode (an empty serializable).
    void serialize(BinaryStream &stream) const;
    // The bytes serialize() writes; fails like it.
    qsizetype encodedSize() const;
    // Whether writeTo() serves: a bool, int, double or a fixed-size value
    // that writes itself by pointer; texts and the rest go through a stream.
    bool writesDirectly() const;
    // Writes the encodedSize() bytes at `out`, returns the end; only when
    // writesDirectly().
    char *writeTo(char *out) const;

private:
    std::variant<bool, int, QString, double, HeldSerializable> m_value;
};

// The parameter block: the count byte, then each parameter in order.
class Ocp1Parameters {
public:
    Ocp1Parameters(int parameterCount, std::optional<QList<Ocp1Parameter>> parameters)
        : _parameterCount(parameterCount), _parameters(std::move(parameters))
    {
    }

    void serialize(BinaryStream &stream) const;

private:
    int _parameterCount;
    std::optional<QList<Ocp1Parameter>> _parameters;
};

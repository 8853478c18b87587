#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace morvi::box {

class Value;

// One entry of a map value; maps keep their entries in insertion order.
struct MapEntry;

using ValueList = std::vector<Value>;
using ValueMap = std::vector<MapEntry>;

// A date-time as the store keeps it: milliseconds since the epoch and whether
// the time is UTC (false: local time).
struct DateTime {
    std::int64_t msSinceEpoch = 0;
    bool isUtc = false;

    static DateTime fromQDateTime(const QDateTime &dt);
    QDateTime toQDateTime() const;
    bool operator==(const DateTime &) const = default;
};

// An integer of any size, kept as its decimal text ("-123").
struct BigInt {
    QByteArray decimal;
    bool operator==(const BigInt &) const = default;
};

// A value of a registered record or enumeration type. The C++ type decides
// which adapter writes it.
struct Object {
    std::type_index type = typeid(void);
    std::shared_ptr<const void> data;
    const char *typeName = "";
    bool (*equal)(const void *, const void *) = nullptr;

    bool operator==(const Object &other) const;
};

// A typed value of the store: what a box holds under a key and what record
// fields carry.
class Value {
public:
    enum class Kind {
        Null,
        Int,
        Double,
        Bool,
        Text,
        Bytes,
        IntList,
        DoubleList,
        BoolList,
        TextList,
        List,
        Map,
        DateTime,
        BigInt,
        Object,
    };

    Value() = default;
    Value(std::nullptr_t) {}
    template<class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T v) : m_data(std::int64_t(v)) {}
    Value(double v) : m_data(v) {}
    Value(bool v) : m_data(v) {}
    Value(const QString &v) : m_data(v) {}
    Value(const char *utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(const QByteArray &bytes) : m_data(bytes) {}
    Value(std::vector<std::int64_t> v) : m_data(std::move(v)) {}
    Value(std::vector<double> v) : m_data(std::move(v)) {}
    Value(std::vector<bool> v) : m_data(std::move(v)) {}
    Value(const QStringList &v) : m_data(v) {}
    Value(ValueList v);
    Value(ValueMap v);
    Value(const DateTime &v) : m_data(v) {}
    Value(const QDateTime &v) : m_data(DateTime::fromQDateTime(v)) {}
    Value(const BigInt &v) : m_data(v) {}
    Value(const Object &v) : m_data(v) {}

    // Wraps a value of a registered type; it is written by that type's adapter.
    template<class T>
    static Value of(T v)
    {
        Object o;
        o.type = typeid(T);
        o.data = std::make_shared<const T>(std::move(v));
        o.typeName = typeid(T).name();
        if constexpr (requires(const T &a, const T &b) { a == b; }) {
            o.equal = [](const void *a, const void *b) { return *static_cast<const T *>(a) == *static_cast<const T *>(b); };
        }
        return Value(o);
    }

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Accessors throw BoxError when the value holds another kind.
    std::int64_t toInt() const;
    double toDouble() const;
    bool toBool() const;
    QString toText() const;
    QByteArray toBytes() const;
    const std::vector<std::int64_t> &toIntList() const;
    const std::vector<double> &toDoubleList() const;
    const std::vector<bool> &toBoolList() const;
    const QStringList &toTextList() const;
    const ValueList &toList() const;
    const ValueMap &toMap() const;
    DateTime toDateTime() const;
    BigInt toBigInt() const;
    const Object &toObject() const;

    // The record behind an Object value, or nullptr when it is of another type.
    template<class T>
    const T *as() const
    {
        if (kind() != Kind::Object)
            return nullptr;
        const Object &o = std::get<Object>(m_data);
        if (o.type != std::type_index(typeid(T)))
            return nullptr;
        return static_cast<const T *>(o.data.get());
    }

    bool operator==(const Value &other) const;

private:
    friend struct MapEntry;
    using Data = std::variant<std::monostate, std::int64_t, double, bool, QString, QByteArray, std::vector<std::int64_t>,
                              std::vector<double>, std::vector<bool>, QStringList, std::shared_ptr<const ValueList>,
                              std::shared_ptr<const ValueMap>, DateTime, BigInt, Object>;
    Data m_data;
};

struct MapEntry {
    Value key;
    Value value;
    bool operator==(const MapEntry &) const = default;
};

// A box key: an unsigned 32-bit integer or a text of at most 255 UTF-8 bytes.
class Key {
public:
    // Throws BoxError for an integer outside 0 to 4294967295.
    template<class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Key(T v)
        : m_data(checkedInt(std::int64_t(v), std::is_signed_v<T> || v <= T(0xFFFFFFFFu)))
    {
    }
    Key(const QString &v) : m_data(v) {}
    Key(const char *utf8) : m_data(QString::fromUtf8(utf8)) {}

    bool isInt() const { return m_data.index() == 0; }
    std::uint32_t toInt() const { return std::get<0>(m_data); }
    const QString &toText() const { return std::get<1>(m_data); }
    QString toDisplay() const;

    bool operator==(const Key &) const = default;
    // Integer keys first in ascending order, then text keys.
    bool operator<(const Key &other) const;

private:
    static std::uint32_t checkedInt(std::int64_t v, bool fits);
    std::variant<std::uint32_t, QString> m_data;
};

}  // namespace morvi::box

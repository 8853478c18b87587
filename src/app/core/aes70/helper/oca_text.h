#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <concepts>
#include <optional>
#include <type_traits>

// Diagnostic text of the values the codec handles, in the forms the log uses:
// lists as "[a, b]", a missing value as "null".
template<class T>
QString ocaText(const T &value);

template<class T>
QString ocaText(const QList<T> &list)
{
    QStringList parts;
    parts.reserve(list.size());
    for (const auto &item : list)
        parts << ocaText(item);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template<class T>
QString ocaText(const std::optional<T> &value)
{
    return value ? ocaText(*value) : QStringLiteral("null");
}

QString ocaVariantText(const QVariant &value);

template<class T>
QString ocaText(const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_floating_point_v<T>)
        return QString::number(value);
    else if constexpr (std::is_integral_v<T>)
        return QString::number(value);
    else if constexpr (std::is_same_v<T, QString>)
        return value;
    else if constexpr (std::is_same_v<T, QVariant>)
        return ocaVariantText(value);
    else
        return value.toString();
}

// Type name of a result value, for the text of a response.
template<class T>
QString ocaTypeName()
{
    if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("bool");
    else if constexpr (std::is_same_v<T, double>)
        return QStringLiteral("double");
    else if constexpr (std::is_integral_v<T>)
        return QStringLiteral("int");
    else if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("String");
    else if constexpr (requires { T::typeName(); })
        return T::typeName();
    else
        return QStringLiteral("Object");
}

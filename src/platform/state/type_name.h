#pragma once

#include <QString>

#include <string>
#include <type_traits>
#include <typeinfo>

namespace morvi {

// Readable name of a type: demangled, without template noise of the kit.
std::string demangle(const std::type_info &info);

template<typename T>
std::string typeName()
{
    return demangle(typeid(T));
}

template<typename T>
std::string typeNameOf(const T &value)
{
    return demangle(typeid(value));
}

// Text form of a value: its toString() when it has one, else its type name.
template<typename T>
std::string describe(const T &value)
{
    if constexpr (requires {
                      {
                          value.toString()
                          } -> std::convertible_to<QString>;
                  })
        return QString(value.toString()).toStdString();
    else if constexpr (requires {
                           {
                               value.toString()
                               } -> std::convertible_to<std::string>;
                       })
        return std::string(value.toString());
    else
        return typeNameOf(value);
}

}  // namespace morvi

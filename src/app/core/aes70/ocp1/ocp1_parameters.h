#pragma once

#include "core/aes70/oca/data_types/oca_serializable.h"

#include <QList>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>
#include <variant>

class BinaryStream;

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
    template <class T>
        requires std::derived_from<T, OcaSerializable>
    Ocp1Parameter(const T &v) : m_value(std::shared_ptr<const OcaSerializable>(std::make_shared<T>(v)))
    {
    }
    explicit Ocp1Parameter(std::shared_ptr<const OcaSerializable> v) : m_value(std::move(v)) {}

    // Fails with "Unknown parameter type " and the type name for a value it
    // cannot encode (an empty serializable).
    void serialize(BinaryStream &stream) const;

private:
    std::variant<bool, int, QString, double, std::shared_ptr<const OcaSerializable>> m_value;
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

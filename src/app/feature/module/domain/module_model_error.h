#pragma once

#include <QString>

#include <stdexcept>

// A reader failure: what was being read (with the input) and the error caught
// on the way.
class ModuleModelParseError : public std::runtime_error {
public:
    ModuleModelParseError(const QString &message, const QString &cause)
        : std::runtime_error((message + QStringLiteral(" ") + cause).toStdString()), message(message), cause(cause)
    {
    }
    QString message;
    QString cause;
};

#pragma once

#include <QString>

#include <stdexcept>

namespace morvi::box {

// Every failure of the box store: bad input, unreadable frames, I/O errors.
class BoxError : public std::runtime_error {
public:
    explicit BoxError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace morvi::box

#pragma once

#include <QString>

#include <exception>

// The failures of the codec layer. Each carries a kind, so that callers and
// tests can tell a short message from a bad value without parsing text.
enum class OcaErrorKind {
    range,  // a read past the end of the bytes, or a count larger than the bytes left
    format,  // bytes that are not a valid encoding (bad UTF-8)
    noElement,  // no value matches (enumeration byte, missing response)
    argument,  // a caller passed inconsistent arguments
    nullValue,  // an answer that had to carry a value carried none
    general,  // any other failure, with its own message
};

class OcaError : public std::exception {
public:
    OcaError(OcaErrorKind kind, QString message);

    OcaErrorKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // The text form used in logs and in wrapping exceptions.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    OcaErrorKind m_kind;
    QString m_message;
    QByteArray m_what;
};

// Text of any exception, for the log lines that quote an underlying error.
QString exceptionText(const std::exception &error);
QString exceptionText(std::exception_ptr error);

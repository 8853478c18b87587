/*
 * Turns errors into the text that logs and wrapping exceptions quote. An OcaError's text is a
 * prefix chosen by its kind plus its message; the exceptionText() overloads extend this to other
 * exceptions.
 */
#include "core/aes70/helper/oca_error.h"

#include <QByteArray>

namespace {
QString kindPrefix(OcaErrorKind kind)
{
    switch (kind) {
    case OcaErrorKind::range: return QStringLiteral("RangeError: ");
    case OcaErrorKind::format: return QStringLiteral("FormatException: ");
    case OcaErrorKind::noElement: return QStringLiteral("Bad state: ");
    case OcaErrorKind::argument: return QStringLiteral("Invalid argument(s): ");
    case OcaErrorKind::nullValue: return QStringLiteral("Null check operator used on a null value: ");
    case OcaErrorKind::general: return QStringLiteral("Exception: ");
    }
    return {};
}
}  // namespace

// m_what comes last in the class, so toString() finds kind and message already set.
OcaError::OcaError(OcaErrorKind kind, QString message) : m_kind(kind), m_message(std::move(message)), m_what(toString().toUtf8()) {}

QString OcaError::toString() const
{
    // For example, nullValue with "the answer carried no value" gives "Null check operator used on
    // a null value: the answer carried no value".
    return kindPrefix(m_kind) + m_message;
}

QString exceptionText(const std::exception &error)
{
    if (auto *oca = dynamic_cast<const OcaError *>(&error))
        return oca->toString();
    return QString::fromUtf8(error.what());
}

QString exceptionText(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return exceptionText(e);
    } catch (...) {
        // Reached when the thrown object does not derive from std::exception.
        return QStringLiteral("unknown error");
    }
}

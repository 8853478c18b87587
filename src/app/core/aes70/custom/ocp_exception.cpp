/*
 * Gives a failed AES70 call its log text and finds out how its transport failed. Both constructors
 * render the text once into m_what, and failureKind() passes the stored cause to
 * transportFailureKind(), which may call back into failureKind() when the cause is itself an
 * OcpException.
 */
#include "core/aes70/custom/ocp_exception.h"

#include "core/aes70/helper/oca_error.h"

QString toString(OcpExceptionCategory category)
{
    switch (category) {
    case OcpExceptionCategory::serializeCommand: return QStringLiteral("serializeCommand");
    case OcpExceptionCategory::transport: return QStringLiteral("transport");
    case OcpExceptionCategory::deserializeResponse: return QStringLiteral("deserializeResponse");
    case OcpExceptionCategory::errorStatus: return QStringLiteral("errorStatus");
    }
    return {};
}

OcpException::OcpException(OcpExceptionCategory category, OcaONo objectNumber, OcaMethodId methodId, std::exception_ptr error)
    : category(category), objectNumber(objectNumber), methodId(methodId), error(std::move(error))
{
    // Runs last because toString() reads the members set above. The public fields can change
    // later, but what() keeps this text.
    m_what = toString().toUtf8();
}

OcpException::OcpException(OcaONo objectNumber, OcaMethodId methodId, OcaStatus status)
    : category(OcpExceptionCategory::errorStatus), objectNumber(objectNumber), methodId(methodId), status(status)
{
    m_what = toString().toUtf8();
}

QString OcpException::toString() const
{
    // Without a status the text comes from the stored error, which reads "null" when the pointer
    // is empty.
    const QString detail = category == OcpExceptionCategory::errorStatus && status ? ::toString(*status) : exceptionText(error);
    // Category and detail go into one arg() call, so a "%1" inside the detail is not taken for a
    // placeholder.
    return QStringLiteral("[AES70 object=%1, method=(%2, %3)]: Error in %4: %5")
        .arg(objectNumber.value)
        .arg(methodId.defLevel)
        .arg(methodId.methodIndex)
        .arg(::toString(category), detail);
}

std::optional<TransportFailureKind> OcpException::failureKind() const
{
    if (category != OcpExceptionCategory::transport)
        return std::nullopt;
    return transportFailureKind(error);
}

std::optional<TransportFailureKind> transportFailureKind(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        // Rethrowing is how the type behind an exception_ptr is found. TimeoutException needs its
        // own handler because it does not derive from TransportFailure.
        std::rethrow_exception(error);
    } catch (const TimeoutException &) {
        return TransportFailureKind::timeout;
    } catch (const TransportFailure &e) {
        return e.kind;
    } catch (const OcpException &e) {
        return e.failureKind();
    } catch (...) {
    }
    return std::nullopt;
}

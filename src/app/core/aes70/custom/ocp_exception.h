#pragma once

#include "core/aes70/oca/data_types/oca_method_id.h"
#include "core/aes70/oca/data_types/oca_o_no.h"
#include "core/aes70/oca/data_types/oca_status.h"
#include "core/aes70/custom/transport_failure.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The phase in which an AES70 call failed.
enum class OcpExceptionCategory { serializeCommand, transport, deserializeResponse, errorStatus };

QString toString(OcpExceptionCategory category);

class OcpException : public std::exception {
public:
    // For the first three categories: the underlying error.
    OcpException(OcpExceptionCategory category, OcaONo objectNumber, OcaMethodId methodId, std::exception_ptr error);
    // For errorStatus: the status the device answered.
    OcpException(OcaONo objectNumber, OcaMethodId methodId, OcaStatus status);

    OcpExceptionCategory category;
    OcaONo objectNumber;
    OcaMethodId methodId;
    std::exception_ptr error;
    std::optional<OcaStatus> status;

    // How the transport failed, for the transport category.
    std::optional<TransportFailureKind> failureKind() const;

    // "[AES70 object=10101, method=(4, 2)]: Error in errorStatus: OcaStatus.locked"
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

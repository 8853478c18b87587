#pragma once

#include <QString>

// The status byte of a response is the position in this list.
enum class OcaStatus : quint8 {
    ok = 0,
    protocolVersionError = 1,
    deviceError = 2,
    locked = 3,
    badFormat = 4,
    badONo = 5,
    parameterError = 6,
    parameterOutOfRange = 7,
    notImplemented = 8,
    invalidRequest = 9,
    processingFailed = 10,
    badMethod = 11,
    partiallySucceeded = 12,
    timeOut = 13,
    bufferOverflow = 14,
};

// By position; 15 and above fail with a range error.
OcaStatus ocaStatusFromIndex(int index);
// "OcaStatus.badONo"
QString toString(OcaStatus status);

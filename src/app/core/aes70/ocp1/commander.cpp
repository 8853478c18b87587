/*
 * Logs command failures under two prefixes: one for encoding, transport or decoding, one for a
 * single command answered with a status other than ok.
 */
#include "core/aes70/ocp1/commander.h"

#include "core/log/log.h"

namespace CommanderLog {
void sendError(const OcpException &e)
{
    Log::e(QStringLiteral("Commander._sendCommand Error: ") + e.toString());
}

void commandError(const OcpException &e)
{
    Log::e(QStringLiteral("Commander._command Error: ") + e.toString());
}
}  // namespace CommanderLog

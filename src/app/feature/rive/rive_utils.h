#pragma once

#include "feature/rive/rive_repository.h"

#include <QString>

namespace RiveUtils {
// Decodes Base64 text (as the module serves "index.riv" and "metering.riv")
// and then the .riv bytes; null when either step fails.
RiveFilePtr decodeRiveFile(const QString &text);
}  // namespace RiveUtils

/*
 * Turns Base64 text into a decoded file, strictly, giving null at the first step that fails.
 */
#include "feature/rive/rive_utils.h"

#include <QByteArray>

namespace RiveUtils {
RiveFilePtr decodeRiveFile(const QString &text)
{
    // The round trip catches characters outside Latin-1, which the conversion would otherwise
    // replace.
    const QByteArray latin = text.toLatin1();
    if (latin.size() != text.size() || QString::fromLatin1(latin) != text)
        return nullptr;  // not Base64 at all
    auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return nullptr;
    return morvi::riv::File::decode(*decoded);
}
}  // namespace RiveUtils

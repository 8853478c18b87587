/*
 * Reads one board of a description, keeping only its artboard name and controls. The other known
 * members are read just so that a bad value is refused, and the first fault found ends the reading
 * with an exception.
 */
#include "libmorvi/domain/rive_board_data.h"

#include "libmorvi/domain/description_reader.h"
#include "libmorvi/domain/module_description_error.h"

#include <QRegularExpression>

namespace libmorvi {

using Kind = ModuleDescriptionError::Kind;
using namespace DescriptionReader;

quint32 RiveBoardData::hexToColor(const QString &text, const char *member)
{
    QString hex = text;
    // The length is tested with any "#" still in place: "#102030" becomes "ff#102030", then
    // "ff102030" once the sign is removed.
    if (hex.size() == 6 || hex.size() == 7)
        hex.prepend(QStringLiteral("ff"));
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        hex.remove(hash, 1);
    // At most 16 digits fit in 64 bits, so the conversion cannot overflow; the pattern also
    // refuses a "0x" prefix.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
    bool ok = digits.match(hex).hasMatch();
    const qulonglong value = ok ? hex.toULongLong(&ok, 16) : 0;
    if (!ok)
        throw ModuleDescriptionError(Kind::format, QStringLiteral("%1 is not a hexadecimal colour: %2").arg(QLatin1String(member), text));
    // Longer texts keep their low 32 bits: "112233445566" gives 0x33445566.
    return quint32(value & 0xFFFFFFFFu);
}

RiveBoardData RiveBoardData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModuleDescriptionError(Kind::type, QStringLiteral("board must be an object, not %1").arg(kindName(map)));

    // An absent name becomes empty here and is refused later by the content check.
    const QString artboard = optText(map, "riveArtboard").value_or(QString());
    lenientNumber(map, "riveWidth");
    lenientNumber(map, "riveHeight");
    optText(map, "backgroundPath");
    optText(map, "moduleInfo");
    hexToColor(optText(map, "htmlColor").value_or(QStringLiteral("000000")), "htmlColor");
    hexToColor(optText(map, "color").value_or(QStringLiteral("000000")), "color");
    hexToColor(optText(map, "iconTextColor").value_or(QStringLiteral("FFFFFF")), "iconTextColor");

    const Json *assets = member(map, "assets");
    if (!assets || !assets->is_array())
        throw ModuleDescriptionError(
            Kind::type, QStringLiteral("assets must be a list, not %1").arg(assets ? kindName(*assets) : QStringLiteral("null")));
    QList<RiveControl> controls;
    controls.reserve(qsizetype(assets->size()));
    for (const Json &asset : *assets)
        controls << RiveControl::fromJson(asset);
    return RiveBoardData(artboard, std::move(controls));
}

}  // namespace libmorvi

/*
 * Turns the interface enums into text. Each name() uses the enum value as an index into a small
 * list through pick(), and toString() puts the type name and a dot in front of that. The JSON form
 * of a split part is cut from its toString() text, so changing either text also changes what is
 * stored, and fromJson() has to follow.
 */
#include "core/enums/app_enums.h"

#include <array>
#include <cstddef>

namespace {
template<std::size_t N, typename E>
QString pick(const std::array<const char *, N> &names, E v)
{
    // A negative value becomes a huge index here, so one bound check covers both ends. An
    // enumerator without an entry gives an empty name, and its toString() then ends at the dot.
    const auto i = static_cast<std::size_t>(v);
    return i < N ? QString::fromLatin1(names[i]) : QString();
}
}  // namespace

QString name(ModuleSplitPart v)
{
    // As in the other lists here, the order must match the enumerators, because nothing ties a
    // string to its value but the position.
    return pick(std::array<const char *, 2>{"left", "right"}, v);
}
QString name(ClientTab v)
{
    return pick(std::array<const char *, 2>{"creator", "dashboard"}, v);
}
QString name(PanelViewType v)
{
    return pick(std::array<const char *, 3>{"moduleLibrary", "setup", "gang"}, v);
}
QString name(PanelOrientation v)
{
    return pick(std::array<const char *, 2>{"vertical", "horizontal"}, v);
}
QString name(PanelModuleControlSize v)
{
    return pick(std::array<const char *, 2>{"small", "large"}, v);
}
QString name(Position v)
{
    return pick(std::array<const char *, 4>{"left", "top", "right", "bottom"}, v);
}
QString name(SortingCriteria v)
{
    return pick(std::array<const char *, 1>{"host"}, v);
}
QString name(SortingOrder v)
{
    return pick(std::array<const char *, 2>{"asc", "desc"}, v);
}

QString toString(ModuleSplitPart v)
{
    return QStringLiteral("ModuleSplitPart.") + name(v);
}
QString toString(ClientTab v)
{
    return QStringLiteral("ClientTab.") + name(v);
}
QString toString(PanelViewType v)
{
    return QStringLiteral("PanelViewType.") + name(v);
}
QString toString(PanelOrientation v)
{
    return QStringLiteral("PanelOrientation.") + name(v);
}
QString toString(PanelModuleControlSize v)
{
    return QStringLiteral("PanelModuleControlSize.") + name(v);
}
QString toString(Position v)
{
    return QStringLiteral("Position.") + name(v);
}
QString toString(SortingCriteria v)
{
    return QStringLiteral("SortingCriteria.") + name(v);
}
QString toString(SortingOrder v)
{
    return QStringLiteral("SortingOrder.") + name(v);
}

namespace ModuleSplitParts {
QString toJson(ModuleSplitPart v)
{
    const QString text = toString(v);
    // In "ModuleSplitPart.left" the dot is at index 15, so the text from 16 on, "left", remains.
    return text.mid(text.indexOf(QLatin1Char('.')) + 1);
}

std::optional<ModuleSplitPart> fromJson(const QString &text)
{
    // The match is exact and case-sensitive: "Left" gives nullopt.
    if (text == QLatin1String("left"))
        return ModuleSplitPart::left;
    if (text == QLatin1String("right"))
        return ModuleSplitPart::right;
    return std::nullopt;
}
}  // namespace ModuleSplitParts

namespace PanelViewTypes {
QString text(PanelViewType v)
{
    // Labels for display, kept apart from name() but indexed by the same enum order.
    return pick(std::array<const char *, 3>{"Module Library", "Setup", "Gang"}, v);
}
}  // namespace PanelViewTypes

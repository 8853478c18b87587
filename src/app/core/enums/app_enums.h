#pragma once

#include <QString>

#include <optional>

// The half of a split module. JSON: the bare value name.
enum class ModuleSplitPart { left = 0, right = 1 };

// The main window's tabs, Creator first.
enum class ClientTab { creator = 0, dashboard = 1 };

// The tabs of the Creator tab's bottom panel.
enum class PanelViewType { moduleLibrary = 0, setup = 1, gang = 2 };

enum class PanelOrientation { vertical = 0, horizontal = 1 };

enum class PanelModuleControlSize { small = 0, large = 1 };

// Where the gang setup's option buttons are placed.
enum class Position { left = 0, top = 1, right = 2, bottom = 3 };

enum class SortingCriteria { host = 0 };

enum class SortingOrder { asc = 0, desc = 1 };

// Value names ("left") and text forms ("ModuleSplitPart.left").
QString name(ModuleSplitPart v);
QString name(ClientTab v);
QString name(PanelViewType v);
QString name(PanelOrientation v);
QString name(PanelModuleControlSize v);
QString name(Position v);
QString name(SortingCriteria v);
QString name(SortingOrder v);

QString toString(ModuleSplitPart v);
QString toString(ClientTab v);
QString toString(PanelViewType v);
QString toString(PanelOrientation v);
QString toString(PanelModuleControlSize v);
QString toString(Position v);
QString toString(SortingCriteria v);
QString toString(SortingOrder v);

namespace ModuleSplitParts {
// The part of the text form after the dot: "left" or "right".
QString toJson(ModuleSplitPart v);
// nullopt for any other text.
std::optional<ModuleSplitPart> fromJson(const QString &text);
}  // namespace ModuleSplitParts

namespace PanelViewTypes {
// The tab label: "Module Library", "Setup", "Gang".
QString text(PanelViewType v);
}  // namespace PanelViewTypes

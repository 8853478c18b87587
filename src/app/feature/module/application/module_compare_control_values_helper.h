#pragma once

#include "feature/module/domain/module_repository.h"

#include <QMap>
#include <QString>

// Control values by "<board>::<control name>".
using ControlValuesMap = QMap<QString, double>;

// Reads, compares and writes the control values of a module's own-part
// boards. Boards are numbered by their position among the boards of the
// module's own part on both sides (preset and module), so that a module whose
// board list interleaves left and right boards still names the same board.
class ModuleCompareControlValuesHelper {
public:
    explicit ModuleCompareControlValuesHelper(ModuleRepositoryPtr repository) : m_repository(std::move(repository)) {}

    static QString key(int board, const QString &name) { return QString::number(board) + QStringLiteral("::") + name; }

    // The module's own part: left for an instance in its own slot, else right.
    MonoPart ownPart() const;
    // The boards of the module's own part, in list order; from a preset with
    // none marked as the second-slot part, the boards at the own boards' positions.
    QList<RiveDatum> filterPresetControlData(const QList<RiveDatum> &boards) const;
    static ControlValuesMap createControlValuesMapFromPresetData(const QList<RiveDatum> &boards);
    // Empties the map, then fills it with the module's current values.
    void captureControlValues(ControlValuesMap &map) const;
    // Writes every mapped value with published updates suppressed.
    void applyControlValues(const ControlValuesMap &map) const;
    bool matchesControlValues(const ControlValuesMap &map) const;
    // Every control's key is in the map with an equal value (NaN never is);
    // extra keys are not looked at; no boards gives true.
    static bool matchesCurrentControlValues(const QList<RiveDatum> &boards, const ControlValuesMap &map);

private:
    // Own-part boards with their positions in the module's whole list.
    QList<std::pair<int, const RiveDatum *>> ownBoards(const QList<RiveDatum> &all) const;

    ModuleRepositoryPtr m_repository;
};

#pragma once

#include "feature/module/domain/module_repository.h"

// Behaviour every module repository shares beyond the domain's split and
// label bookkeeping: the port-name rules and the board chosen for a stereo
// state.
class ModuleRepositoryCommonMixin : public ModuleRepository {
public:
    // Exactly 4 port names, 2 holding "left" and 2 holding "right" (any case).
    bool isSingleWidthDualChannel() const override;
    // Stereo: the first left board; otherwise the first board of this
    // instance's own channel. The current board when there is none.
    int getSelectedRiveDatumIndexForStereo(bool stereo) const override;
};

namespace ModuleRepositoryExtension {
// Applies stored board values (a preset) without publishing control updates:
// on an instance in its own slot the boards of its channel, in order, reach
// boards 0, 1, ...; on a second-slot instance each of its own boards takes
// the stored board at the same position.
void externalRiveDataApplied(ModuleRepository &module, const QList<RiveDatum> &boards);
// The module's record for presets and snapshots, with these board values.
PresetModule presetModuleWith(const ModuleRepository &module, const QList<RiveDatum> &boards);
// An id for a module made here (not restored from a record).
int newModuleId();
}  // namespace ModuleRepositoryExtension

#pragma once

#include "feature/module/domain/module_repository.h"

#include <QWidget>

#include <functional>

class ClientButton;
class ClientTextField;
class ModuleCompareBloc;

// Asks for a name and saves the module's current values as a module preset,
// which also becomes its A/B compare baseline.
class PresetSaveDialog : public QWidget {
    Q_OBJECT
public:
    // The compare bloc must outlive the dialog.
    PresetSaveDialog(ModuleRepositoryPtr module, ModuleCompareBloc &compareBloc, QWidget *parent = nullptr);

    bool canSave() const;
    void save();
    std::function<void()> onClose;

protected:
    void showEvent(QShowEvent *) override;

private:
    void refresh();

    ModuleRepositoryPtr m_module;
    ModuleCompareBloc &m_compare;
    ClientTextField *m_field = nullptr;
    ClientButton *m_save = nullptr;
};

#pragma once

#include "async/completer.h"
#include "feature/module/domain/module_repository.h"
#include "feature/preset/domain/module_preset.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class ClientButton;
class ClientTextField;
class QLabel;
class ModuleCompareBloc;

// Asks for a name and saves the module's current values as a module preset,
// which also becomes its A/B compare baseline once the file is written; a
// failed write keeps the dialog open and says so.
class PresetSaveDialog : public QWidget {
    Q_OBJECT
public:
    // The compare bloc must outlive the dialog.
    PresetSaveDialog(ModuleRepositoryPtr module, ModuleCompareBloc &compareBloc, QWidget *parent = nullptr);

    bool canSave() const;
    // What it says, with Save off, for a module without values (its boards
    // not read yet).
    static QString noValuesText() { return QStringLiteral("The module has no values to save."); }
    void save();
    std::function<void()> onClose;

protected:
    void showEvent(QShowEvent *) override;

private:
    void refresh();
    void nameChanged();
    // Why it cannot save: no values, or a name the store refuses; empty when it can.
    QString saveProblem() const;
    bool hasValues() const;
    void saved(const ModulePreset &preset);
    static QCoro::Task<> awaitWrite(QPointer<PresetSaveDialog> self, morvi::Completer<void> written, ModulePreset preset);

    ModuleRepositoryPtr m_module;
    ModuleCompareBloc &m_compare;
    ClientTextField *m_field = nullptr;
    ClientButton *m_save = nullptr;
    QLabel *m_error = nullptr;
    bool m_saving = false;
    bool m_showsProblem = false;  // the error line tells why the name is refused
};

#pragma once

#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/presentation/preset_dialog_inputs.h"

#include <QPointer>
#include <QWidget>

class ClientButton;
class DialogHost;

// "Load Preset" and "Paste to Multiple Modules", right-aligned 10 apart,
// enabled while a preset of the model is selected.
class PresetActionButtons : public QWidget {
    Q_OBJECT
public:
    PresetActionButtons(ModulePresetListBloc &list, GUID guid, std::function<void(ModulePresetPtr)> onLoad,
                        std::function<void(ModulePresetPtr)> onPasteMultiple, QWidget *parent = nullptr);
    ~PresetActionButtons() override;

private:
    void refresh(const ModulePresetListState &state);

    GUID m_guid;
    std::function<void(ModulePresetPtr)> m_onLoad;
    std::function<void(ModulePresetPtr)> m_onPasteMultiple;
    ClientButton *m_load;
    ClientButton *m_paste;
    morvi::Subscription m_subscription;
};

// The desktop form of the Load Module Preset dialog: title, list, previews
// and buttons, 855 wide. While the paste dialog is open it is hidden and
// draws nothing.
class PresetDialogDesktop : public QWidget {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 855;
    static constexpr int dialogHeight = 560;

    PresetDialogDesktop(PresetDialogInputs inputs, PresetDialogContext context, QWidget *parent = nullptr);

    bool isHiddenForPaste() const { return m_hidden; }
    void setHiddenForPaste(bool hidden);
    // Closes the dialog (its host).
    void closeDialog();

private:
    void load(const ModulePresetPtr &preset);
    void pasteMultiple(const ModulePresetPtr &preset);

    PresetDialogInputs m_inputs;
    PresetDialogContext m_context;
    bool m_hidden = false;
};

// What the module dialog opens: always the desktop form. New inputs go
// through setInputs, which ignores equal ones.
class PresetDialog : public QWidget {
    Q_OBJECT
public:
    PresetDialog(PresetDialogInputs inputs, PresetDialogContext context, QWidget *parent = nullptr);

    // Shows the dialog over `window` (transparent barrier); its host's
    // result tells when it closed. A newly opened dialog starts with an
    // empty search, so the list filter is emptied too.
    static DialogHost *open(QWidget *window, PresetDialogInputs inputs, PresetDialogContext context);

    void setInputs(PresetDialogInputs inputs);
    const PresetDialogInputs &inputs() const { return m_inputs; }
    PresetDialogDesktop *desktop() const { return m_desktop; }

private:
    void rebuild();

    PresetDialogInputs m_inputs;
    PresetDialogContext m_context;
    PresetDialogDesktop *m_desktop = nullptr;
};

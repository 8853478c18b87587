#pragma once

#include "async/broadcast.h"
#include "feature/preset/application/preset_module_preview_bloc.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ArtBoardSelection;
class QLabel;
class Spinner;

// A preview of boards on the faceplate file: the state's artboard fitted
// and centred, a spinner until there is one, an optional label at the
// bottom left and the board tabs at the bottom centre.
class PresetModulePreview : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<const morvi::riv::File> boardFile;
        int artboardIndex = 0;
        QList<RiveDatum> controlData;
        morvi::Broadcast<RiveDataList> *controlValues = nullptr;
    };
    // With a bloc the preview uses it (the caller closes it); without one
    // it makes its own from the inputs and closes it when it goes.
    PresetModulePreview(int width, int height, Inputs inputs, PresetModulePreviewBloc *bloc, std::optional<QString> label,
                        QWidget *parent = nullptr);
    ~PresetModulePreview() override;

    PresetModulePreviewBloc &bloc() const { return *m_bloc; }
    ArtBoardSelection *tabs() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stateChanged(const PresetModulePreviewState &state);
    void rebuildTabs();
    void placeChildren();

    Inputs m_inputs;
    std::unique_ptr<PresetModulePreviewBloc> m_ownBloc;
    PresetModulePreviewBloc *m_bloc;
    morvi::Subscription m_subscription;
    Spinner *m_spinner;
    QLabel *m_label = nullptr;
    ArtBoardSelection *m_tabs = nullptr;
    int m_tabsFor = -1;
};

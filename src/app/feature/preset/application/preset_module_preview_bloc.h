#pragma once

#include "async/broadcast.h"
#include "feature/module/domain/rive_datum.h"
#include "riv/riv_file.h"
#include "riv/riv_scene.h"
#include "state/bloc.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// What one preview shows: the board index (a board's position in the
// module's whole board list), the running scene and the part (0 left,
// 1 right). The scene is compared by identity.
class PresetModulePreviewState {
public:
    int artboardIndex = 0;
    std::shared_ptr<morvi::riv::Scene> controller;
    int monoPartIndex = 0;
    // No board to draw (a preset without values, an artboard the file lacks):
    // nothing is loading.
    bool nothingToShow = false;

    QString toString() const;
    friend bool operator==(const PresetModulePreviewState &, const PresetModulePreviewState &) = default;
};

class PresetModulePreviewEvent {
public:
    virtual ~PresetModulePreviewEvent() = default;
};

class PresetModulePreviewInitialize : public PresetModulePreviewEvent {
public:
    QString toString() const { return QStringLiteral("PresetModulePreviewInitialize"); }
};

class PresetModulePreviewUpdateArtboard : public PresetModulePreviewEvent {
public:
    explicit PresetModulePreviewUpdateArtboard(int index) : index(index) {}
    int index;
    QString toString() const { return QStringLiteral("PresetModulePreviewUpdateArtboard(%1)").arg(index); }
};

class PresetModulePreviewUpdateControlValues : public PresetModulePreviewEvent {
public:
    explicit PresetModulePreviewUpdateControlValues(QList<RiveDatum> boards) : boards(std::move(boards)) {}
    QList<RiveDatum> boards;
    QString toString() const { return QStringLiteral("PresetModulePreviewUpdateControlValues(%1 boards)").arg(boards.size()); }
};

class PresetModulePreviewSelectIndex : public PresetModulePreviewEvent {
public:
    explicit PresetModulePreviewSelectIndex(int part) : part(part) {}
    int part;
    QString toString() const { return QStringLiteral("PresetModulePreviewSelectIndex(%1)").arg(part); }
};

namespace PresetPreviewBoards {
// The position in `boards` of the board a preview shows for board index
// `artboardIndex` and part `part` (0 left, 1 right): the k-th board of the
// requested part (of the other part when it has none), k being the place of
// the board with that index among the boards of its own part. When every
// board is left (a preset read from a file) it is the board at that position.
// Nothing when the index names no board.
std::optional<int> positionFor(const QList<RiveDatum> &boards, int artboardIndex, int part);
}  // namespace PresetPreviewBoards

// One preview of a module's boards on its faceplate file. Follows the
// control-values stream, when given one, until closed.
class PresetModulePreviewBloc : public morvi::Bloc<PresetModulePreviewEvent, PresetModulePreviewState> {
public:
    PresetModulePreviewBloc(morvi::Broadcast<RiveDataList> *controlValues, int artboardIndex, QList<RiveDatum> controlData,
                            std::shared_ptr<const morvi::riv::File> boardFile);
    ~PresetModulePreviewBloc() override;

    const QList<RiveDatum> &controlData() const { return m_controlData; }
    void close() override;

private:
    void _setController(int artboardIndex, int part, EmitterT &emit);
    static void setRiveValues(morvi::riv::Scene &scene, const RiveDatum &board);

    morvi::Broadcast<RiveDataList> *m_controlValues;
    QList<RiveDatum> m_controlData;
    std::shared_ptr<const morvi::riv::File> m_boardFile;
    morvi::Subscription m_subscription;
};

/*
 * Runs the scene that previews one board of a module. Initialize and the two selection events lead
 * to _setController, which finds the board through positionFor, builds a scene, fills in the
 * stored values and emits a new state. Values arriving on the stream become events too, but they
 * are written into the running scene without an emit. The subscription captures the bloc and must
 * end before it does.
 */
#include "feature/preset/application/preset_module_preview_bloc.h"

#include "core/log/log.h"

QString PresetModulePreviewState::toString() const
{
    return QStringLiteral("PresetModulePreviewState(artboardIndex: %1, controller: %2, monoPartIndex: %3)")
        .arg(artboardIndex)
        .arg(controller ? controller->artboardName() : QStringLiteral("none"))
        .arg(monoPartIndex);
}

namespace PresetPreviewBoards {
std::optional<int> positionFor(const QList<RiveDatum> &boards, int artboardIndex, int part)
{
    // An empty list also counts as all left, and the range check below then rejects any index.
    bool allLeft = true;
    for (const auto &b : boards)
        allLeft = allLeft && b.monoPart == MonoPart::left;
    if (allLeft) {
        if (artboardIndex < 0 || artboardIndex >= boards.size())
            return std::nullopt;
        return artboardIndex;
    }
    // The place of the indexed board among the boards of its own part.
    std::optional<int> k;
    // Take boards 0 and 1 left, 2 and 3 right. Index 1 has place 1 among the left ones, so part 1
    // gives position 3; index 3 with part 0 gives position 1.
    for (qsizetype i = 0; i < boards.size() && !k; ++i) {
        if (boards[i].index != artboardIndex)
            continue;
        int place = 0;
        for (qsizetype j = 0; j < i; ++j)
            place += boards[j].monoPart == boards[i].monoPart ? 1 : 0;
        k = place;
    }
    if (!k)
        return std::nullopt;
    const MonoPart requested = part == 1 ? MonoPart::right : MonoPart::left;
    QList<int> ofPart;
    for (qsizetype i = 0; i < boards.size(); ++i)
        if (boards[i].monoPart == requested)
            ofPart << int(i);
    if (ofPart.isEmpty())
        for (qsizetype i = 0; i < boards.size(); ++i)
            if (boards[i].monoPart != requested)
                ofPart << int(i);
    // The parts may differ in size: with three left boards and one right, the third left board has
    // no partner.
    if (*k >= ofPart.size())
        return std::nullopt;
    return ofPart[*k];
}
}  // namespace PresetPreviewBoards

PresetModulePreviewBloc::PresetModulePreviewBloc(morvi::Broadcast<RiveDataList> *controlValues, int artboardIndex,
                                                 QList<RiveDatum> controlData, std::shared_ptr<const morvi::riv::File> boardFile)
    : Bloc(PresetModulePreviewState{artboardIndex, nullptr, 0}, morvi::EventPolicy::concurrent), m_controlValues(controlValues),
      m_controlData(std::move(controlData)), m_boardFile(std::move(boardFile))
{
    onSync<PresetModulePreviewInitialize>([this](const PresetModulePreviewInitialize &, EmitterT &emit) {
        _setController(state().artboardIndex, state().monoPartIndex, emit);
        // _setController emits only on success, so a missing controller here means that no scene
        // could be built.
        if (!state().controller) {
            PresetModulePreviewState none = state();
            none.nothingToShow = true;
            emit(none);
        }
        // A repeated Initialize must not subscribe twice, or each broadcast would be handled
        // twice.
        if (m_controlValues && !m_subscription.isActive())
            m_subscription = m_controlValues->listen([this](const RiveDataList &boards) {
                if (boards)
                    add(PresetModulePreviewUpdateControlValues(*boards));
            });
    });
    onSync<PresetModulePreviewUpdateArtboard>([this](const PresetModulePreviewUpdateArtboard &e, EmitterT &emit) {
        // The same index is ignored because a rebuild would replace the running scene.
        if (e.index != state().artboardIndex)
            _setController(e.index, state().monoPartIndex, emit);
    });
    onSync<PresetModulePreviewSelectIndex>([this](const PresetModulePreviewSelectIndex &e, EmitterT &emit) {
        if (e.part != state().monoPartIndex)
            _setController(state().artboardIndex, e.part, emit);
    });
    onSync<PresetModulePreviewUpdateControlValues>([this](const PresetModulePreviewUpdateControlValues &e, EmitterT &) {
        if (!state().controller)
            return;
        // The values of the same board, taken from the module's new boards.
        if (const auto pos = PresetPreviewBoards::positionFor(e.boards, state().artboardIndex, state().monoPartIndex))
            setRiveValues(*state().controller, e.boards[*pos]);
    });
}

PresetModulePreviewBloc::~PresetModulePreviewBloc()
{
    m_subscription.cancel();
}

void PresetModulePreviewBloc::close()
{
    // Cancelled first, so that no broadcast adds an event to a closing bloc. The destructor
    // cancels as well, for a bloc destroyed without close.
    m_subscription.cancel();
    Bloc::close();
}

// On failure it returns without an emit, so the previous scene and indexes stay. A successful emit
// also resets nothingToShow to false.
void PresetModulePreviewBloc::_setController(int artboardIndex, int part, EmitterT &emit)
{
    const auto pos = PresetPreviewBoards::positionFor(m_controlData, artboardIndex, part);
    if (!pos)
        return;
    const RiveDatum &board = m_controlData[*pos];
    std::unique_ptr<morvi::riv::Scene> scene;
    if (m_boardFile && m_boardFile->artboard(board.riveArtboard))
        scene = morvi::riv::createScene(m_boardFile, board.riveArtboard);
    if (!scene) {
        Log::e(QStringLiteral("PresetModulePreviewBloc: Artboard not found at index %1").arg(artboardIndex));
        return;
    }
    std::shared_ptr<morvi::riv::Scene> controller(std::move(scene));
    // Values go in before the emit, so the scene is never published without them.
    setRiveValues(*controller, board);
    emit(PresetModulePreviewState{artboardIndex, controller, part});
}

// Only a value of exactly 1.0 switches a boolean on; 0.5 gives false. Meters are skipped. An
// exception leaves the remaining controls unset but goes no further than the log, so the caller
// still gets its scene.
void PresetModulePreviewBloc::setRiveValues(morvi::riv::Scene &scene, const RiveDatum &board)
{
    try {
        for (const auto &control : board.riveControls) {
            bool set = false;
            switch (control.controlType) {
            case ControlType::meter: continue;
            case ControlType::switchControl:
            case ControlType::timedDisable: set = scene.setBoolean(control.name, control.value == 1.0); break;
            default: set = scene.setNumber(control.name, control.value); break;
            }
            // Each accepted input gets its own advance of 0 before the next is set.
            if (set)
                scene.advance(0);
        }
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("PresetModulePreviewBloc._setRiveValues Error: %1").arg(QString::fromUtf8(e.what())));
    }
}

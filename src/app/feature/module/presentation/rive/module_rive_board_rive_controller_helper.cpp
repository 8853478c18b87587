/*
 * Builds the scene for the artboard of the state's selected board and copies that board's values
 * into the scene's inputs, which are addressed by control name. init() has to come first, because
 * it stores the file that later scenes are built from. When another artboard is selected,
 * syncControllerForState() replaces the scene and then runs the callback. Without a scene the
 * writers do nothing and return false.
 */
#include "feature/module/presentation/rive/module_rive_board_rive_controller_helper.h"

#include "riv/riv_file.h"

#include <cmath>
#include <stdexcept>

ModuleRiveBoardRiveControllerHelper::ModuleRiveBoardRiveControllerHelper(std::function<void()> onControllerReplaced,
                                                                         UnconfirmedCount unconfirmed)
    : m_onControllerReplaced(std::move(onControllerReplaced)), m_unconfirmed(std::move(unconfirmed))
{
}

// Returned by reference: assigning to it changes how scenes are built from then on, for helpers
// that already exist too.
ModuleRiveBoardRiveControllerHelper::SceneFactory &ModuleRiveBoardRiveControllerHelper::sceneFactory()
{
    static SceneFactory f = [](std::shared_ptr<const morvi::riv::File> file, const QString &artboard, QString *reason) {
        return morvi::riv::createScene(std::move(file), artboard, {}, reason);
    };
    return f;
}

void ModuleRiveBoardRiveControllerHelper::init(std::shared_ptr<const morvi::riv::File> file, const ModuleRiveState &state)
{
    m_file = std::move(file);
    const RiveDatum *shown = state.selectedBoard();
    if (!shown)
        throw std::runtime_error("No board at position " + std::to_string(state.selectedRiveDatumIndex));
    setupController(shown->riveArtboard);
}

void ModuleRiveBoardRiveControllerHelper::setupController(const QString &artboard)
{
    // Dropped before the new one is built, so a throw below leaves no scene instead of one that
    // belongs to another board.
    m_scene.reset();
    if (!m_file)
        throw std::runtime_error("No animation file");
    QString reason;
    m_scene = sceneFactory()(m_file, artboard, &reason);
    if (!m_scene)
        throw std::runtime_error(reason.isEmpty() ? std::string("Artboard not found") : reason.toStdString());
}

bool ModuleRiveBoardRiveControllerHelper::hasArtboard(const QString &name) const
{
    return m_file && m_file->artboard(name) != nullptr;
}

bool ModuleRiveBoardRiveControllerHelper::updateControlValues(const ModuleRiveState &state)
{
    const RiveDatum *shown = state.selectedBoard();
    if (!m_scene || !shown)
        return false;
    bool wrote = false;
    for (const auto &c : shown->riveControls) {
        // Meters have their own way in, through writeMeter(). NaN and infinite values never reach
        // an input.
        if (c.controlType == ControlType::meter || !std::isfinite(c.value))
            continue;
        // A knob under the user's hand keeps what the user set until the
        // device has confirmed it: the shown list lags behind the drag.
        const bool heldKnob = c.controlType == ControlType::knob || c.controlType == ControlType::slider;
        if (heldKnob && m_unconfirmed && m_unconfirmed(c.objectNumber) > 0)
            continue;
        // Only exactly 1.0 switches on; 0, 0.5 and 2 all write false.
        if (c.controlType == ControlType::switchControl || c.controlType == ControlType::timedDisable)
            wrote |= m_scene->setBoolean(c.name, c.value == 1.0);
        else
            wrote |= m_scene->setNumber(c.name, c.value);
    }
    return wrote;
}

bool ModuleRiveBoardRiveControllerHelper::applyInitialMeters(const ModuleRiveState &state)
{
    const RiveDatum *shown = state.selectedBoard();
    if (!shown)
        return false;
    bool wrote = false;
    for (const auto &c : shown->riveControls)
        if (c.controlType == ControlType::meter)
            wrote |= writeMeter(c.objectNumber, c.value, state);
    return wrote;
}

bool ModuleRiveBoardRiveControllerHelper::updateMeterValue(const MeterValues &map, const ModuleRiveState &state)
{
    bool wrote = false;
    // writeMeter() stands left of the ||, so it runs for every entry. The other way round, the
    // first success would skip the remaining meters.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        wrote = writeMeter(it.key(), it.value(), state) || wrote;
    return wrote;
}

bool ModuleRiveBoardRiveControllerHelper::writeMeter(int objectNumber, double value, const ModuleRiveState &state)
{
    const RiveDatum *shown = state.selectedBoard();
    if (!m_scene || !shown || !std::isfinite(value))
        return false;
    // The first control with this number takes the value, whatever its type.
    for (const auto &c : shown->riveControls)
        if (c.objectNumber == objectNumber)
            return m_scene->setNumber(c.name, value);
    return false;
}

void ModuleRiveBoardRiveControllerHelper::syncControllerForState(const ModuleRiveState &state)
{
    const RiveDatum *shown = state.selectedBoard();
    // Compared by artboard name, so boards with the same artboard keep the running scene.
    if (!shown || (m_scene && m_scene->artboardName() == shown->riveArtboard))
        return;
    // Throws when no scene can be built, so the callback runs only once a new scene is in place.
    setupController(shown->riveArtboard);
    if (m_onControllerReplaced)
        m_onControllerReplaced();
}

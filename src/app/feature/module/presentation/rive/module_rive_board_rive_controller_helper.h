#pragma once

#include "libmorvi/domain/meter_values.h"
#include "feature/module/application/module_rive_bloc.h"
#include "riv/riv_scene.h"

#include <functional>
#include <memory>

// Owns the animation controller (a riv scene) of one faceplate board and
// writes control and meter values into its state-machine inputs.
class ModuleRiveBoardRiveControllerHelper {
public:
    using SceneFactory = std::function<std::unique_ptr<morvi::riv::Scene>(std::shared_ptr<const morvi::riv::File>, const QString &artboard,
                                                                          QString *reason)>;
    // How many values of a control still wait for the device's echo.
    using UnconfirmedCount = std::function<int(int objectNumber)>;

    explicit ModuleRiveBoardRiveControllerHelper(std::function<void()> onControllerReplaced, UnconfirmedCount unconfirmed = {});
    ~ModuleRiveBoardRiveControllerHelper() { dispose(); }

    // The factory every helper uses (riv::createScene); tests swap it.
    static SceneFactory &sceneFactory();

    // Keeps the file and builds the controller for the shown board; throws
    // when the file has no such artboard.
    void init(std::shared_ptr<const morvi::riv::File> file, const ModuleRiveState &state);
    // Returns whether an input was written.
    bool updateControlValues(const ModuleRiveState &state);
    bool applyInitialMeters(const ModuleRiveState &state);
    bool updateMeterValue(const MeterValues &map, const ModuleRiveState &state);
    void syncControllerForState(const ModuleRiveState &state);
    void dispose() { m_scene.reset(); }

    morvi::riv::Scene *scene() const { return m_scene.get(); }
    bool hasArtboard(const QString &name) const;

private:
    void setupController(const QString &artboard);
    bool writeMeter(int objectNumber, double value, const ModuleRiveState &state);

    std::shared_ptr<const morvi::riv::File> m_file;
    std::unique_ptr<morvi::riv::Scene> m_scene;
    std::function<void()> m_onControllerReplaced;
    UnconfirmedCount m_unconfirmed;
};

#pragma once

#include <optional>

#include "riv/riv_animation.h"

namespace morvi::riv {

// A running state machine of one artboard instance: its inputs, the current
// state of each layer and the mixes between states.
class StateMachineInstance {
public:
    StateMachineInstance(ArtboardInstance &artboard, const StateMachineDef &def);

    const StateMachineDef &def() const { return m_def; }
    QString name() const { return m_def.name; }

    // Index of the first input with that name and kind, or -1.
    int findInput(const QString &name, InputKind kind) const;
    std::optional<double> number(const QString &name) const;
    bool setNumber(const QString &name, double value);
    std::optional<bool> boolean(const QString &name) const;
    bool setBoolean(const QString &name, bool value);
    bool fire(const QString &name);

    // Moves every layer on and applies the result to the artboard; true while
    // anything is still moving (playing animation or unfinished mix).
    bool advance(double seconds);

    // Index of the current state of a layer (-1 for a layer that cannot run).
    int currentState(int layer) const;
    bool isMixing(int layer) const;

private:
    struct InputValue {
        double number = 0;
        bool boolean = false;
        bool fired = false;
    };
    struct Player {
        int state = -1;
        std::vector<LinearAnimationInstance> animations;
        std::vector<double> blendValues;  // Blend1D: value of each animation, sorted
    };
    struct Layer {
        const LayerDef *def = nullptr;
        Player current;
        Player from;
        bool mixing = false;
        bool pauseFrom = false;
        double mixTime = 0;
        double mixDuration = 0;
        int mixInterpolator = -1;
        std::vector<bool> usedTriggers;
    };

    Player enter(const LayerDef &layer, int state) const;
    bool advancePlayer(const LayerDef &layer, Player &player, double seconds) const;
    bool playing(const Player &player) const;
    void applyPlayer(const LayerDef &layer, const Player &player, double mix);
    bool conditionHolds(const Layer &layer, const ConditionDef &c) const;
    const TransitionDef *findTransition(const Layer &layer) const;
    // One layer's turn of advance(): time, then transitions, then the pose.
    void advancePlayers(Layer &layer, double seconds) const;
    void takeTransition(Layer &layer, const TransitionDef &t) const;
    void applyLayer(const Layer &layer);
    double seconds(const Player &player) const;
    double animationSeconds(const Player &player) const;

    ArtboardInstance &m_artboard;
    const StateMachineDef &m_def;
    std::vector<InputValue> m_inputs;
    std::vector<Layer> m_layers;
};

}  // namespace morvi::riv

/*
 * Runs a state machine over one artboard: each layer holds a current state with its animations
 * and, during a timed transition, the state it is leaving. One advance() takes the layers in
 * order, moving their animations on, following the transitions whose conditions hold and applying
 * the resulting pose to the artboard, which is updated once at the end. Inputs are shared by all
 * layers and keep their values between calls, except triggers, which last for a single advance().
 * States, inputs and animations are referred to by index into the definitions, so those must
 * outlive the instance.
 */
#include "riv/riv_state_machine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace morvi::riv {

namespace {
// Bounds the transitions one layer may take in a single advance(), so that states whose
// transitions lead round in a circle cannot hang the frame.
constexpr int kMaxStateChanges = 100;
}

StateMachineInstance::StateMachineInstance(ArtboardInstance &artboard, const StateMachineDef &def) : m_artboard(artboard), m_def(def)
{
    // One value per defined input, Null ones included, so that the input ids in conditions and
    // blend states index m_inputs directly.
    m_inputs.resize(def.inputs.size());
    for (std::size_t i = 0; i < def.inputs.size(); ++i) {
        m_inputs[i].number = def.inputs[i].number;
        m_inputs[i].boolean = def.inputs[i].boolean;
    }
    for (const LayerDef &l : def.layers) {
        Layer layer;
        layer.def = &l;
        layer.usedTriggers.assign(def.inputs.size(), false);
        // A layer lacking its entry, exit or any state is still stored, which keeps layer numbers
        // equal to those in the definition, but advance() skips it.
        if (l.valid())
            layer.current = enter(l, l.entry);
        m_layers.push_back(std::move(layer));
    }
}

// Name and kind must both match, so a number and a trigger may share a name. Among duplicates of
// one kind the first is used.
int StateMachineInstance::findInput(const QString &name, InputKind kind) const
{
    for (std::size_t i = 0; i < m_def.inputs.size(); ++i)
        if (m_def.inputs[i].kind == kind && m_def.inputs[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::optional<double> StateMachineInstance::number(const QString &name) const
{
    const int i = findInput(name, InputKind::Number);
    if (i < 0)
        return std::nullopt;
    return m_inputs[static_cast<std::size_t>(i)].number;
}

bool StateMachineInstance::setNumber(const QString &name, double value)
{
    const int i = findInput(name, InputKind::Number);
    if (i < 0)
        return false;
    m_inputs[static_cast<std::size_t>(i)].number = value;
    return true;
}

std::optional<bool> StateMachineInstance::boolean(const QString &name) const
{
    const int i = findInput(name, InputKind::Bool);
    if (i < 0)
        return std::nullopt;
    return m_inputs[static_cast<std::size_t>(i)].boolean;
}

bool StateMachineInstance::setBoolean(const QString &name, bool value)
{
    const int i = findInput(name, InputKind::Bool);
    if (i < 0)
        return false;
    m_inputs[static_cast<std::size_t>(i)].boolean = value;
    return true;
}

bool StateMachineInstance::fire(const QString &name)
{
    const int i = findInput(name, InputKind::Trigger);
    if (i < 0)
        return false;
    // Only remembered here; the next advance() offers it to every layer and then clears it,
    // whether or not a transition used it.
    m_inputs[static_cast<std::size_t>(i)].fired = true;
    return true;
}

int StateMachineInstance::currentState(int layer) const
{
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size())
        return -1;
    return m_layers[static_cast<std::size_t>(layer)].current.state;
}

bool StateMachineInstance::isMixing(int layer) const
{
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size())
        return false;
    return m_layers[static_cast<std::size_t>(layer)].mixing;
}

// Builds a fresh player for the state. Kinds other than Animation and Blend1D get no animations,
// as does a state whose animation id is out of range, and applying such a player changes nothing.
StateMachineInstance::Player StateMachineInstance::enter(const LayerDef &layer, int state) const
{
    Player p;
    p.state = state;
    const StateDef &s = layer.states[static_cast<std::size_t>(state)];
    const auto &animations = m_artboard.def().animations;
    auto valid = [&](std::int64_t id) { return id >= 0 && id < static_cast<std::int64_t>(animations.size()); };
    if (s.kind == StateKind::Animation && valid(s.animationId)) {
        p.animations.emplace_back(&animations[static_cast<std::size_t>(s.animationId)]);
    } else if (s.kind == StateKind::Blend1D) {
        std::vector<BlendAnimationDef> blend;
        // Entries with a bad id or a non-finite value are dropped; a NaN would also break the
        // ordering the sort relies on.
        for (const BlendAnimationDef &b : s.blend)
            if (valid(b.animationId) && std::isfinite(b.value))
                blend.push_back(b);
        // applyPlayer() searches for neighbouring values and needs them ascending. The stable sort
        // keeps file order among equal values, and animations and blendValues are filled in step
        // so one index serves both.
        std::stable_sort(blend.begin(), blend.end(),
                         [](const BlendAnimationDef &a, const BlendAnimationDef &b) { return a.value < b.value; });
        for (const BlendAnimationDef &b : blend) {
            p.animations.emplace_back(&animations[static_cast<std::size_t>(b.animationId)]);
            p.blendValues.push_back(b.value);
        }
    }
    return p;
}

bool StateMachineInstance::advancePlayer(const LayerDef &layer, Player &player, double seconds) const
{
    if (player.state < 0)
        return false;
    const double speed = layer.states[static_cast<std::size_t>(player.state)].speed;
    bool moving = false;
    // The call stands before the || so that it is never short-circuited; every blend animation
    // must advance even when an earlier one already reported movement.
    for (LinearAnimationInstance &a : player.animations)
        moving = a.advance(seconds, std::isfinite(speed) ? speed : 1.0) || moving;
    return moving;
}

bool StateMachineInstance::playing(const Player &player) const
{
    // Tells whether more frames are worth drawing: an animation with no length or zero speed
    // cannot move, a one-shot counts until it has finished, and a looping one always counts.
    for (const LinearAnimationInstance &a : player.animations) {
        const LinearAnimationDef *d = a.animation();
        if (!d || d->durationSeconds() <= 0 || d->speed == 0)
            continue;
        if (d->loop != LoopMode::OneShot || !a.finished())
            return true;
    }
    return false;
}

void StateMachineInstance::applyPlayer(const LayerDef &layer, const Player &player, double mix)
{
    if (player.state < 0 || player.animations.empty())
        return;
    const StateDef &s = layer.states[static_cast<std::size_t>(player.state)];
    if (s.kind != StateKind::Blend1D) {
        player.animations.front().apply(m_artboard, mix);
        return;
    }
    // A blend state without a usable number input blends at 0.
    double v = 0;
    if (s.inputId >= 0 && s.inputId < static_cast<std::int64_t>(m_inputs.size()) &&
        m_def.inputs[static_cast<std::size_t>(s.inputId)].kind == InputKind::Number)
        v = m_inputs[static_cast<std::size_t>(s.inputId)].number;
    const auto &values = player.blendValues;
    const std::size_t n = values.size();
    // Written as a negation so that a NaN input also lands on the first animation.
    if (!(v > values.front())) {
        player.animations.front().apply(m_artboard, mix);
        return;
    }
    if (v >= values.back()) {
        player.animations.back().apply(m_artboard, mix);
        return;
    }
    // Here v lies strictly between the first and last value, so there are at least two. The loop
    // stops at the first value not below v: with values 0, 50, 100 and v = 75 it ends at hi = 2,
    // giving a = 50, b = 100 and f = 0.5.
    std::size_t hi = 1;
    while (hi < n - 1 && values[hi] < v)
        ++hi;
    const double a = values[hi - 1], b = values[hi];
    const double f = b > a ? (v - a) / (b - a) : 1.0;
    // The lower neighbour goes on at the full mix and the upper one over it at the fraction f, so
    // the order of these two calls matters.
    player.animations[hi - 1].apply(m_artboard, mix);
    player.animations[hi].apply(m_artboard, mix * f);
}

bool StateMachineInstance::conditionHolds(const Layer &layer, const ConditionDef &c) const
{
    // A condition of an unsupported kind or with an input id out of range never holds, which
    // blocks its transition; one on a Null input always holds.
    if (c.kind == ConditionKind::Unsupported)
        return false;
    if (c.inputId < 0 || c.inputId >= static_cast<std::int64_t>(m_inputs.size()))
        return false;
    const auto i = static_cast<std::size_t>(c.inputId);
    if (m_def.inputs[i].kind == InputKind::Null)
        return true;
    const InputValue &in = m_inputs[i];
    switch (c.kind) {
    case ConditionKind::Number:
        switch (c.op) {
        case 0: return in.number == c.value;
        case 1: return in.number != c.value;
        case 2: return in.number <= c.value;
        case 3: return in.number >= c.value;
        case 4: return in.number < c.value;
        case 5: return in.number > c.value;
        default: return false;
        }
    case ConditionKind::Bool: return (c.op == 0 && in.boolean) || (c.op == 1 && !in.boolean);
    // A fired trigger counts until this layer has used it, so it cannot carry one layer through
    // several transitions in a single advance(), yet other layers can still react to it.
    case ConditionKind::Trigger: return in.fired && !layer.usedTriggers[i];
    case ConditionKind::Unsupported: break;
    }
    return false;
}

// The first animation stands for the whole state; in a blend state that is the one with the lowest
// value. Without animations the length is 0, so percentages of it are 0 too.
double StateMachineInstance::animationSeconds(const Player &player) const
{
    if (player.animations.empty() || !player.animations.front().animation())
        return 0;
    return player.animations.front().animation()->durationSeconds();
}

double StateMachineInstance::seconds(const Player &player) const
{
    return player.animations.empty() ? 0 : player.animations.front().elapsed();
}

const TransitionDef *StateMachineInstance::findTransition(const Layer &layer) const
{
    const LayerDef &l = *layer.def;
    // Transitions from the any state are tried before those of the current state, and within each
    // the first that qualifies wins.
    const int sources[2] = {l.any, layer.current.state};
    for (int source : sources) {
        if (source < 0)
            continue;
        for (const TransitionDef &t : l.states[static_cast<std::size_t>(source)].transitions) {
            if (t.flags & TransitionFlag::Disabled)
                continue;
            if (t.stateTo < 0 || t.stateTo >= static_cast<std::int64_t>(l.states.size()))
                continue;
            // Without this, a transition from the any state whose conditions stay true would
            // restart its own target over and over.
            if (t.stateTo == layer.current.state)
                continue;
            bool ok = true;
            for (const ConditionDef &c : t.conditions)
                if (!conditionHolds(layer, c)) {
                    ok = false;
                    break;
                }
            if (!ok)
                continue;
            // Exit time is a percentage of the current animation or milliseconds: 50 percent of a
            // 2 s animation gives 1 s, and 250 ms gives 0.25 s. A state without animations has no
            // time to wait for, so the check is skipped.
            if ((t.flags & TransitionFlag::EnableExitTime) && !layer.current.animations.empty()) {
                const double exit = (t.flags & TransitionFlag::ExitTimeIsPercentage) ? t.exitTime / 100.0 * animationSeconds(layer.current)
                                                                                     : t.exitTime / 1000.0;
                if (seconds(layer.current) < exit)
                    continue;
            }
            return &t;
        }
    }
    return nullptr;
}

void StateMachineInstance::advancePlayers(Layer &layer, double seconds) const
{
    const LayerDef &l = *layer.def;
    advancePlayer(l, layer.current, seconds);
    if (!layer.mixing)
        return;
    layer.mixTime += seconds;
    if (!layer.pauseFrom)
        advancePlayer(l, layer.from, seconds);
    // Once the mix has run its length the state being left is dropped, and applyLayer() shows the
    // current one alone.
    if (layer.mixTime >= layer.mixDuration) {
        layer.mixing = false;
        layer.from = Player{};
    }
}

void StateMachineInstance::takeTransition(Layer &layer, const TransitionDef &t) const
{
    // Marks the triggers this transition relied on as spent for this layer, before the next search
    // in the same advance().
    for (const ConditionDef &c : t.conditions)
        if (c.kind == ConditionKind::Trigger && c.inputId >= 0 && c.inputId < static_cast<std::int64_t>(layer.usedTriggers.size()))
            layer.usedTriggers[static_cast<std::size_t>(c.inputId)] = true;
    // Must be worked out before current is replaced, because a percentage refers to the animation
    // of the state being left.
    double duration = (t.flags & TransitionFlag::DurationIsPercentage) ? t.duration / 100.0 * animationSeconds(layer.current)
                                                                       : t.duration / 1000.0;
    if (!std::isfinite(duration))
        duration = 0;
    Player next = enter(*layer.def, static_cast<int>(t.stateTo));
    if (duration > 0) {
        // If a mix was already running, its older from state is discarded here; at most two states
        // are blended at a time.
        layer.from = std::move(layer.current);
        layer.mixing = true;
        layer.mixTime = 0;
        layer.mixDuration = duration;
        layer.pauseFrom = (t.flags & TransitionFlag::PauseOnExit) != 0;
        // Clamped before narrowing to int so that a huge id cannot wrap round to a valid
        // component; applyLayer() checks the range again.
        layer.mixInterpolator = static_cast<int>(std::clamp<std::int64_t>(t.interpolatorId, -1, 1 << 30));
    } else {
        layer.mixing = false;
        layer.from = Player{};
    }
    layer.current = std::move(next);
}

void StateMachineInstance::applyLayer(const Layer &layer)
{
    const LayerDef &l = *layer.def;
    if (!layer.mixing) {
        applyPlayer(l, layer.current, 1.0);
        return;
    }
    // mixing is only set with a positive duration, so the division is sound. A mix 0.1 s into 0.4
    // s gives 0.25, which stays linear unless the interpolator is one of the two cubic types.
    double mix = std::clamp(layer.mixTime / layer.mixDuration, 0.0, 1.0);
    const int interp = layer.mixInterpolator;
    if (interp >= 0 && interp < m_artboard.componentCount() &&
        (m_artboard.typeOf(interp) == Type::CubicEaseInterpolator || m_artboard.typeOf(interp) == Type::CubicValueInterpolator))
        mix = cubicEase(m_artboard.value(interp, Key::X1), m_artboard.value(interp, Key::Y1), m_artboard.value(interp, Key::X2),
                        m_artboard.value(interp, Key::Y2), mix);
    applyPlayer(l, layer.from, 1.0);
    applyPlayer(l, layer.current, mix);
}

bool StateMachineInstance::advance(double seconds)
{
    // A negative or non-finite step counts as 0, which still evaluates transitions and applies the
    // pose; a call with 0 can therefore settle the entry states.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    bool moving = false;
    for (Layer &layer : m_layers) {
        if (!layer.def->valid() || layer.current.state < 0)
            continue;
        // Time moves first so that exit times are tested against the new position. A state entered
        // in the loop below starts without any of this step's time.
        advancePlayers(layer, seconds);
        for (int changes = 0; changes < kMaxStateChanges; ++changes) {
            const TransitionDef *t = findTransition(layer);
            if (!t)
                break;
            takeTransition(layer, *t);
        }
        applyLayer(layer);
        moving = moving || layer.mixing || playing(layer.current);
    }
    // Cleared only after the last layer has run, so that each layer sees the same triggers.
    for (InputValue &in : m_inputs)
        in.fired = false;
    for (Layer &layer : m_layers)
        std::fill(layer.usedTriggers.begin(), layer.usedTriggers.end(), false);
    m_artboard.update();
    return moving;
}

}  // namespace morvi::riv

/*
 * Evaluates keyframed properties at a point in time and writes the results into an
 * ArtboardInstance, replacing or blending with what is there. LinearAnimationInstance holds the
 * playback state: advance moves m_time according to the loop mode, and apply hands that time to
 * applyAnimation. applyAnimation has sample find the key frames around the time and ease between
 * them, then sends the result through setValue. Because blending starts from the artboard's
 * current values, the order in which animations are applied affects the outcome.
 */
#include "riv/riv_animation.h"

#include <algorithm>
#include <cmath>

namespace morvi::riv {

namespace {

double bezier(double a, double b, double t)
{
    // One axis of the curve through 0, a, b, 1.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double bezierValue(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Solves x(t) = x for t on [0, 1] by bisection: monotone for x1, x2 in [0, 1],
// bounded in steps for anything else.
double solveT(double x1, double x2, double x)
{
    // Forty halvings leave an interval of 2^-40, about 1e-12.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bezier(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return t;
}

double finite(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

std::uint32_t mixColor(std::uint32_t from, std::uint32_t to, double f)
{
    if (!std::isfinite(f))
        f = 0;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = (from >> shift) & 0xff, b = (to >> shift) & 0xff;
        // An eased f may lie outside 0..1, so the channel is clamped after mixing: 200 to 250 at
        // 1.2 gives 260, stored as 255.
        const double v = std::clamp(std::round(a + (b - a) * f), 0.0, 255.0);
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

std::uint32_t asColor(double v)
{
    return toBits(v);
}

struct Sample {
    double value;
    bool isColor;
    bool discrete;
};

Sample sample(const ArtboardInstance &artboard, const KeyedPropertyDef &kp, double t)
{
    const auto &f = kp.frames;
    const KeyFrameDef &first = f.front();
    if (t <= first.seconds || f.size() == 1)
        return {first.value, first.isColor, first.discrete};
    const KeyFrameDef &last = f.back();
    if (t >= last.seconds)
        return {last.value, last.isColor, last.discrete};
    // Frames must be ordered by time. With a finite t between the first and the last frame, the
    // search stops past the first and before the end, so both neighbours exist; of several frames
    // at exactly t, the last becomes a.
    const auto next = std::upper_bound(f.begin(), f.end(), t, [](double x, const KeyFrameDef &k) { return x < k.seconds; });
    const KeyFrameDef &b = *next;
    const KeyFrameDef &a = *(next - 1);
    if (a.interpolation == 0 || a.discrete || a.isColor != b.isColor || b.seconds <= a.seconds)
        return {a.value, a.isColor, a.discrete};
    double p = (t - a.seconds) / (b.seconds - a.seconds);
    const int interp = static_cast<int>(a.interpolatorId);
    const std::uint16_t itype = a.interpolatorId >= 0 && a.interpolatorId < artboard.componentCount() ? artboard.typeOf(interp) : 0;
    if (itype == Type::CubicEaseInterpolator || itype == Type::CubicValueInterpolator) {
        // x is confined to 0..1 so that solveT works on a monotone curve; y is left free, which
        // lets the easing overshoot.
        const double x1 = std::clamp(finite(artboard.value(interp, Key::X1), 0.42), 0.0, 1.0);
        const double x2 = std::clamp(finite(artboard.value(interp, Key::X2), 0.58), 0.0, 1.0);
        const double y1 = finite(artboard.value(interp, Key::Y1), 0);
        const double y2 = finite(artboard.value(interp, Key::Y2), 1);
        const double s = solveT(x1, x2, p);
        // Here y1 and y2 are property values, not progress, so the curve runs directly from
        // a.value to b.value.
        if (itype == Type::CubicValueInterpolator && !a.isColor)
            return {bezierValue(a.value, y1, y2, b.value, s), false, false};
        p = bezier(y1, y2, s);
    }
    if (a.isColor)
        return {static_cast<double>(mixColor(asColor(a.value), asColor(b.value), p)), true, false};
    return {a.value + (b.value - a.value) * p, false, false};
}

}  // namespace

double cubicEase(double x1, double y1, double x2, double y2, double t)
{
    return bezier(y1, y2, solveT(std::clamp(x1, 0.0, 1.0), std::clamp(x2, 0.0, 1.0), std::clamp(t, 0.0, 1.0)));
}

void applyAnimation(ArtboardInstance &artboard, const LinearAnimationDef &animation, double seconds, double mix)
{
    // The negated test also turns away a NaN mix.
    if (!(mix > 0))
        return;
    mix = std::min(mix, 1.0);
    for (const KeyedObjectDef &ko : animation.objects) {
        if (ko.objectId < 0 || ko.objectId >= artboard.componentCount())
            continue;
        const int c = static_cast<int>(ko.objectId);
        if (artboard.isEmptySlot(c))
            continue;
        for (const KeyedPropertyDef &kp : ko.properties) {
            if (kp.frames.empty() || kp.key == 0)
                continue;
            const Sample s = sample(artboard, kp, seconds);
            // A discrete value cannot be averaged, so any positive mix writes it in full.
            // Otherwise a current 10 and a sample of 20 at mix 0.25 give 12.5.
            if (s.discrete || mix >= 1) {
                artboard.setValue(c, kp.key, s.value);
            } else if (s.isColor) {
                artboard.setValue(c, kp.key, mixColor(asColor(artboard.value(c, kp.key)), asColor(s.value), mix));
            } else {
                const double cur = artboard.value(c, kp.key);
                artboard.setValue(c, kp.key, cur * (1 - mix) + s.value * mix);
            }
        }
    }
}

LinearAnimationInstance::LinearAnimationInstance(const LinearAnimationDef *animation) : m_animation(animation)
{
    // Backward playback begins at the end.
    if (m_animation)
        m_time = m_animation->speed < 0 ? m_animation->endSeconds() : m_animation->startSeconds();
}

void LinearAnimationInstance::setTime(double seconds)
{
    m_time = finite(seconds, 0);
}

bool LinearAnimationInstance::finished() const
{
    if (!m_animation || m_animation->loop != LoopMode::OneShot)
        return !m_animation;
    const double speed = m_animation->speed;
    return speed >= 0 ? m_time >= m_animation->endSeconds() : m_time <= m_animation->startSeconds();
}

bool LinearAnimationInstance::advance(double seconds, double speed)
{
    if (!m_animation)
        return false;
    const double start = m_animation->startSeconds(), end = m_animation->endSeconds();
    const double range = end - start;
    const double delta = finite(seconds * speed * m_animation->speed, 0);
    // Counted before wrapping or clamping, and as a positive amount even when playing backwards.
    m_elapsed += std::abs(delta);
    if (range <= 0) {
        m_time = start;
        return false;
    }
    switch (m_animation->loop) {
    case LoopMode::OneShot: m_time = std::clamp(m_time + delta, start, end); return !finished() && delta != 0;
    // fmod keeps the sign of its dividend, so range is added and the remainder taken again: at 1.5
    // in 1..3, a delta of -1 gives -0.5, then 1.5, so the time becomes 2.5.
    case LoopMode::Loop: m_time = start + std::fmod(std::fmod(m_time + delta - start, range) + range, range); return true;
    case LoopMode::PingPong: {
        // Phase over one forward-and-back cycle of length 2 * range.
        const double offset = m_time - start;
        // With a range of 2, an offset of 1.5 going forward and a delta of 1, the phase is 2.5.
        // That is past the turn, so the offset becomes 4 - 2.5 = 1.5 and the direction -1.
        double phase = (m_direction > 0 ? offset : 2 * range - offset) + delta;
        phase = std::fmod(std::fmod(phase, 2 * range) + 2 * range, 2 * range);
        if (phase <= range) {
            m_time = start + phase;
            m_direction = 1;
        } else {
            m_time = start + 2 * range - phase;
            m_direction = -1;
        }
        return true;
    }
    }
    return false;
}

void LinearAnimationInstance::apply(ArtboardInstance &artboard, double mix) const
{
    if (m_animation)
        applyAnimation(artboard, *m_animation, m_time, mix);
}

}  // namespace morvi::riv

#pragma once

#include "riv/riv_artboard.h"

namespace morvi::riv {

// Eased progress through a cubic-Bezier curve from (0,0) to (1,1).
double cubicEase(double x1, double y1, double x2, double y2, double t);

// Applies one linear animation of the artboard at a time, blended in by mix
// (1 replaces the current values).
void applyAnimation(ArtboardInstance &artboard, const LinearAnimationDef &animation, double seconds, double mix);

// Playback position of one linear animation.
class LinearAnimationInstance {
public:
    explicit LinearAnimationInstance(const LinearAnimationDef *animation = nullptr);

    const LinearAnimationDef *animation() const { return m_animation; }
    double time() const { return m_time; }
    void setTime(double seconds);
    // Seconds played since the start, ignoring loops (used for exit times).
    double elapsed() const { return m_elapsed; }
    // Moves the time on by seconds times the animation's speed and the given factor;
    // true while the animation still has somewhere to go.
    bool advance(double seconds, double speed = 1.0);
    bool finished() const;
    void apply(ArtboardInstance &artboard, double mix) const;

private:
    const LinearAnimationDef *m_animation;
    double m_time = 0;
    double m_elapsed = 0;
    int m_direction = 1;
};

}  // namespace morvi::riv

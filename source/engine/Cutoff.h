#pragma once

#include "EngineConstants.h"

namespace vemra
{

// The limits and modulation constants of a voice's filter: a four-pole resonant low-pass of
// the ladder type, four trapezoidal one-pole stages in the topology-preserving form with the
// feedback loop solved for each step without delay and a hyperbolic tangent on the solved
// input, the voice's only nonlinearity. Its cutoff at each tick comes from the knob, the
// envelope scaled by velocity, the positive half of the LFO amount and the key; the voice
// kernel (VoiceKernelBody.inc) computes the coefficients and runs the steps.

// The cutoff never drops below the lowest audible frequency and never rises above 20 kHz
// or 0.43 times the output rate: just inside the decimator's passband, which ends at 0.45
// times the output rate, so a resonant peak is never swept into its transition band.
constexpr double minCutoffHz = 20.0;
constexpr double maxCutoffHz = 20000.0;
constexpr double maxCutoffPerRate = 0.43;

// 3.95 keeps full resonance just below the ladder's self-oscillation at a feedback of 4.
constexpr double maxFeedback = 3.95;

// The input is raised by 1 + 0.65 k to make up most of the passband loss that resonance causes.
constexpr double resonanceMakeUp = 0.65;

// Key follow is centred on middle C; mode 3 tracks the keyboard an octave per octave.
constexpr int keyFollowCentre = 60;
constexpr double keyFollowSteps = 36.0;

} // namespace vemra

#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace vemra
{

// One parameter row. The row index is the parameter index everywhere: the engine's
// parameter blocks, the preset records and the editor's control slots.
struct ParamSpec
{
    const char* id;        // host automation key and key of the saved value
    const char* name;      // display name
    float minValue;
    float maxValue;
    float interval;
    float defaultValue;
    float skewCentre;      // value at the middle of the normalised range; 0 means linear
    const char* label;     // unit
    bool exposed;          // a host parameter with an editor control
    const char* const* choices = nullptr;   // a row of named steps: one name per step, from the minimum, then null
};

// The names of the rows that pick one of a few ways of playing.
inline constexpr const char* voiceModeNames[] { "Poly", "Mono", "Legato", "Unison", nullptr };
inline constexpr const char* notePriorityNames[] { "Last", "Lowest", "Highest", nullptr };
inline constexpr const char* glideModeNames[] { "Every note", "Legato only", nullptr };
inline constexpr const char* offOnNames[] { "Off", "On", nullptr };
namespace voiceMode { enum : int { poly, mono, legato, unison }; }
namespace glideMode { enum : int { everyNote, legatoOnly }; }

constexpr std::size_t numParams = 37;

// The rows of the sound itself, which the factory programs carry and the stages glide
// between; the rows after them say how the instrument is played, and a program leaves them
// at their defaults.
constexpr std::size_t numSoundParams = 26;

// "wave" and "effect" are carried so that the preset records keep their shape, but no
// stage reads them and the host never sees them.
constexpr std::array<ParamSpec, numParams> specs {{
    { "cutoff",         "Filter Cutoff",          20.0f,   20000.0f, 0.01f,  92.197296f,   1200.0f, "Hz", true },
    { "resonance",      "Filter Resonance",       0.0f,    1.0f,     0.001f, 0.33070865f,  0.0f,    "",   true },
    { "lfo",            "LFO Amount",             -1.0f,   1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "rate",           "LFO Rate",               0.02f,   30.0f,    0.001f, 0.02f,        2.0f,    "Hz", true },
    { "envAmount",      "Filter Envelope Amount", 0.0f,    1.0f,     0.001f, 0.76f,        0.0f,    "",   true },
    { "filterVelocity", "Filter Velocity",        0.0f,    1.0f,     0.001f, 1.0f,         0.0f,    "",   true },
    { "volume",         "Main Level",             -60.0f,  6.0f,     0.1f,   0.0f,         0.0f,    "dB", true },
    { "ampVelocity",    "Volume Velocity",        0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "attack",         "Attack",                 0.0f,    20000.0f, 0.01f,  0.0f,         500.0f,  "ms", true },
    { "decay",          "Decay",                  0.3f,    20000.0f, 0.01f,  568.0f,       500.0f,  "ms", true },
    { "sustain",        "Sustain",                0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "release",        "Release",                0.3f,    20000.0f, 0.01f,  40.299f,      500.0f,  "ms", true },
    { "octave",         "Octave",                 0.0f,    2.0f,     1.0f,   0.0f,         0.0f,    "",   true },
    { "triangle",       "Triangle Level",         0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "saw",            "Saw Level",              0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "square",         "Square Level",           0.0f,    1.0f,     0.001f, 0.28f,        0.0f,    "",   true },
    { "sub1",           "Sub -1 Level",           0.0f,    1.0f,     0.001f, 0.32f,        0.0f,    "",   true },
    { "sub2",           "Sub -2 Level",           0.0f,    1.0f,     0.001f, 1.0f,         0.0f,    "",   true },
    { "noise",          "Noise Level",            0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "wave",           "Wave / Pulse Width",     0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   false },
    { "chorus",         "Chorus Depth",           0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "drive",          "Overdrive",              0.0f,    1.0f,     0.001f, 0.36f,        0.0f,    "",   true },
    { "effect",         "Chorus / Ensemble",      0.0f,    3.0f,     1.0f,   1.0f,         0.0f,    "",   false },
    { "keyFollow",      "Filter Key Follow",      0.0f,    3.0f,     1.0f,   3.0f,         0.0f,    "",   true },
    { "tune",           "Master Tune",            -100.0f, 100.0f,   0.1f,   0.0f,         0.0f,    "ct", true },
    { "bend",           "Pitch Bend Range",       0.0f,    24.0f,    1.0f,   12.0f,        0.0f,    "st", true },
    { "voiceMode",      "Voice Mode",             0.0f,    3.0f,     1.0f,   0.0f,         0.0f,    "",   true, voiceModeNames },
    { "notePriority",   "Note Priority",          0.0f,    2.0f,     1.0f,   0.0f,         0.0f,    "",   true, notePriorityNames },
    { "glide",          "Glide Time",             0.0f,    5000.0f,  0.1f,   0.0f,         300.0f,  "ms", true },
    { "glideMode",      "Glide Mode",             0.0f,    1.0f,     1.0f,   0.0f,         0.0f,    "",   true, glideModeNames },
    { "unisonDetune",   "Unison Detune",          0.0f,    100.0f,   0.1f,   20.0f,        0.0f,    "ct", true },
    { "velocityCurve",  "Velocity Curve",         -1.0f,   1.0f,     0.01f,  0.0f,         0.0f,    "",   true },
    { "pressureCutoff", "Pressure to Cutoff",     -4.0f,   4.0f,     0.01f,  0.0f,         0.0f,    "oct", true },
    { "pressureVibrato","Pressure to Vibrato",    0.0f,    1.0f,     0.001f, 0.0f,         0.0f,    "",   true },
    { "slideCutoff",    "Slide to Cutoff",        -4.0f,   4.0f,     0.01f,  0.0f,         0.0f,    "oct", true },
    { "mpe",            "MPE",                    0.0f,    1.0f,     1.0f,   0.0f,         0.0f,    "",   true, offOnNames },
    { "mpeBendRange",   "MPE Note Bend Range",    0.0f,    96.0f,    1.0f,   48.0f,        0.0f,    "st", true },
}};

// Indices of the rows that code addresses directly.
namespace param
{
    enum Index : int
    {
        cutoff, resonance, lfo, rate, envAmount, filterVelocity, volume, ampVelocity,
        attack, decay, sustain, release, octave,
        triangle, saw, square, sub1, sub2, noise,
        wave, chorus, drive, effect, keyFollow, tune, bend,
        voiceMode, notePriority, glide, glideMode, unisonDetune, velocityCurve,
        pressureCutoff, pressureVibrato, slideCutoff, mpe, mpeBendRange
    };
}

constexpr bool idIs (const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

static_assert (idIs (specs[param::cutoff].id, "cutoff") && idIs (specs[param::octave].id, "octave")
               && idIs (specs[param::wave].id, "wave") && idIs (specs[param::chorus].id, "chorus")
               && idIs (specs[param::effect].id, "effect") && idIs (specs[param::keyFollow].id, "keyFollow")
               && idIs (specs[param::bend].id, "bend") && idIs (specs[param::voiceMode].id, "voiceMode")
               && idIs (specs[param::mpeBendRange].id, "mpeBendRange"));
static_assert (param::mpeBendRange + 1 == numParams && param::bend + 1 == numSoundParams);
static_assert (! specs[param::wave].exposed && ! specs[param::effect].exposed);

constexpr std::array<float, numParams> defaultParams()
{
    std::array<float, numParams> values {};
    for (std::size_t i = 0; i < numParams; ++i)
        values[i] = specs[i].defaultValue;
    return values;
}

// A value entering from outside (host, saved state): not finite becomes the default,
// anything else is limited to the row's range, upper bound first.
inline float cleanValue (std::size_t row, float value)
{
    const ParamSpec& spec = specs[row];
    if (! std::isfinite (value))
        return spec.defaultValue;
    if (value > spec.maxValue)
        value = spec.maxValue;
    if (value < spec.minValue)
        value = spec.minValue;
    return value;
}

} // namespace vemra

#pragma once

#include "Cutoff.h"
#include "EngineConstants.h"
#include "Ladder.h"
#include "Oscillators.h"
#include "OutputStage.h"
#include "ParamSpecs.h"
#include "Pitch.h"
#include "Voice.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vemra
{

struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

// The whole sound generator: eight voices (six oscillators, ladder filter, envelope) at four
// steps per tick, summed into overdrive, decimator, chorus, main level and limiter, one
// stereo sample per tick. Runs on the audio thread only and allocates only in prepare().
// The processor writes params (at every block) and bend (on pitch-wheel messages) directly.
class Engine
{
public:
    std::array<Voice, numVoices> voices {};
    std::array<float, numParams> params = defaultParams();    // targets, in row order
    std::array<float, numParams> smoothed = defaultParams();  // what the stages read
    std::array<bool, numChannels> sustainPedal {};
    std::array<float, numChannels> bend {};       // wheel position, -1 to 1
    std::array<float, numChannels> modWheel {};   // 0 to 1
    FirTaps firTaps = buildDecimatorTaps();
    std::array<double, firLength> firHistory {};  // ring of the latest steps after the overdrive
    TriangleTable triangleTable = buildTriangleTable();
    std::vector<float> chorusBuffer;              // sized by prepare(); empty means never prepared
    std::uint64_t chorusWrite = 0;
    std::int32_t firWrite = 0;
    std::uint64_t noteCounter = 0;                // notes started since the last allSoundOff()
    double sampleRate = defaultSampleRate;
    double lfoPhase = 0.0;                        // cycles
    double chorusPhase = 0.0;                     // cycles
    double chorusMix = 0.0;                       // smoothed wet share of the chorus
    float smoothing = 0.004f;                     // one-pole coefficient per tick

    // The processor has written params already. May allocate (the chorus line).
    void prepare (double hostRate);

    void noteOn (int note, float velocity, int channel);
    void noteOff (int note, int channel);
    void controller (int channel, int number, int value);
    void allSoundOff();

    StereoSample tick();

private:
    // What every sounding voice reads in one tick, in the units and precision its formulas
    // use: built once per tick instead of once per voice.
    struct TickFrame
    {
        float attackMs = 0.0f, decayMs = 0.0f, sustain = 0.0f;
        PitchFrame pitch;
        CutoffFrame cutoff;
        float resonance = 0.0f;
        MixLevels levels;
        float ampVelocity = 0.0f;
        double fadeTicks = 1.0;   // the steal fade's length, at least one tick
    };

    // The sounding voices of one tick, one lane each in index order: their oscillator
    // increments and mixes for the four steps, their ladders, and the gain and fade term.
    struct VoiceLanes
    {
        int count = 0;
        std::array<Voice*, numVoices> voice {};
        LadderLanes::Lanes increment {};
        std::array<LadderLanes::Lanes, oversampling> mix {};
        LadderLanes ladder;
        LadderLanes::Lanes gain {};
        LadderLanes::Lanes fade {};
    };

    // Each voice's last oscillator increment and ladder coefficients, reused while their
    // inputs stand still. Keyed on every input, so they never need clearing.
    struct VoiceCache
    {
        IncrementCache increment;
        LadderCoefficientCache ladder;
    };

    void smoothParameters();
    TickFrame tickFrame (double lfo) const;
    void beginVoiceTick (Voice& voice, const TickFrame& frame);
    void renderVoices (double lfo, std::array<double, oversampling>& sums);
    StereoSample outputStage (const std::array<double, oversampling>& sums);
    double mainGain();
    int voiceForNewNote() const;
    void releaseUnheldVoices (int channel);

    // A member rather than a local, so that the lanes are not cleared every tick; only the
    // first `count` lanes are ever read.
    VoiceLanes lanes;
    std::array<VoiceCache, numVoices> caches {};

    // firHistory again, twice in a row, for a decimator sum without index wrapping.
    DecimatorLine firLine {};
    FirTaps firTapsOldestFirst = oldestFirst (firTaps);

    // 10^(volume / 20) for the last volume seen: the main level rarely moves.
    float gainVolumeDb = 0.0f;
    double gainForVolume = 1.0;
};

} // namespace vemra

#pragma once

#include "Chorus.h"
#include "Controllers.h"
#include "Cutoff.h"
#include "Decimator.h"
#include "EngineConstants.h"
#include "KeyTuning.h"
#include "NoteStack.h"
#include "ParamSpecs.h"
#include "Phase.h"
#include "Pitch.h"
#include "Simd.h"
#include "TriangleTable.h"
#include "Voice.h"
#include "VoiceKernel.h"

#include <array>
#include <cstdint>
#include <limits>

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
// The processor gives it the parameters through setParams and the MIDI messages through the
// calls below; tests may also write the public state directly.
class Engine
{
public:
    std::array<Voice, numVoices> voices {};
    std::array<float, numParams> params = defaultParams();    // targets, in row order
    std::array<float, numParams> smoothed = defaultParams();  // what the stages read
    std::array<bool, numChannels> sustainPedal {};
    std::array<float, numChannels> bend {};       // wheel position, -1 to 1
    std::array<float, numChannels> modWheel {};   // 0 to 1
    TriangleTable triangleTable = buildTriangleTable();
    Decimator decimator;                          // its taps and the latest steps after the overdrive
    Chorus chorus;                                // its line is empty until prepare()
    std::uint64_t noteCounter = 0;                // notes started since the last reset()
    double sampleRate = defaultSampleRate;
    Phase lfoPhase;
    float lfoStepRate = std::numeric_limits<float>::quiet_NaN();   // the rate lfoStepCycles is for
    std::uint64_t lfoStepCycles = 0;
    float smoothing = 0.004f;                     // one-pole coefficient per tick

    Engine() = default;
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // The processor has written params already. May allocate (the chorus line).
    void prepare (double hostRate);

    // Every row's value in the row's units (cleanValue): the sound rows are where the stages
    // glide to, the playing rows take effect at the next event or run.
    void setParams (const std::array<float, numParams>& values) { params = values; }
    void setParam (std::size_t row, float value) { params[row] = value; }
    // The stages take the values at once instead of gliding to them (a restored state).
    void jumpToParams() { smoothed = params; }

    // Channels 0 to 15; velocity 0 to 1 (0 is a note-off).
    void noteOn (int note, float velocity, int channel);
    void noteOff (int note, int channel);
    void controller (int channel, int number, int value);
    void setBend (int channel, float position);                 // the wheel, -1 to 1
    void channelPressure (int channel, float pressure);         // 0 to 1
    void keyPressure (int note, int channel, float pressure);   // 0 to 1, for that key only

    // A host's expression of the notes of one key on one channel (-1 for any key or channel),
    // from now on, for as long as they sound; a new note starts without any. Tuning in
    // semitones (-120 to 120), pressure 0 to 1 (as the key's pressure), brightness 0 to 1
    // (0.5 is none; it adds to the channel's slide), volume an amplitude factor (0 to 4).
    enum class NoteExpression { tuning, pressure, brightness, volume };
    void noteExpression (NoteExpression kind, int note, int channel, float value);

    // MPE's zones: the lower zone's master is channel 0 and its members 1 to lowerMembers, the
    // upper zone's master channel 15 and its members 14 down to 15 - upperMembers. 0 members
    // is no zone. A configuration message sets them and turns MPE on.
    struct MpeZones
    {
        int lowerMembers = 0;
        int upperMembers = 0;
        bool operator== (const MpeZones&) const = default;
    };
    MpeZones mpeZones() const { return zones; }
    void setMpeZones (MpeZones z);
    bool mpeOn() const { return mpe; }
    bool isMemberChannel (int channel) const { return zoneMaster (channel) >= 0; }
    float noteBendRange() const { return memberBendRange; }   // semitones of a member channel's full bend
    // Counts the changes MIDI messages made to MPE, its zones and the member bend range, so that
    // the processor can show them in the parameters.
    std::uint32_t playingChanges() const { return playingChangeCount; }

    // The keys' pitches from now on (notes already sounding keep theirs); null for 12-tone
    // equal temperament. Copies the table: no allocation.
    void setTuning (const KeyTuning* keys);

    // Panic: silences everything at once through reset().
    void allSoundOff() { reset(); }

    // Everything that sounds or remembers sound back to its state after preparation: voices,
    // pedals, wheels, decimator, chorus, LFO and note counter. Parameters and rate stay.
    void reset();

    StereoSample tick();

    // `count` ticks into two arrays, as `count` calls of tick() would give them. A stretch
    // in which nothing sounds and nothing moves any more costs only the phases that keep
    // running (LFO and chorus sweep), not the voices and filters.
    void render (float* left, float* right, int count);

    // The instruction set of the voice kernel and the rest of a run: the widest this processor
    // runs, or the one VEMRA_SIMD names (chosenPath, VoiceKernel.h), unless a test or a
    // benchmark chooses another that it runs too.
    simd::Path simdPath() const { return path; }

    // Off only in tests, which hold the skipped silent stretches to the full ticks.
    bool skipSilence = true;
    std::uint64_t skippedTicks() const { return skipped; }
    void useSimdPath (simd::Path p) { path = pathSupported (p) ? p : fastestPath(); }

private:
    void smoothParameters();
    bool parametersSettled() const;
    bool isSilent() const;
    void skipSilent (int ticks);
    std::uint64_t lfoStep();
    // What the output stage reads of the smoothed parameters at one tick.
    struct OutputFrame
    {
        double drive = 0.0;
        float chorus = 0.0f;
        float volumeDb = 0.0f;
    };

    int renderRun (float* left, float* right, int count);
    // The run's copies for each instruction set (Engine.cpp), each working on the lanes of
    // voices and the run's ticks in groups of W doubles, one vector register of its target.
    template <int W> int renderRunBody (float* left, float* right, int count);
    int renderRunPortable (float* left, float* right, int count);
    int renderRunAvx2 (float* left, float* right, int count);
    int renderRunAvx512 (float* left, float* right, int count);
    int gatherVoices();
    template <int W> void voiceInputs (int tick, int count);
    void renderVoices (int count, int ticks, double* sums);
    template <int W> void outputStageBody (const double* sums, int ticks, float* left, float* right);
    double mainGain (float volumeDb);
    int voiceForNewNote() const;
    void releaseUnheldVoices (int channel);
    bool pedalHolds (int channel) const;
    void releaseVoice (Voice& voice);

    // Ways of playing (VoiceModes.cpp).
    void followPlayingRows();
    void playPoly (int note, float velocity, int channel);
    void releasePoly (int note, int channel);
    void pressOneVoiceKey (const NoteStack::Key& key);
    void releaseOneVoiceKey (int note, int channel);
    void soundOneVoiceKey (const NoteStack::Key& key, bool othersHeld);
    void startVoice (Voice& voice, const NoteStack::Key& key);
    void startGlide (Voice& voice, double fromPitch, bool othersHeld);
    bool anyKeyDown() const;
    float shapedVelocity (float velocity) const;

    // MPE and the expression of each voice (Expression.cpp).
    int zoneMaster (int channel) const;   // a member channel's master channel, else -1
    void dataEntry (int channel, int value);
    void configureZone (int masterChannel, int members);
    void expressionOfLane (Voice& voice, std::size_t lane);
    void moveGlides (int count);

    simd::Path path = pathFromEnvironment();
    std::uint64_t skipped = 0;

    // The one-voice modes' held keys and the key their voices play.
    NoteStack heldKeys;
    NoteStack::Key soundingKey;
    int playedMode = 0;                  // the voice mode the held notes were played in
    double lastPlayedPitch = std::numeric_limits<double>::quiet_NaN();   // Poly glides from it

    std::array<float, numChannels> pressure {};
    std::array<float, numChannels> slide {};
    // The registered parameter each channel's data entry sets; none until one is chosen.
    std::array<int, numChannels> rpn = [] { std::array<int, numChannels> a {}; a.fill (controller::rpnNull); return a; }();
    bool mpe = false;
    MpeZones zones;
    float memberBendRange = specs[param::mpeBendRange].defaultValue;
    float followedMpe = specs[param::mpe].defaultValue;                 // the rows' values last followed
    float followedBendRange = specs[param::mpeBendRange].defaultValue;
    std::uint32_t playingChangeCount = 0;

    // The lanes of the sounding voices and what each tick of a run shares: members, so that
    // nothing is set up per run.
    VoiceLanes lanes;
    std::array<int, numVoices> laneVoice {};
    int filledLanes = 0;   // the sounding lanes and the copies that fill the kernel's last group
    bool allSustained = false;   // every lane's envelope holds its sustain, with no steal fade
    // What each lane's voice keeps through a run (its note, velocity and channel's wheels):
    // the inputs made from them are computed for all lanes at once at every tick.
    struct LaneNotes
    {
        alignas (32) std::array<float, numVoices> note {};
        alignas (32) std::array<float, numVoices> velocity {};
        alignas (32) std::array<float, numVoices> bend {};
        alignas (32) std::array<float, numVoices> modWheel {};
        alignas (64) std::array<double, numVoices> keyOffset {};
        alignas (64) std::array<double, numVoices> glide {};
        alignas (32) std::array<float, numVoices> levelScale {};
    } laneNotes;
    bool lanesGlide = false;     // some lane's pitch still glides: the run moves it at every tick
    bool lanesScaled = false;    // some lane's level is shared among unison voices
    bool lanesExpressive = false;   // a way of playing adds to the lanes' pitch, cutoff or vibrato
    KeyTuning tuning;
    bool tuned = false;
    std::array<VoiceTickShared, chunkTicks> tickShared {};
    std::array<OutputFrame, chunkTicks> outputFrames {};

    // 10^(volume / 20) for the last volume seen: the main level rarely moves.
    float gainVolumeDb = 0.0f;
    double gainForVolume = 1.0;
};

} // namespace vemra

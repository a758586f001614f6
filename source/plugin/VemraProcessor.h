#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "Engine.h"
#include "MidiLearn.h"
#include "ParamSpecs.h"
#include "TuningSlot.h"
#include "PresetSession.h"
#include "ProgramChange.h"

#include <array>
#include <atomic>

// The object the host talks to: buses, identity, the parameter tree, sample-accurate block
// processing, the factory programs and the saved state. Constructed and queried on the
// message thread; prepareToPlay and processBlock run on the audio thread. processBlock never
// allocates; prepareToPlay sizes the engine's chorus line for the new rate.
class VemraProcessor : public juce::AudioProcessor,
                       private juce::Timer
{
public:
    VemraProcessor();
    ~VemraProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The same, saying whether the bytes were a state it took: anything else changes nothing.
    bool restoreState (const void* data, int sizeInBytes);

    // A factory program's values, or any values in the rows' own units, handed to the parameters
    // (and through them to the host and the engine) as a program change hands them; message
    // thread or the host's. Neither records a step of the history: setCurrentProgram and the
    // preset session do.
    void loadProgram (int index);
    void loadValues (const std::array<float, vemra::numParams>& values);

    juce::AudioProcessorValueTreeState parameterTree;
    juce::MidiKeyboardState keyboardState;
    std::atomic<int> currentProgram { 0 };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<bool> panicRequested { false };

    // Set by a state restore: the next block starts the engine at the restored values instead of
    // gliding to them, so a project opens with its own sound from the first sample.
    std::atomic<bool> stateRestored { false };
    vemra::Engine engine;
    std::array<std::atomic<float>*, vemra::numParams> rawValues {};

    // How it is played: controllers mapped to parameters (the mappings saved as default are
    // read when the instance is created) and the tuning. Both travel in the saved state.
    vemra::MidiLearn midiLearn;
    vemra::TuningSlot tuning;
    // Message thread: told what learning came to (a controller learned or a fixed one refused).
    std::function<void (const vemra::MidiLearn::Outcome&)> onLearnOutcome;
    // Message thread: finishes learning and tells the host and the editor what mapped
    // controllers moved, and what MPE messages set up (MPE on or off, the member bend range).
    // Runs from a timer too; tests call it directly.
    void deliverControllerMoves();
    // MPE's zones in the saved state, as a child <Mpe lowerMembers=".." upperMembers=".."/> of
    // the root (message thread). Reading takes the child out of the tree; a state without one
    // leaves the zones as they are.
    void writeMpeZones (juce::ValueTree& root) const;
    void readMpeZones (juce::ValueTree& root);
    // The zones the engine plays with (any thread; as of the last block).
    vemra::Engine::MpeZones playingZones() const;

    // The user's presets, the loaded sound's name, the undo history and the compare slots.
    PresetSession presetSession { *this, vemra::PresetLibrary::defaultFolder() };

    // What a MIDI Program Change does (ProgramChange.h); saved in the instance's state as a
    // child <ProgramChange mode=".."/> of the root, a state without one ignoring them. The mode
    // may be read and set on any thread. The audio thread only records the last Program Change with the bank chosen then;
    // applyProgramChange, run by the timer (tests call it directly), loads the sound as a host's
    // program change would: the sound and its name change, the history does not.
    using ProgramChangeMode = vemra::ProgramChangeMode;
    ProgramChangeMode programChangeMode() const { return (ProgramChangeMode) programChangeSetting.load(); }
    void setProgramChangeMode (ProgramChangeMode mode);
    void applyProgramChange();

private:
    // Hands the current values to the engine once per block: each atomic is loaded once,
    // non-finite values become defaults and the rest are clamped.
    void snapshotParameters();
    void dispatch (const juce::MidiMessage& message);
    float renderSamples (juce::AudioBuffer<float>& buffer, int from, int to, float peak);
    // A mapped controller moves its parameter at this sample, as automation would.
    void moveMappedParameter (int row, float normalised);
    void timerCallback() override;
    // MPE set up by the controller's own messages (a configuration message, a member channel's
    // bend range) reaches the parameters from the message thread; the zones travel both ways
    // as one packed word (lower members * 16 + upper members), -1 when none waits.
    void publishPlayingChanges();
    void takeRestoredZones();
    // Audio thread: a Program Change or a Bank Select, recorded for applyProgramChange.
    void recordProgramChange (const juce::MidiMessage& message);
    void writeProgramChangeMode (juce::ValueTree& root) const;
    void readProgramChangeMode (juce::ValueTree& root);
    std::atomic<int> programChangeSetting { (int) ProgramChangeMode::ignore };
    std::atomic<int> bankSelected { 0 };              // the last Bank Select (controller 0)
    std::atomic<int> programChangeWaiting { -1 };     // bank * 128 + program, -1 when none waits
    std::uint32_t publishedPlayingChanges = 0;    // audio thread
    std::atomic<int> playedZones { 0 };           // what the engine plays with
    std::atomic<int> restoredZones { -1 };        // a restored state's, for the next block
    std::atomic<bool> playingChanged { false };
    std::atomic<float> playedMpe { 0.0f }, playedBendRange { 48.0f };
    std::array<juce::RangedAudioParameter*, vemra::numParams> parameters {};
    const vemra::KeyTuning* playedTuning = nullptr;   // audio thread: the table the engine has

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VemraProcessor)
};

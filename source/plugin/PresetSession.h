#pragma once

#include "PresetLibrary.h"
#include "SoundList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

class VemraProcessor;

// The sound the musician is working on, as the editor's top strip sees it: which program or user
// preset it was loaded from and whether it changed since, the library of user presets, the undo
// history and the two compare slots.
//
// The rule of the history: the editor's own actions are its steps, whatever the host does is
// not. A step is a parameter gesture in the editor (a knob drag, a fader move, a button or a
// double-click) from its start to its end, a program chosen in the editor, a preset load or a
// switch of compare slot; it keeps the whole sound before and after, so undoing it puts back the
// values and the name together. A host's program change, its automation and a state restore
// change the sound but are no step, on whichever thread they arrive (a restore starts a new
// history). Loading anything reaches the engine as parameter changes, as a program change does.
class PresetSession : private juce::AudioProcessorParameter::Listener
{
public:
    // Where the sound came from: a factory program, a shipped sound or a user preset. A shipped
    // sound counts as `user` too (it is a preset file, loaded as one), with `shipped` set.
    struct Origin
    {
        juce::String name;
        juce::String category;
        bool user = false;
        bool shipped = false;
        std::array<float, vemra::numParams> loadedValues {};   // what "changed" compares with
        bool changedBefore = false;    // restored as changed, when the loaded values are unknown
    };

    PresetSession (VemraProcessor& owner, juce::File libraryFolder);
    ~PresetSession() override;

    vemra::PresetLibrary& library() { return presets; }

    // The one ordered list of sounds, read from the library the first time it is asked for;
    // the editor rescans it when it wants to see what other instances saved. Message thread.
    vemra::SoundList& sounds();
    // The user's stars (tests give a session a file of their own by assigning to it).
    vemra::Favourites& favourites() { return stars; }

    Origin origin() const;
    bool isChanged() const;

    // The current values as a preset named after the origin, with the tags and author the list
    // holds for it.
    vemra::PresetSound currentPreset() const;

    // The index in sounds().all() of the sound's origin, -1 if it is not in the list.
    int currentSound() const;

    // Loads a sound of the list: one step of the history. An unreadable one leaves the sound as
    // it is. Returns the message to show, or an empty string.
    juce::String loadSound (const vemra::Sound& sound);

    // Loads the next (direction > 0) or previous sound of the filter's view of the list, from
    // the current sound's place in the list, wrapping around and passing over unreadable
    // sounds: one step of the history. Returns the message to show, or an empty string.
    juce::String step (int direction, const vemra::SoundFilter& filter);

    // A sound chosen from outside the editor (a MIDI Program Change): the sound and its name
    // change, the history does not, as with a host's program change. Message thread.
    juce::String hostSelectedSound (const vemra::Sound& sound);

    // A factory program chosen in the editor: one step of the history (message thread).
    void selectProgram (int index);
    // A factory program chosen by the host, on any of its threads: the sound and its name
    // change, the history does not.
    void hostSelectedProgram (int index);

    // Loads a user preset; an unreadable file leaves the sound as it is. Returns the message to
    // show, or an empty string.
    juce::String loadPreset (const vemra::PresetEntry& entry);

    // Saves the current sound as the user's own (no author) with the tags given; on success the
    // sound is that preset, unchanged, and the list is read again. A tag that cannot be stored
    // refuses the save; so does the name and category of a shipped sound, which cannot be
    // changed (the editor asks for another name). Without tags: those the sound has now.
    vemra::PresetLibrary::Outcome saveAs (const juce::String& name, const juce::String& category,
                                          const juce::StringArray& tags, bool overwrite);
    vemra::PresetLibrary::Outcome saveAs (const juce::String& name, const juce::String& category, bool overwrite);

    // Renames or deletes a user preset; the current sound and a star follow a rename of its
    // preset. A deleted preset's star stays in the favourites file, unseen.
    vemra::PresetLibrary::Outcome rename (const vemra::PresetEntry& entry, const juce::String& newName);
    vemra::PresetLibrary::Outcome remove (const vemra::PresetEntry& entry);

    juce::UndoManager& history() { return undoManager; }
    bool canUndo();
    bool canRedo();
    bool undo();
    bool redo();

    // The compare slots: the sound lives in the active one; switching keeps it there and loads
    // the other slot's (a copy of the current sound the first time).
    int activeSlot() const { return slot; }
    void switchSlot();
    void copyToOtherSlot();

    // The saved state's record of the origin: one <Preset> child of the state's root.
    void writeState (juce::ValueTree& root) const;
    // Takes the record out of a state about to be restored (an older state has none).
    void takeState (juce::ValueTree& root);
    // After a restore's values are in place: the origin of the restored sound.
    void restored (int program);

    // The number of steps kept at least.
    static constexpr int minimumUndoSteps = 200;

private:
    struct Snapshot
    {
        std::array<float, vemra::numParams> values {};
        Origin origin;
        int program = 0;
        int slot = 0;
    };
    class Step;

    Snapshot snapshot() const;
    void loadProgram (int index);
    // Loads a sound's values and makes it the origin (no step); a message or an empty string.
    juce::String loadValuesOf (const vemra::Sound& sound);
    void rescanIfScanned();
    void apply (const Snapshot& target);
    void record (const Snapshot& before, const Snapshot& after);
    void setOrigin (const Origin& newOrigin);
    std::array<float, vemra::numParams> values() const;
    void forgetStaleHistory();

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override;

    VemraProcessor& processor;
    std::array<std::atomic<float>*, vemra::numParams> liveValues {};
    vemra::PresetLibrary presets;
    vemra::SoundList list { presets };
    vemra::Favourites stars;
    juce::UndoManager undoManager { 30000, minimumUndoSteps };

    // The origin is written by a state restore on whatever thread the host restores from, and
    // read by the editor; never touched by the audio thread.
    mutable juce::CriticalSection originLock;
    Origin current;
    std::optional<Origin> pendingOrigin;   // from a state's record, until the restore is done

    int gestures = 0;
    Snapshot beforeGesture;
    bool applying = false;
    int slot = 0;
    std::array<std::optional<Snapshot>, 2> slots;
    std::atomic<bool> historyStale { false };
};

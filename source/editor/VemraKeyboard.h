#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <bitset>
#include <functional>
#include <semaphore>
#include <thread>

// The playable keyboard under the panel, sharing the processor's keyboard state: mouse and
// computer-keyboard notes reach the engine through block processing, and host notes light up
// here. Black keys are flat, and a pressed one shows as a translucent overlay. It takes its
// colours from juce::MidiKeyboardComponent's colour ids.
//
// It runs no timer, so an idle keyboard costs nothing. The state calls the note handlers on the
// thread that plays the note (the audio thread for host notes); they only raise a flag and, at
// the first note since the keyboard last looked, release a semaphore, which does not lock or
// wait. A thread of the keyboard's own waits on it and posts the update to the message thread,
// where the keys are compared with the state and the changed ones repainted. Everything else
// runs on the message thread.
class VemraKeyboard final : public juce::KeyboardComponentBase,
                            private juce::MidiKeyboardState::Listener,
                            private juce::AsyncUpdater
{
public:
    explicit VemraKeyboard (juce::MidiKeyboardState&);
    ~VemraKeyboard() override;

    // Brings the drawn keys up to the state and repaints those that changed; true while a key
    // is down. The state's reset tells no listener, so an owner that keeps looking (the editor
    // while sound plays) calls this to clear keys a reset released.
    bool refresh();

    // Called on the message thread after notes played anywhere have been drawn.
    std::function<void()> onNotes;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyStateChanged (bool isKeyDown) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    void colourChanged() override;

private:
    void drawKeyboardBackground (juce::Graphics&, juce::Rectangle<float> area) override;
    void drawWhiteKey (int note, juce::Graphics&, juce::Rectangle<float> area) override;
    void drawBlackKey (int note, juce::Graphics&, juce::Rectangle<float> area) override;

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void noteChanged();
    void handleAsyncUpdate() override;

    // The mouse is over `note` (-1: over no key), pressed or not: moves the hover light and
    // the note the mouse plays.
    void followMouse (juce::Point<float> position, bool pressed);
    void releaseAllOwnNotes();
    void repaintKey (int note);

    juce::MidiKeyboardState& state;
    std::bitset<128> drawnDown;        // what the keys show, message thread only
    std::bitset<128> typedNotes;       // notes held down from the computer keyboard
    int hoveredNote = -1;
    int mouseNote = -1;                // the note the mouse button plays

    std::atomic<bool> notesChanged { false };
    std::atomic<bool> closing { false };
    std::counting_semaphore<> wake { 0 };
    std::thread poster;                // last: starts once everything above exists

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VemraKeyboard)
};

#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The playable keyboard under the panel, sharing the processor's keyboard state: mouse notes reach
// the engine through block processing, and host notes light up here. Black keys are flat, and a
// pressed one shows as a translucent overlay. Message thread.
class VemraKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit VemraKeyboard (juce::MidiKeyboardState& keyboardState)
        : juce::MidiKeyboardComponent (keyboardState, juce::KeyboardComponentBase::horizontalKeyboard)
    {
    }

    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;
};

#pragma once

#include "VemraProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The Play page, over the panel's bottom row of knobs as the Tune / MIDI page is: how the
// instrument is played. Voices (mode, note priority, unison detune), glide (time and mode),
// velocity curve, and expression (pressure and slide to the cutoff and the vibrato, MPE and its
// member bend range), each control with its value and unit. Message thread.
class PlayPage : public juce::Component, private juce::Timer
{
public:
    explicit PlayPage (VemraProcessor&);

    // Shows the MPE zones and tells the mark as they are now; the page's timer calls it.
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    // The line under MPE: its zones as the instrument plays them, or why MPE is off.
    juce::String mpeText() const { return mpeStatus.getText(); }

    // A short mark of what is set beside Poly without glide or MPE ("Mono", "Glide 120 ms",
    // "MPE"), for the panel's top strip; empty when the instrument plays as it always has.
    static juce::String statusMark (const VemraProcessor&);
    // Told when that mark changes (refresh, four times a second, page shown or not).
    std::function<void (const juce::String&)> onMarkChanged;

private:
    void timerCallback() override;

    struct Choice
    {
        int row;
        juce::ComboBox box;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    };
    struct Value
    {
        int row;
        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    VemraProcessor& processor;
    std::array<Choice, 3> choices;   // voice mode, note priority, glide mode
    std::array<Value, 7> values;     // unison detune, glide, velocity curve, pressure x2, slide, member bend range
    juce::TextButton mpeButton { "MPE off" };   // says whether MPE is on
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> mpeAttachment;
    juce::Label mpeStatus;
    std::array<juce::Label, 11> captions;
    juce::String mark;
};

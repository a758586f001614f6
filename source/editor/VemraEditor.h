#pragma once

#include "VemraKeyboard.h"
#include "VemraLook.h"
#include "VemraSlider.h"

#include "VemraProcessor.h"

#include <array>
#include <memory>
#include <vector>

// The plug-in window: a picture of the hardware front panel with its knobs, faders and selector
// buttons, program controls above it, and below it the read-out, the output meter and either the
// keyboard or the tuning page. Every position is in design units of a 1000 x 700 panel, scaled by
// width / 1000. Runs on the message thread; it talks to the processor only through the parameter
// tree, the program interface, the keyboard state and the published peak and panic flag.
//
// An idle editor draws nothing: everything that stays put (background, panel picture, printing)
// is rendered once per size into an image, and only what changed is marked for repainting: the
// read-out when its control or value changes, the meter when its lit segments change.
class VemraEditor : public juce::AudioProcessorEditor,
                    private juce::Timer
{
public:
    explicit VemraEditor (VemraProcessor&);
    ~VemraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Brings the program box, the selector lights and the meter up to date, repainting only
    // what changed; the timer runs it 30 times a second.
    void timerCallback() override;

    // A button printed on the panel that sets `parameter` to `value`.
    struct Selector
    {
        int parameter;
        int value;
        juce::Rectangle<float> bounds;
        std::unique_ptr<juce::TextButton> button;
    };

private:
    void setUpSliders();
    void setUpSelectors();
    void setUpProgramControls();
    void setUpColours();
    void focus (int parameter);
    void select (int parameter, int value);
    void stepProgram (int step);
    void renderPanel();
    juce::Rectangle<int> pixelArea (juce::Rectangle<int> designArea) const;

    VemraProcessor& processor;
    VemraLook look;
    juce::Image panelImage;
    std::array<VemraSlider, vemra::numParams> sliders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, vemra::numParams> attachments;
    std::vector<Selector> selectors;
    juce::ComboBox programBox { juce::String() };
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton panicButton { "Panic" };
    juce::TextButton tuneMidiButton { "Tune / MIDI" };
    VemraKeyboard keyboard;
    juce::TooltipWindow tooltipWindow { this, 650 };
    bool showTunePage = false;
    int focusedParameter = 0;
    float meterLevel = 0.0f;
    juce::Image renderedPanel;      // everything of paint() that never changes, at the current size
    int meterLitSegments = 0;       // what the meter shows since its last repaint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VemraEditor)
};

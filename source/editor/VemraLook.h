#pragma once

#include "PanelLayout.h"
#include "RenderedFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The component properties through which the editor tells the look-and-feel how to draw a control.
namespace componentProperty
{
    inline const juce::Identifier panel { "panel" };        // a selector button printed on the panel
    inline const juce::Identifier row { "row" };            // a knob's line in the knob table
    inline const juce::Identifier faderRow { "faderRow" };  // a fader's line in the fader strip
    inline const juce::Identifier scale { "scale" };        // pixels per design unit
}

// The two frames of the knob atlas that show a knob at `position` (0 to 1) of its travel, and
// how strongly the second is laid over the first. At the end of the travel both are frame 180.
struct KnobFrames
{
    int first;
    int second;
    float secondOpacity;
};

KnobFrames knobFramesFor (float position);

// Draws knob `row` of the knob table at `position` of its travel, centred on `centre`, at `scale`
// pixels per design unit: two neighbouring atlas frames cross-faded and cut to the knob's
// outline, or a plain knob with a pointer when the atlas does not hold one whole frame per line.
// Leaves the context's state as it found it.
void drawKnob (juce::Graphics&, const juce::Image& atlas, int row, float scale, juce::Point<float> centre, float position);

// The picture of one knob as drawKnob makes it, for one component size, scale and position, kept
// until one of them changes: repainting the panel around a knob that has not moved then costs one
// image copy instead of two resampled atlas frames. Message thread; allocates its image, the
// size of the knob's component, when that size changes.
class RenderedKnob
{
public:
    // Draws knob `row` at `position` centred in a component of `width` x `height` pixels, with
    // its top-left corner at the context's origin.
    void draw (juce::Graphics&, const juce::Image& atlas, int row, float scale, int width, int height, float position);

    juce::Image cache;
    float lastScale = -1.0f;      // no scale or position matches these, so the first draw renders
    float lastPosition = -1.0f;
};

// The editor's look-and-feel: fonts from the embedded typefaces, flat buttons with a panel style
// for the selector buttons printed on the front panel, knobs cross-faded from the knob atlas and
// fader caps blended from the fader strip; knobs and caps are kept as pictures until they move. Which controls get the custom drawing is decided by
// the component properties "panel", "row", "faderRow" and "scale" that the editor sets.
// Message thread only.
class VemraLook : public juce::LookAndFeel_V4
{
public:
    VemraLook() = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // One blended-cap cache per fader line, indexed by "faderRow".
    std::array<RenderedFader, vemra::numFaders> faders;

    // One rendered picture per knob, indexed by "row".
    std::array<RenderedKnob, vemra::numKnobs> knobs;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VemraLook)
};

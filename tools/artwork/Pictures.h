#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The three pictures of the front panel, each drawn from the layout tables so that the printing,
// the knob frames and the fader caps sit exactly where the editor puts its controls.

// Print smaller than this (in design units) is left out of the panel picture and handed to the
// editor, which draws it itself so that it stays legible when the window is small.
constexpr float livePrintBelow = 9.0f;

// One piece of that print: its text in the box it was laid out in (design units), its face
// (0 regular, 1 bold, 2 display), height, tracking, colour and which edge of the box is its
// anchor (-1 left, 0 centre, 1 right).
struct LivePrint
{
    juce::String text;
    juce::Rectangle<float> box;
    int face;
    float height, tracking;
    juce::uint32 colour;
    int anchor;
};

// The panel under every control, 2000 x 1120 pixels. Returns a null image when a printed label
// would collide with another label or a control; the reasons go to `problems`. With `live`, the
// small print goes there instead of into the picture.
juce::Image renderPanel (juce::StringArray& problems, std::vector<LivePrint>* live = nullptr);

// The knob atlas, 4096 x 11000 pixels: 181 frames per knob in the blocks of the knob table. Each
// frame's surroundings are cut from `panel`, so the knob blends into the panel under it.
juce::Image renderKnobAtlas (const juce::Image& panel);

// The fader strip, 672 x 840 pixels with transparency: eight views of each fader's cap.
juce::Image renderFaderStrip();

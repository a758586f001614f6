#pragma once

#include <juce_graphics/juce_graphics.h>

// The three pictures of the front panel, each drawn from the layout tables so that the printing,
// the knob frames and the fader caps sit exactly where the editor puts its controls.

// The panel under every control, 2000 x 1120 pixels. Returns a null image when a printed label
// would collide with another label or a control; the reasons go to `problems`.
juce::Image renderPanel (juce::StringArray& problems);

// The knob atlas, 4096 x 11000 pixels: 181 frames per knob in the blocks of the knob table. Each
// frame's surroundings are cut from `panel`, so the knob blends into the panel under it.
juce::Image renderKnobAtlas (const juce::Image& panel);

// The fader strip, 672 x 840 pixels with transparency: eight views of each fader's cap.
juce::Image renderFaderStrip();

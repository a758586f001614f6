#pragma once

#include <juce_graphics/juce_graphics.h>

// Fonts of the embedded typefaces, at a height in JUCE's font-height sense (not points). Each
// typeface is parsed once per module; every call only wraps it in a light Font object.
// Message thread.

// The text face: captions, read-outs, button and list labels.
juce::Font sat (float height);

// The text face in bold: the panel's labels.
juce::Font satBold (float height);

// The display face: the product name.
juce::Font brand (float height);

#pragma once

#include "PanelPrinting.h"

#include <juce_graphics/juce_graphics.h>

// Where the editor prints a piece of the panel's small print (PanelPrinting.h) at an editor
// scale (width / 1000), in design units: from 1000 wide up exactly where and as large as the
// panel picture was laid out for it; below that grown about its anchor, so that it stays at
// least smallestPrintPixels tall on the screen.
constexpr float smallestPrintPixels = 8.0f;

struct PrintPlace
{
    juce::Rectangle<float> box;   // the text is centred in it
    float fontHeight;
};

PrintPlace placePrint (const vemra::PanelPrint& print, float scale);

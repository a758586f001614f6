#pragma once

#include <juce_graphics/juce_graphics.h>

// What the editor's lower strip shows: the value of the last touched control and the output
// meter. Plain functions of their inputs, so painting stays a matter of placing them.

// The read-out of `value` for the parameter row `parameter`: the text a host shows for it too
// (ParamText.h), and for a selector's value what it means.
juce::String readoutText (int parameter, float value);
juce::String readoutMeaning (int parameter, float value);

constexpr int meterSegments = 24;

// Colour of meter segment `segment` (0 at the left) at linear level `level`. The meter spans a
// third of full scale, 1/72 per segment; the top three segments light red.
juce::Colour meterSegmentColour (int segment, float level);

// How many segments `level` lights. They light from the left without gaps, so the count alone
// decides what the meter shows.
int litMeterSegments (float level);

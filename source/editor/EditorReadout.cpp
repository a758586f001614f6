#include "EditorReadout.h"

#include "ParamSpecs.h"

juce::String readoutText (int parameter, float value)
{
    const auto& spec = vemra::specs[(size_t) parameter];

    if (spec.maxValue == 1.0f)
        return juce::String (value * 100.0f, 1) + " %";

    return juce::String (value, spec.interval < 1.0f ? 1 : 0) + " " + spec.label;
}

namespace
{
    // Strictly greater: a level exactly on a segment's threshold leaves it dark, and any level
    // above zero lights the first.
    bool segmentLit (int segment, float level)
    {
        return level * 3.0f > (float) segment / (float) meterSegments;
    }
}

int litMeterSegments (float level)
{
    int lit = 0;
    while (lit < meterSegments && segmentLit (lit, level))
        ++lit;
    return lit;
}

juce::Colour meterSegmentColour (int segment, float level)
{
    if (! segmentLit (segment, level))
        return juce::Colour (0xff3c444a);

    return segment >= meterSegments - 3 ? juce::Colour (0xfff05042) : juce::Colour (0xffe2e5e7);
}

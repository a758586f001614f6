#include "EditorReadout.h"

#include "ParamText.h"

juce::String readoutText (int parameter, float value)
{
    return juce::String::fromUTF8 (vemra::valueText (parameter, value).c_str());
}

juce::String readoutMeaning (int parameter, float value)
{
    return juce::String::fromUTF8 (vemra::valueMeaning (parameter, value).c_str());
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

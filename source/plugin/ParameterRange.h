#pragma once

#include "ParamSpecs.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vemra
{
    // A parameter's range as the host sees it: from its row's limits, step and skew. The
    // processor builds its parameters from it, and a host of the plug-in turns normalised
    // values back into the row's units with the same mapping.
    inline juce::NormalisableRange<float> parameterRange (const ParamSpec& spec)
    {
        juce::NormalisableRange<float> range (spec.minValue, spec.maxValue, spec.interval, 1.0f, false);
        if (spec.skewCentre > 0.0f)
            range.setSkewForCentre (spec.skewCentre);
        return range;
    }
}

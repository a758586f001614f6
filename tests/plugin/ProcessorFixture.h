#pragma once

#include "VemraProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace testSupport
{
    // The value of every exposed parameter, in table order, in the parameter's own units.
    inline std::vector<float> exposedValues (VemraProcessor& processor)
    {
        std::vector<float> values;
        for (const auto& spec : vemra::specs)
            if (spec.exposed)
                values.push_back (processor.parameterTree.getRawParameterValue (spec.id)->load());
        return values;
    }

    // A parameter value set through its normalised form comes back rounded to the range's
    // interval and to float precision; this is the tolerance of that round trip.
    inline float roundTripTolerance (const vemra::ParamSpec& spec)
    {
        return spec.interval * 0.5f + 1.0e-6f * (spec.maxValue - spec.minValue);
    }

    inline void setValue (VemraProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

#include "VemraProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout VemraProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout parameters;

    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;

        juce::NormalisableRange<float> range (spec.minValue, spec.maxValue, spec.interval, 1.0f, false);
        if (spec.skewCentre > 0.0f)
            range.setSkewForCentre (spec.skewCentre);

        parameters.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, 1 },
                                                                     spec.name,
                                                                     range,
                                                                     spec.defaultValue,
                                                                     juce::AudioParameterFloatAttributes().withLabel (spec.label)));
    }
    return parameters;
}

#include "VemraProcessor.h"
#include "ParameterRange.h"

juce::AudioProcessorValueTreeState::ParameterLayout VemraProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout parameters;

    for (const auto& spec : vemra::specs)
    {
        if (! spec.exposed)
            continue;

        parameters.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, 1 },
                                                                     spec.name,
                                                                     vemra::parameterRange (spec),
                                                                     spec.defaultValue,
                                                                     juce::AudioParameterFloatAttributes().withLabel (spec.label)));
    }
    return parameters;
}

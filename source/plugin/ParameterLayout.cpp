#include "VemraProcessor.h"
#include "ParameterRange.h"
#include "ParamText.h"

juce::AudioProcessorValueTreeState::ParameterLayout VemraProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout parameters;

    for (int row = 0; row < (int) vemra::numParams; ++row)
    {
        const auto& spec = vemra::specs[(size_t) row];
        if (! spec.exposed)
            continue;

        // A host shows and parses the editor's own text of a value. Text it cannot read leaves
        // the parameter at its default rather than at the bottom of its range.
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel (spec.label)
                                    .withStringFromValueFunction ([row] (float value, int maximumLength)
                                    {
                                        const auto text = juce::String::fromUTF8 (vemra::valueText (row, value).c_str());
                                        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
                                    })
                                    .withValueFromStringFunction ([row] (const juce::String& text)
                                    {
                                        return vemra::parseValueText (row, text.toStdString()).value_or (vemra::specs[(size_t) row].defaultValue);
                                    });

        parameters.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, 1 },
                                                                     spec.name,
                                                                     vemra::parameterRange (spec),
                                                                     spec.defaultValue,
                                                                     attributes));
    }
    return parameters;
}

#include "VemraProcessor.h"
#include "Presets.h"

int VemraProcessor::getNumPrograms() { return (int) vemra::presets().size(); }

int VemraProcessor::getCurrentProgram() { return currentProgram.load(); }

void VemraProcessor::setCurrentProgram (int index)
{
    // Compared unsigned, so a negative index is out of range too.
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return;

    currentProgram.store (index);

    const auto& preset = vemra::presets()[(std::size_t) index];
    for (std::size_t row = 0; row < vemra::numParams; ++row)
        if (auto* parameter = parameterTree.getParameter (vemra::specs[row].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[row]));
}

const juce::String VemraProcessor::getProgramName (int index)
{
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return {};
    return vemra::presets()[(std::size_t) index].name;
}

// The bank is constant: its names are fixed.
void VemraProcessor::changeProgramName (int, const juce::String&) {}

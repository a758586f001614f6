#include "VemraProcessor.h"
#include "Presets.h"

int VemraProcessor::getNumPrograms() { return (int) vemra::presets().size(); }

int VemraProcessor::getCurrentProgram() { return currentProgram.load(); }

void VemraProcessor::setCurrentProgram (int index)
{
    // Compared unsigned, so a negative index is out of range too.
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return;

    // The host's change: the editor chooses programs through the session, as steps of its history.
    presetSession.hostSelectedProgram (index);
}

void VemraProcessor::loadProgram (int index)
{
    currentProgram.store (index);
    loadValues (vemra::presets()[(std::size_t) index].values);
}

void VemraProcessor::loadValues (const std::array<float, vemra::numParams>& values)
{
    // A change the editor makes reaches a VST3 host as edits of its values. One the host makes
    // itself (its program-change parameter) goes back to it as a state restore does: the build's
    // VST3 wrapper holds the values back and has the host read them all again afterwards, so
    // that a restore right after the program change keeps the restored sound.
    for (std::size_t row = 0; row < vemra::numParams; ++row)
        if (auto* parameter = parameterTree.getParameter (vemra::specs[row].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[row]));

    // On the plug-in's message thread this also moves the host's program parameter along and
    // restarts the host's view of all values (kParamValuesChanged).
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String VemraProcessor::getProgramName (int index)
{
    if ((unsigned int) index >= (unsigned int) getNumPrograms())
        return {};
    return vemra::presets()[(std::size_t) index].name;
}

// The bank is constant: its names are fixed.
void VemraProcessor::changeProgramName (int, const juce::String&) {}

#include "VemraProcessor.h"
#include "PlayingState.h"
#include "StateReader.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace
{
    // The program number as a whole number at the start of the text, else 0.
    int storedProgram (const juce::var& stored, int numPrograms)
    {
        const auto number = vemra::storedNumber (stored.toString());
        if (! number || std::isnan (*number))
            return 0;
        return (int) juce::jlimit (0.0, (double) (numPrograms - 1), std::trunc (*number));
    }
}

void VemraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameterTree.copyState();
    state.setProperty ("program", currentProgram.load(), nullptr);

    // The tree keeps a value as it was read when the parameter already held what that value
    // gives (one off the parameter's steps or outside its range, or a second entry for the
    // same parameter). Every entry is written with the value its parameter holds, so the
    // document says what restoring it gives.
    for (auto child : state)
        if (const auto* value = parameterTree.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", value->load(), nullptr);
    vemra::writePlayingState (state, midiLearn, tuning);
    writeMpeZones (state);
    writeProgramChangeMode (state);
    presetSession.writeState (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VemraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool VemraProcessor::restoreState (const void* data, int sizeInBytes)
{
    auto state = vemra::readStateBlob (data, sizeInBytes);
    if (! state.isValid() || ! state.hasType (parameterTree.state.getType()))
        return false;
    presetSession.takeState (state);

    vemra::readPlayingState (state, midiLearn, tuning);
    readMpeZones (state);
    readProgramChangeMode (state);

    // Every stored value of a parameter is turned into a number here, so that no text reaches
    // JUCE's own conversion. A value that is not a number counts as missing, which gives the
    // parameter its default; one outside its parameter's range is clamped to it.
    for (auto child : state)
    {
        const auto* parameter = parameterTree.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr || ! child.hasProperty ("value"))
            continue;

        const auto number = vemra::storedNumber (child.getProperty ("value").toString());
        if (! number || std::isnan (*number))
        {
            child.removeProperty ("value", nullptr);
            continue;
        }
        const auto& range = parameter->getNormalisableRange();
        child.setProperty ("value", juce::jlimit ((double) range.start, (double) range.end, *number), nullptr);
    }

    const int program = storedProgram (state.getProperty ("program"), getNumPrograms());
    parameterTree.replaceState (state);
    currentProgram.store (program);
    stateRestored.store (true);
    presetSession.restored (program);
    return true;
}

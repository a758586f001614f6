#include "VemraProcessor.h"

#include <cmath>

void VemraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameterTree.copyState();
    state.setProperty ("program", currentProgram.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VemraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameterTree.state.getType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    // The tree clamps a stored value into its parameter's range, but a value that is not a
    // number passes through and would reach the host: such a value counts as missing, which
    // gives the parameter its default.
    for (auto child : state)
        if (std::isnan ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

    parameterTree.replaceState (state);

    const int stored = state.getProperty ("program", 0);
    currentProgram.store (juce::jlimit (0, getNumPrograms() - 1, stored));
}

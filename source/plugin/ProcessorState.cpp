#include "VemraProcessor.h"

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

    const auto state = juce::ValueTree::fromXml (*xml);
    parameterTree.replaceState (state);

    const int stored = state.getProperty ("program", 0);
    currentProgram.store (juce::jlimit (0, getNumPrograms() - 1, stored));
    stateRestored.store (true);
}

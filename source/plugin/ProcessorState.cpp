#include "VemraProcessor.h"

#include <cmath>
#include <string_view>

namespace
{
    // JUCE's XML reader steps over a multi-byte character without looking at its bytes, so text
    // that is not valid UTF-8 can take it past the end of its copy of the blob. The text is read
    // as getXmlFromBinary reads it: after the 8-byte header, up to the stored length.
    bool textIsValidUtf8 (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8)
            return true;
        const auto* bytes = static_cast<const char*> (data);
        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        return juce::CharPointer_UTF8::isValidString (bytes + 8, juce::jmin (sizeInBytes - 8, length));
    }

    // Our documents never declare a document type. JUCE's XML reader expands the entities such a
    // declaration defines, and one that refers to itself makes it loop for ever: a damaged or
    // hostile project would hang the host while it opens. Text that declares one is not read.
    bool declaresDocumentType (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8)
            return false;
        const auto* bytes = static_cast<const char*> (data);
        const auto length = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
        const std::string_view text (bytes + 8, (std::size_t) juce::jmax (0, length));
        for (const std::string_view declaration : { "<!DOCTYPE", "<!ENTITY" })
            if (text.find (declaration) != std::string_view::npos)
                return true;
        return false;
    }

    // A tree read from XML keeps an attribute named twice twice, reads the first and writes the
    // last: only the first stays, so that what is saved is what was read.
    void keepFirstOfEachProperty (juce::ValueTree tree)
    {
        juce::NamedValueSet first;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (const auto name = tree.getPropertyName (i); ! first.contains (name))
                first.set (name, tree.getProperty (name));

        if (first.size() == tree.getNumProperties())
            return;

        tree.removeAllProperties (nullptr);
        for (const auto& property : first)
            tree.setProperty (property.name, property.value, nullptr);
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

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VemraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! textIsValidUtf8 (data, sizeInBytes) || declaresDocumentType (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameterTree.state.getType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    keepFirstOfEachProperty (state);
    for (auto child : state)
    {
        keepFirstOfEachProperty (child);

        // The tree clamps a stored value into its parameter's range, but a value that is not a
        // number passes through and would reach the host: such a value counts as missing,
        // which gives the parameter its default.
        if (std::isnan ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);
    }

    parameterTree.replaceState (state);

    const int stored = state.getProperty ("program", 0);
    currentProgram.store (juce::jlimit (0, getNumPrograms() - 1, stored));
    stateRestored.store (true);
}

#include "TuningOption.h"
#include "PluginHost.h"
#include "ClapInstance.h"

#include "KeyTuning.h"
#include "TuningSlot.h"

namespace render
{
namespace
{
    // Read as the instrument's own page reads them, with the same refusals and messages.
    juce::String readTuningFile (const juce::File& file, std::string& text)
    {
        return juce::String::fromUTF8 (vemra::TuningSlot::readFile (file, text).c_str());
    }

    juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

    // The host's framing: a VST3 instance's state holds the component's state in base64 inside
    // an XML document; an LV2 instance's is a Turtle document whose state string is the same
    // blob in JUCE's base64; a CLAP instance's is the blob itself.
    bool editBlob (juce::MemoryBlock& blob, const std::function<void (juce::XmlElement&)>& edit)
    {
        auto root = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (root == nullptr)
            return false;
        edit (*root);
        blob.reset();
        juce::AudioProcessor::copyXmlToBinary (*root, blob);
        return true;
    }
}

bool editPluginState (juce::AudioPluginInstance& instance, const std::function<void (juce::XmlElement&)>& edit)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);

    if (isClap (instance))
    {
        if (! editBlob (state, edit))
            return false;
        instance.setStateInformation (state.getData(), (int) state.getSize());
        return true;
    }

    if (isLv2 (instance))
    {
        auto text = state.toString();
        const int key = text.indexOf ("StateString>");
        const int start = key < 0 ? -1 : text.indexOfChar (key, '"') + 1;
        const int end = start <= 0 ? -1 : text.indexOfChar (start, '"');
        if (end < 0)
            return false;
        juce::MemoryBlock blob;
        if (! blob.fromBase64Encoding (text.substring (start, end)) || ! editBlob (blob, edit))
            return false;
        text = text.replaceSection (start, end - start, blob.toBase64Encoding());
        instance.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        return true;
    }

    auto host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = host != nullptr && host->hasTagName ("VST3PluginState") ? host->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return false;
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (component->getAllSubText()) || ! editBlob (blob, edit))
        return false;
    component->deleteAllTextElements();
    component->addTextElement (blob.toBase64Encoding());
    juce::MemoryBlock framed;
    juce::AudioProcessor::copyXmlToBinary (*host, framed);
    instance.setStateInformation (framed.getData(), (int) framed.getSize());
    return true;
}

juce::String applyTuning (juce::AudioPluginInstance& instance, const TuningFiles& files)
{
    if (files.scale == juce::File())
        return files.mapping == juce::File() ? juce::String() : "--kbm needs --scl";

    std::string scaleText, mappingText;
    if (auto error = readTuningFile (files.scale, scaleText); error.isNotEmpty())
        return error;
    if (files.mapping != juce::File())
        if (auto error = readTuningFile (files.mapping, mappingText); error.isNotEmpty())
            return error;

    // Checked here as the instrument checks them, so that a bad file stops the render.
    const auto scaleName = files.scale.getFileName().toStdString();
    const auto mappingName = files.mapping.getFileName().toStdString();
    const auto scale = vemra::parseScale (scaleText, scaleName);
    if (! scale.ok())
        return fromUtf8 (scale.error);
    const auto mapping = files.mapping == juce::File() ? vemra::Parsed<vemra::KeyboardMapping> { vemra::defaultKeyboardMapping(), {} }
                                             : vemra::parseKeyboardMapping (mappingText, mappingName);
    if (! mapping.ok())
        return fromUtf8 (mapping.error);
    if (const auto keys = vemra::tuneKeys (scale.value, mapping.value, mappingName); ! keys.ok())
        return fromUtf8 (keys.error);

    const bool edited = editPluginState (instance, [&] (juce::XmlElement& root)
    {
        while (auto* old = root.getChildByName ("Tuning"))
            root.removeChildElement (old, true);
        auto* tuning = root.createNewChildElement ("Tuning");
        tuning->setAttribute ("scaleFile", fromUtf8 (scaleName));
        tuning->setAttribute ("scale", fromUtf8 (scaleText));
        tuning->setAttribute ("mappingFile", fromUtf8 (mappingName));
        tuning->setAttribute ("mapping", fromUtf8 (mappingText));
    });
    return edited ? juce::String() : "the instrument's state cannot take a tuning";
}

} // namespace render

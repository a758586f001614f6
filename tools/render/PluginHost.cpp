#include "PluginHost.h"

namespace render
{

juce::File defaultBundle()
{
    // The build puts the renderer into the artefacts folder of its configuration, beside VST3/.
    const auto built = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getSiblingFile ("VST3")
                           .getChildFile (bundleName);
    if (built.isDirectory())
        return built;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile (bundleName);
}

LoadedInstrument loadInstrument (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadedInstrument result;
    const auto path = bundle.getFullPathName();

    if (! bundle.exists())
    {
        result.error = "no plug-in bundle at " + path;
        return result;
    }
    if (! bundle.hasFileExtension ("vst3"))
    {
        result.error = path + " is not a VST3 bundle (the name must end in .vst3)";
        return result;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> classes;
    format.findAllTypesForFile (classes, path);

    if (classes.isEmpty())
    {
        result.error = "cannot load the VST3 bundle " + path;
        return result;
    }

    const juce::PluginDescription* instrument = nullptr;
    for (const auto* description : classes)
        if (description->isInstrument)
        {
            instrument = description;
            break;
        }

    if (instrument == nullptr)
    {
        result.error = path + " is not an instrument (" + classes.getFirst()->name + ", category "
                       + classes.getFirst()->category + ")";
        return result;
    }

    juce::String message;
    result.instance = format.createInstanceFromDescription (*instrument, sampleRate, blockSize, message);
    if (result.instance == nullptr)
    {
        result.error = "cannot create the instrument of " + path + (message.isEmpty() ? juce::String() : ": " + message);
        return result;
    }

    result.description = *instrument;
    return result;
}

std::vector<juce::AudioProcessorParameter*> visibleParameters (juce::AudioProcessor& processor)
{
    std::vector<juce::AudioProcessorParameter*> visible;
    for (auto* parameter : processor.getParameters())
        if (! parameter->getName (64).startsWith ("MIDI CC "))
            visible.push_back (parameter);
    return visible;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : visibleParameters (processor))
        if (parameter->getName (128) == name)
            return parameter;
    return nullptr;
}

bool prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int outputChannels)
{
    instance.releaseResources();

    auto layout = instance.getBusesLayout();
    if (layout.outputBuses.isEmpty())
        return false;
    layout.outputBuses.getReference (0) = outputChannels == 1 ? juce::AudioChannelSet::mono()
                                                              : juce::AudioChannelSet::stereo();
    if (! instance.setBusesLayout (layout))
        return false;

    instance.setNonRealtime (true);
    instance.prepareToPlay (sampleRate, blockSize);
    return true;
}

void deliverPendingChanges (juce::AudioPluginInstance& instance)
{
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, juce::jmax (1, instance.getBlockSize()));
    juce::MidiBuffer midi;

    buffer.clear();
    instance.processBlock (buffer, midi);
}

} // namespace render

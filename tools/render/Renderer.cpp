#include "Renderer.h"
#include "ClapInstance.h"
#include "MessageText.h"
#include "PluginHost.h"
#include "PresetOptions.h"
#include "StateCheck.h"
#include "StateFile.h"

#include "UserFile.h"

#include "ParamSpecs.h"

#include <cmath>
#include <cstdlib>

namespace render
{
namespace
{
    // Below this the output counts as silent when the automatic tail decides where to stop.
    constexpr float quietLevel = 3.1622777e-5f;       // -90 dBFS
    constexpr double quietSecondsToStop = 0.5;

    const vemra::ParamSpec* specWithId (const juce::String& id)
    {
        for (const auto& spec : vemra::specs)
            if (spec.exposed && id == spec.id)
                return &spec;
        return nullptr;
    }

    bool arrivesAsParameterChange (const TimedMessage& message)
    {
        const auto kind = message.bytes[0] & 0xf0;
        return kind == 0xb0 || kind == 0xd0 || kind == 0xe0;
    }

    juce::String formatNumber (float value)
    {
        return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    // A value in steps of the row's own precision: the decimals its step has (0.01 ms for the
    // envelope times, 0.001 for levels, whole numbers for switches). Text and limits compared
    // this way agree wherever they print alike: 0.3 typed is the limit 0.3, which as a float
    // is a little above the double the text reads as.
    long long inSteps (double value, const vemra::ParamSpec& spec)
    {
        const int decimals = spec.interval >= 1.0f ? 0 : (int) std::lround (-std::log10 ((double) spec.interval));
        return std::llround (value * std::pow (10.0, decimals));
    }

    bool withinRange (double value, const vemra::ParamSpec& spec)
    {
        // Far outside needs no rounding (and would overflow it).
        if (value < spec.minValue - 1.0 || value > spec.maxValue + 1.0)
            return false;
        return inSteps (value, spec) >= inSteps (spec.minValue, spec) && inSteps (value, spec) <= inSteps (spec.maxValue, spec);
    }

    juce::String programList (juce::AudioPluginInstance& instance)
    {
        juce::StringArray names;
        const auto order = programOrder (instance);
        for (std::size_t number = 0; number < order.size(); ++number)
            names.add (juce::String ((int) number) + " \"" + instance.getProgramName (order[number]) + "\"");
        return names.joinIntoString (", ");
    }

    juce::String restoreState (juce::AudioPluginInstance& instance, const juce::File& file)
    {
        const auto read = vemra::readUserFile (file, maxStateFileBytes);
        if (! read.ok())
            return read.error;

        // What --save-state writes: for a VST3 bundle the host's framing of the component's and
        // the controller's states, for an LV2 bundle the state as a Turtle document, for the CLAP
        // plug-in the instrument's own bytes. The last are also the instrument's part of a VST3
        // state, so the VST3 and the CLAP take each other's states.
        using Format = SavedStateKind::Format;
        const auto path = file.getFullPathName();
        const bool lv2 = isLv2 (instance), clap = isClap (instance);
        const auto kind = identifySavedState (read.bytes);
        if (kind.format == Format::none)
            return path + " is not a saved plug-in state";
        if ((kind.format == Format::lv2) != lv2)
            return path + " is a state saved from the " + (kind.format == Format::lv2 ? "LV2 bundle" : kind.format == Format::vst3 ? "VST3 bundle" : "CLAP plug-in")
                   + "; this is the " + (lv2 ? "LV2 bundle" : clap ? "CLAP plug-in" : "VST3 bundle");
        const auto plugin = instance.getPluginDescription().fileOrIdentifier;
        if (lv2 && kind.lv2Plugin != plugin)
            return path + " is a state of the LV2 plug-in <" + shortened (kind.lv2Plugin) + ">, not of <" + plugin + ">";

        // Nothing reaches the instance that the plug-in would not take as a state: JUCE's hosting
        // and wrappers trust the sizes a state holds, and the plug-in ignores what it cannot read.
        const bool fromVst3 = kind.format == Format::vst3;
        const auto checked = lv2    ? checkLv2State (read.bytes, plugin, instance.getNumPrograms())
                             : clap ? (fromVst3 ? clapStateOfVst3State (read.bytes) : checkClapState (read.bytes))
                                    : (fromVst3 ? checkVst3State (read.bytes) : vst3StateOfClapState (read.bytes));
        if (checked.error.isNotEmpty())
            return path + " " + checked.error;

        instance.setStateInformation (checked.data.getData(), (int) checked.data.getSize());
        return {};
    }

    juce::String selectProgram (juce::AudioPluginInstance& instance, const juce::String& wanted)
    {
        const auto order = programOrder (instance);
        const int count = (int) order.size();
        int index = -1;

        if (wanted.containsOnly ("0123456789"))
        {
            const int number = wanted.length() <= 6 ? wanted.getIntValue() : count;
            index = number < count ? order[(std::size_t) number] : -1;
        }
        else
            for (int i = 0; i < count; ++i)
                if (instance.getProgramName (i).equalsIgnoreCase (wanted.trim()))
                    index = i;

        if (index < 0 || index >= count)
            return "unknown program " + echoed (wanted) + "; the programs are " + programList (instance);

        // The program parameter acts only when its value changes, and a restored state may
        // already hold this number without its values: step away first so that it applies.
        if (instance.getCurrentProgram() == index && count > 1)
        {
            chooseProgram (instance, (index + 1) % count);
            deliverPendingChanges (instance);
        }
        if (! chooseProgram (instance, index))
            return "the instrument did not take program " + juce::String (index);
        return {};
    }

    juce::String setValue (juce::AudioPluginInstance& instance, const juce::String& id, const juce::String& text)
    {
        const auto* spec = specWithId (id);
        auto* parameter = spec != nullptr ? parameterNamed (instance, spec->name) : nullptr;
        if (parameter == nullptr)
            return "unknown parameter " + echoed (id) + "; the parameters are " + parameterIds();

        char* end = nullptr;
        const auto trimmed = text.trim();
        const double value = std::strtod (trimmed.toRawUTF8(), &end);
        if (trimmed.isEmpty() || *end != 0 || ! std::isfinite (value))
            return "the value of " + id + " must be a number, not " + echoed (text);

        if (! withinRange (value, *spec))
            return id + "=" + shortened (trimmed) + " is out of range: " + formatNumber (spec->minValue) + " to "
                   + formatNumber (spec->maxValue) + (juce::String (spec->label).isEmpty() ? "" : " " + juce::String (spec->label));

        // The plug-in turns its own text into the normalised value, skew and steps included.
        parameter->setValueNotifyingHost (parameter->getValueForText (trimmed));
        return {};
    }
}

juce::String parameterIds()
{
    juce::StringArray ids;
    for (const auto& spec : vemra::specs)
        if (spec.exposed)
            ids.add (spec.id);
    return ids.joinIntoString (", ");
}

juce::String applySettings (juce::AudioPluginInstance& instance, const Settings& settings)
{
    // Each step is delivered before the next: changes that the plug-in reports back after a
    // block would otherwise overwrite values set after them.
    if (settings.stateFile != juce::File())
    {
        if (auto error = restoreState (instance, settings.stateFile); error.isNotEmpty())
            return error;
        deliverPendingChanges (instance);
    }

    if (settings.program.isNotEmpty())
    {
        if (auto error = selectProgram (instance, settings.program); error.isNotEmpty())
            return error;
        deliverPendingChanges (instance);
    }

    if (settings.preset)
    {
        applyPreset (instance, *settings.preset);
        deliverPendingChanges (instance);
    }

    for (const auto& [id, text] : settings.values)
        if (auto error = setValue (instance, id, text); error.isNotEmpty())
            return error;

    deliverPendingChanges (instance);
    return {};
}

RenderResult renderSong (juce::AudioPluginInstance& instance, const MidiSong& song, const RenderOptions& options,
                         const Sink& sink, const Progress& progress)
{
    RenderResult result;
    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;

    if (! prepare (instance, rate, blockSize, options.outputChannels))
    {
        result.error = "the instrument refuses a " + juce::String (options.outputChannels == 1 ? "mono" : "stereo") + " output";
        return result;
    }

    auto toSample = [rate] (double seconds) { return (juce::int64) std::llround (seconds * rate); };
    const juce::int64 latency = juce::jmax (0, instance.getLatencySamples());
    const juce::int64 lastEvent = toSample (song.endSeconds);
    const bool automaticTail = ! options.tailSeconds.has_value();
    juce::int64 end = lastEvent + toSample (automaticTail ? maxAutomaticTailSeconds : *options.tailSeconds);
    const juce::int64 quietNeeded = juce::jmax<juce::int64> (1, toSample (quietSecondsToStop));
    juce::int64 quietRun = 0;

    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    std::size_t next = 0;
    juce::int64 blockStart = 0;      // in the instrument's time; output time is this minus the latency
    auto positionInBlock = [&] (std::size_t index) { return toSample (song.messages[index].seconds) - blockStart; };

    while (result.samples < end)
    {
        // JUCE's VST3 host hands controllers, pitch bend and channel pressure to the plug-in as
        // parameter changes at the start of the block, the last one of each kind winning. So the
        // block is processed in parts, each starting at such a message, which keeps them on
        // their own samples whatever the block size.
        buffer.clear();
        for (int partStart = 0; partStart < blockSize;)
        {
            int partEnd = blockSize;
            for (auto i = next; i < song.messages.size() && positionInBlock (i) < partEnd; ++i)
                if (positionInBlock (i) > partStart && arrivesAsParameterChange (song.messages[i]))
                    partEnd = (int) positionInBlock (i);

            midi.clear();
            for (; next < song.messages.size() && positionInBlock (next) < partEnd; ++next)
            {
                const auto& message = song.messages[next];
                const auto offset = juce::jmax<juce::int64> (0, positionInBlock (next) - partStart);
                midi.addEvent (message.bytes.data(), message.size, (int) offset);
            }

            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                           partStart, partEnd - partStart);
            instance.processBlock (part, midi);
            partStart = partEnd;
        }

        // The part of this block that belongs to the output, and where the tail ends in it.
        const int first = (int) juce::jlimit<juce::int64> (0, blockSize, latency - blockStart);
        int count = 0;
        for (int i = first; i < blockSize && result.samples + count < end; ++i, ++count)
        {
            if (! automaticTail || result.samples + count < lastEvent)
                continue;

            float peak = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                peak = juce::jmax (peak, std::abs (buffer.getSample (c, i)));
            // A NaN never counts as quiet.
            quietRun = peak < quietLevel ? quietRun + 1 : 0;
            if (quietRun >= quietNeeded)
                end = result.samples + count + 1;
        }

        if (count > 0 && ! sink (buffer, first, count))
        {
            result.error = "the output could not be written";
            return result;
        }
        result.samples += count;
        blockStart += blockSize;

        if (progress)
            progress ((double) result.samples / rate, (double) end / rate);
    }
    return result;
}

juce::AudioBuffer<float> renderToBuffer (juce::AudioPluginInstance& instance, const MidiSong& song,
                                         const RenderOptions& options)
{
    std::vector<std::vector<float>> channels ((std::size_t) options.outputChannels);
    renderSong (instance, song, options, [&] (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
            channels[c].insert (channels[c].end(), buffer.getReadPointer ((int) c, start),
                                buffer.getReadPointer ((int) c, start) + count);
        return true;
    });

    juce::AudioBuffer<float> output (options.outputChannels, (int) channels[0].size());
    for (std::size_t c = 0; c < channels.size(); ++c)
        output.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
    return output;
}

} // namespace render

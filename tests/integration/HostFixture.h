#pragma once

#include "PluginHost.h"
#include "Renderer.h"

#include "ParamSpecs.h"
#include "ParamText.h"
#include "Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace juce
{
    // Readable failure messages for the text comparisons.
    inline void PrintTo (const String& text, std::ostream* out) { *out << '"' << text << '"'; }
    inline void PrintTo (const StringArray& texts, std::ostream* out) { *out << "{ " << texts.joinIntoString (", ") << " }"; }
}

// Helpers for tests that see the instrument as a VST3 host does: through the built bundle,
// loaded by the same hosting code as the renderer, on the message thread.
namespace hostTest
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    inline juce::File builtBundle()
    {
        // The bundle's binary sits in <bundle>/Contents/x86_64-linux/.
        return juce::File (VEMRA_BUNDLE_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto loaded = render::loadInstrument (builtBundle(), sampleRate, blockSize);
        EXPECT_TRUE (loaded.instance != nullptr) << loaded.error;
        return std::move (loaded.instance);
    }

    // A loaded instance, prepared with a stereo output at 48 kHz in 512-sample blocks.
    inline std::unique_ptr<juce::AudioPluginInstance> loadPrepared (int outputChannels = 2)
    {
        auto instance = load();
        if (instance != nullptr)
        {
            EXPECT_TRUE (render::prepare (*instance, sampleRate, blockSize, outputChannels));
        }
        return instance;
    }

    inline juce::AudioProcessorParameter& parameter (juce::AudioProcessor& processor, const juce::String& name)
    {
        auto* found = render::parameterNamed (processor, name);
        if (found == nullptr)
            throw std::runtime_error (("no parameter named " + name).toStdString());
        return *found;
    }

    // Sets a parameter the way a host's text entry does: the plug-in converts the text.
    inline void setValue (juce::AudioProcessor& processor, const vemra::ParamSpec& spec, float value)
    {
        auto& p = parameter (processor, spec.name);
        p.setValueNotifyingHost (p.getValueForText (juce::String (value)));
    }

    // The row's value as the plug-in prints it: at the precision of the row's step.
    inline juce::String textOf (const vemra::ParamSpec& spec, float value)
    {
        const int decimals = spec.interval >= 1.0f ? 0 : (int) std::lround (-std::log10 (spec.interval));
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, (double) value);
        return text;
    }

    // The text a host shows for the row's value: the editor's read-out (ParamText.h).
    inline juce::String shownText (const vemra::ParamSpec& spec, float value)
    {
        return juce::String::fromUTF8 (vemra::valueText ((int) (&spec - vemra::specs.data()), value).c_str());
    }

    // What the host currently shows for every exposed row, in table order.
    inline juce::StringArray shownValues (juce::AudioProcessor& processor)
    {
        juce::StringArray shown;
        for (const auto& spec : vemra::specs)
            if (spec.exposed)
                shown.add (parameter (processor, spec.name).getCurrentValueAsText());
        return shown;
    }

    // The component's part of the state a host saves: the processor's own document, with the
    // number of the current program and the value of every exposed row, printed as textOf does.
    // It reads what the processor holds, where the host's cached values may lag behind.
    struct SavedState
    {
        int program = -1;
        juce::StringArray values;
    };

    inline SavedState savedState (const juce::MemoryBlock& blob)
    {
        juce::MemoryBlock component;
        const auto host = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        auto* part = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        if (part == nullptr || ! component.fromBase64Encoding (part->getAllSubText()))
            return {};
        const auto document = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
        if (document == nullptr)
            return {};

        SavedState state;
        state.program = document->getIntAttribute ("program", -1);
        for (const auto& spec : vemra::specs)
            if (spec.exposed)
                if (auto* element = document->getChildByAttribute ("id", spec.id))
                    state.values.add (textOf (spec, (float) element->getDoubleAttribute ("value")));
        return state;
    }

    inline SavedState savedState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock blob;
        instance.getStateInformation (blob);
        return savedState (blob);
    }

    inline juce::StringArray presetTexts (int program, float cutoffOverride = -1.0f)
    {
        juce::StringArray texts;
        const auto& preset = vemra::presets()[(std::size_t) program];
        for (std::size_t row = 0; row < vemra::numParams; ++row)
            if (vemra::specs[row].exposed)
                texts.add (textOf (vemra::specs[row], row == vemra::param::cutoff && cutoffOverride >= 0.0f
                                                          ? cutoffOverride : preset.values[row]));
        return texts;
    }

    // What a host shows for a program's values (shownValues), the cutoff optionally replaced.
    inline juce::StringArray shownPresetTexts (int program, float cutoffOverride = -1.0f)
    {
        juce::StringArray texts;
        const auto& preset = vemra::presets()[(std::size_t) program];
        for (std::size_t row = 0; row < vemra::numParams; ++row)
            if (vemra::specs[row].exposed)
                texts.add (shownText (vemra::specs[row], row == vemra::param::cutoff && cutoffOverride >= 0.0f
                                                             ? cutoffOverride : preset.values[row]));
        return texts;
    }

    // A song of raw messages at given seconds, ending at endSeconds.
    struct Timed
    {
        double seconds;
        juce::MidiMessage message;
    };

    inline render::MidiSong song (const std::vector<Timed>& messages, double endSeconds)
    {
        render::MidiSong result;
        for (const auto& timed : messages)
        {
            render::TimedMessage m;
            m.seconds = timed.seconds;
            m.size = timed.message.getRawDataSize();
            for (int i = 0; i < m.size; ++i)
                m.bytes[(std::size_t) i] = timed.message.getRawData()[i];
            result.messages.push_back (m);
        }
        result.endSeconds = endSeconds;
        return result;
    }

    inline float peak (const juce::AudioBuffer<float>& buffer, double fromSeconds, double toSeconds)
    {
        const int from = (int) (fromSeconds * sampleRate);
        const int to = juce::jmin (buffer.getNumSamples(), (int) (toSeconds * sampleRate));
        float result = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = from; i < to; ++i)
                result = juce::jmax (result, std::abs (buffer.getSample (c, i)));
        return result;
    }

    // Index of the first sample where two buffers differ, or -1.
    inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        const int length = juce::jmin (a.getNumSamples(), b.getNumSamples());
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return i;
        return a.getNumSamples() == b.getNumSamples() ? -1 : length;
    }
}

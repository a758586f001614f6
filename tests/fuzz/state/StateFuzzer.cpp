// Saved states a host or a damaged project file may hand the instrument. The first byte picks
// how the rest is read (counted from '0', modulo 7):
//   '0'  the blob itself, framing and all, straight into the processor
//   '1'  XML text, wrapped in JUCE's binary framing
//   '2'  choices that build a document from the pieces a saved state is made of, with wrong
//        roots, missing, duplicated and non-numeric values, NaN, huge and negative numbers and
//        odd program numbers, and controller mappings and tunings, good and bad
//   '3'  a VST3 component state, through JUCE's VST3 wrapper (IComponent::setState) from a
//        stream that tells its size; '5' the same from one that does not
//   '4'  an LV2 state property, through JUCE's LV2 client (the state interface's restore)
//   '6'  a CLAP state, through the CLAP plug-in's state extension (load), read from a host's
//        stream in pieces of the size the next byte gives
// The wrappers are the patched copies the plug-in ships, compiled into this program: they read
// their own framing around the plug-in's state in the host, before the processor sees a byte.
// Whatever is restored, every parameter stays finite and within its range, the program number
// stays in the bank, a rejected blob changes nothing, the state saves and restores exactly
// (mappings and tuning included, and through each wrapper), and the instrument renders finite
// samples within [-1, 1].

#include "FuzzCheck.h"
#include "ClapMode.h"
#include "ScalaFiles.h"
#include "StateChecks.h"
#include "StateReader.h"
#include "VemraProcessor.h"
#include "WrapperHosts.h"
#include "WrapperModes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace stateChecks;

namespace
{
    // JUCE's framing for XML: a magic number, the text's length, the text and a terminating zero.
    juce::MemoryBlock framed (const void* text, std::size_t length)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) length);
        out.write (text, length);
        out.writeByte (0);
        return block;
    }

    template <std::size_t n>
    std::string pick (FuzzedDataProvider& input, const std::array<const char*, n>& choices)
    {
        return choices[input.ConsumeIntegralInRange<std::size_t> (0, n - 1)];
    }

    std::string anyFloatText (FuzzedDataProvider& input)
    {
        char text[48];
        std::snprintf (text, sizeof (text), "%.9g", (double) input.ConsumeFloatingPoint<float>());
        return text;
    }

    std::string valueText (FuzzedDataProvider& input, const vemra::ParamSpec& spec)
    {
        static constexpr std::array<const char*, 22> special {
            "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e39", "-1e39", "3.4028235e38", "1e308",
            "-1", "0", "abc", "", "  12", "1e-45", "0x10", "+5", "99999999999999999999999", "-0",
            "1,5", "4.9e-324"
        };
        switch (input.ConsumeIntegralInRange (0, 5))
        {
            case 0:  return pick (input, special);
            case 1:  return juce::String (spec.minValue).toStdString();
            case 2:  return juce::String (spec.maxValue).toStdString();
            case 3:  return juce::String (spec.defaultValue).toStdString();
            case 4:  return juce::String (input.ConsumeFloatingPointInRange (spec.minValue, spec.maxValue)).toStdString();
            default: return anyFloatText (input);
        }
    }

    std::string programText (FuzzedDataProvider& input)
    {
        static constexpr std::array<const char*, 17> special {
            "", "0", "11", "12", "40", "-2", "-1", "2147483647", "2147483648", "-2147483648",
            "4294967296", "4294967297", "99999999999999999999", "1e9", "abc", "nan", "7.9"
        };
        if (input.ConsumeBool())
            return pick (input, special);
        return std::to_string (input.ConsumeIntegral<int>());
    }

    // Pieces of scale and keyboard-mapping files, good and bad, joined into one file's text.
    std::string tuningText (FuzzedDataProvider& input, bool mapping)
    {
        static constexpr std::array<const char*, 24> lines {
            "! comment", "", "description", "12", "3", "0", "1", "100.0", "-5.0", "3/2", "2/1", "0/1", "5/0", "-3/2",
            "1e309.", "x", "60", "69", "127", "128", "440.0", "0.0", "99999999999999999999", "1200.0 cents"
        };
        static constexpr std::array<const char*, 3> scales {
            "just\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n",
            "19\n3\n63.157\n126.315\n1200.0\n", "fifths\n2\n5/4\n3/2\n" };
        static constexpr std::array<const char*, 2> mappings {
            "12\n0\n127\n60\n69\n432.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n", "0\n21\n108\n60\n60\n261.6\n0\n" };
        std::string text = input.ConsumeBool() ? (mapping ? pick (input, mappings) : pick (input, scales)) : std::string();
        const int extra = input.ConsumeIntegralInRange (0, 20);
        for (int i = 0; i < extra && input.remaining_bytes() > 0; ++i)
            text += (input.ConsumeIntegralInRange (0, 5) == 0 ? input.ConsumeRandomLengthString (10) : pick (input, lines)) + "\n";
        return text;
    }

    void addPlayingParts (FuzzedDataProvider& input, juce::XmlElement& root)
    {
        static constexpr std::array<const char*, 8> numbers { "74", "21", "1", "64", "127", "128", "-1", "abc" };
        static constexpr std::array<const char*, 5> params { "cutoff", "drive", "wave", "nothing", "" };
        const int maps = input.ConsumeIntegralInRange (0, 2);
        for (int m = 0; m < maps; ++m)
        {
            auto* map = root.createNewChildElement ("MidiMap");
            const int entries = input.ConsumeIntegralInRange (0, 6);
            for (int i = 0; i < entries && input.remaining_bytes() > 0; ++i)
            {
                auto* entry = map->createNewChildElement (input.ConsumeIntegralInRange (0, 7) == 0 ? "Other" : "Controller");
                entry->setAttribute ("number", input.ConsumeBool() ? juce::String (pick (input, numbers))
                                                                   : juce::String (input.ConsumeIntegralInRange (0, 127)));
                entry->setAttribute ("param", input.ConsumeBool() ? juce::String (pick (input, params))
                                                                  : juce::String (vemra::specs[input.ConsumeIntegralInRange<std::size_t> (0, vemra::numParams - 1)].id));
            }
        }
        if (input.ConsumeBool())
        {
            auto* tuning = root.createNewChildElement ("Tuning");
            tuning->setAttribute ("scaleFile", "fuzz.scl");
            tuning->setAttribute ("scale", juce::String::fromUTF8 (vemra::asUtf8 (tuningText (input, false)).c_str()));
            if (input.ConsumeBool())
                tuning->setAttribute ("mapping", juce::String::fromUTF8 (vemra::asUtf8 (tuningText (input, true)).c_str()));
        }
    }

    // A document assembled from the parts of a saved state, each part possibly wrong.
    juce::MemoryBlock structuredDocument (FuzzedDataProvider& input)
    {
        static constexpr std::array<const char*, 5> roots { "VemraZivoState", "VemraZivoState", "OtherPluginState", "vemrazivostate", "PARAM" };
        static constexpr std::array<const char*, 4> tags { "PARAM", "PARAM", "param", "Program" };

        juce::XmlElement root (juce::String (pick (input, roots)));
        if (input.ConsumeBool())
            root.setAttribute ("program", juce::String (programText (input)));

        const int children = input.ConsumeIntegralInRange (0, 40);
        for (int i = 0; i < children && input.remaining_bytes() > 0; ++i)
        {
            const auto& spec = vemra::specs[input.ConsumeIntegralInRange<std::size_t> (0, vemra::numParams - 1)];
            auto* child = root.createNewChildElement (juce::String (pick (input, tags)));

            switch (input.ConsumeIntegralInRange (0, 7))
            {
                case 0:  break;   // no id
                case 1:  child->setAttribute ("id", juce::String (input.ConsumeRandomLengthString (12))); break;
                default: child->setAttribute ("id", juce::String (spec.id)); break;
            }
            if (input.ConsumeIntegralInRange (0, 7) != 0)
                child->setAttribute ("value", juce::String (valueText (input, spec)));
            if (input.ConsumeIntegralInRange (0, 15) == 0)
                child->createNewChildElement ("PARAM")->setAttribute ("id", "cutoff");
        }

        if (input.ConsumeBool())
            addPlayingParts (input, root);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (root, block);
        return block;
    }

    // Restoring straight into a processor, as JUCE's wrappers hand it the plug-in's part.
    void restoreIntoProcessor (const juce::MemoryBlock& blob, bool structured)
    {
        VemraProcessor processor;
        processor.setCurrentProgram (startingProgram);
        const auto before = saved (processor);

        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        checkParameters (processor);

        // Whatever JUCE's writer wrote must be read; anything else may be refused, and then it
        // leaves no trace.
        const auto document = vemra::readStateBlob (blob.getData(), (int) blob.getSize());
        if (structured && ! document.isValid())
        {
            std::fprintf (stderr, "\ndocument: %s\n", documentText (blob).toRawUTF8());
            fuzzCheck (false, "a document written by JUCE was not read", "state", 0.0f);
        }
        const bool accepted = document.hasType ("VemraZivoState");
        const auto after = saved (processor);
        if (! accepted)
            checkSameState (before, after, "a rejected blob changed the state");

        // What was restored saves and restores exactly, into a fresh instance and into itself.
        VemraProcessor restored;
        restored.setStateInformation (after.getData(), (int) after.getSize());
        checkSameState (after, saved (restored), "the saved state does not restore exactly");
        fuzzCheck (restored.getCurrentProgram() == processor.getCurrentProgram(), "the program number does not restore", "program", (float) restored.getCurrentProgram());
        for (const auto& spec : vemra::specs)
            if (spec.exposed)
            {
                const float a = processor.parameterTree.getRawParameterValue (spec.id)->load();
                const float b = restored.parameterTree.getRawParameterValue (spec.id)->load();
                if (std::memcmp (&a, &b, sizeof (float)) != 0)
                {
                    std::fprintf (stderr, "\nsaved: %s\nvalue before saving: %.9g\n", documentText (after).toRawUTF8(), (double) a);
                    fuzzCheck (false, "a parameter does not restore exactly", spec.id, b);
                }
            }

        fuzzCheck (restored.midiLearn.mappings() == processor.midiLearn.mappings(), "the mappings do not restore", "MidiMap", 0.0f);
        fuzzCheck (restored.tuning.texts().scale == processor.tuning.texts().scale
                       && restored.tuning.texts().mapping == processor.tuning.texts().mapping,
                   "the tuning does not restore", "Tuning", 0.0f);
        for (int controller = 0; controller < vemra::MidiLearn::numControllers; ++controller)
            fuzzCheck (! vemra::MidiLearn::isFixed (controller) || processor.midiLearn.rowFor (controller) == vemra::MidiLearn::none,
                       "a fixed controller was mapped", "MidiMap", (float) controller);

        processor.setStateInformation (after.getData(), (int) after.getSize());
        checkSameState (after, saved (processor), "restoring its own state changed the state");

        checkRendersFinite (processor);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzSupport::startJuce();
    // Before any wrapper is made: they must not start a message thread of their own.
    fuzzHosts::attachEventLoop();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    switch ((std::uint8_t) (data[0] - '0') % 7)
    {
        case 0:  restoreIntoProcessor (juce::MemoryBlock (data + 1, size - 1), false); break;
        case 1:  restoreIntoProcessor (framed (data + 1, size - 1), false); break;
        case 2:
        {
            FuzzedDataProvider input (data + 1, size - 1);
            restoreIntoProcessor (structuredDocument (input), true);
            break;
        }
        case 3:  wrapperModes::restoreThroughVst3 (data + 1, size - 1, true); break;
        case 4:  wrapperModes::restoreThroughLv2 (data + 1, size - 1); break;
        case 5:  wrapperModes::restoreThroughVst3 (data + 1, size - 1, false); break;
        default: clapMode::restoreThroughClap (data + 1, size - 1); break;
    }
    return 0;
}
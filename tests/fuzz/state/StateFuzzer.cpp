// Saved states a host or a damaged project file may hand the instrument. The first byte picks
// how the rest is read (counted from '0', modulo 6):
//   '0'  the blob itself, framing and all, straight into the processor
//   '1'  XML text, wrapped in JUCE's binary framing
//   '2'  choices that build a document from the pieces a saved state is made of, with wrong
//        roots, missing, duplicated and non-numeric values, NaN, huge and negative numbers and
//        odd program numbers, and controller mappings and tunings, good and bad
//   '3'  a VST3 component state, through JUCE's VST3 wrapper (IComponent::setState) from a
//        stream that tells its size; '5' the same from one that does not
//   '4'  an LV2 state property, through JUCE's LV2 client (the state interface's restore)
// The wrappers are the patched copies the plug-in ships, compiled into this program: they read
// their own framing around the plug-in's state in the host, before the processor sees a byte.
// Whatever is restored, every parameter stays finite and within its range, the program number
// stays in the bank, a rejected blob changes nothing, the state saves and restores exactly
// (mappings and tuning included, and through each wrapper), and the instrument renders finite
// samples within [-1, 1].

#include "FuzzCheck.h"
#include "ScalaFiles.h"
#include "StateReader.h"
#include "VemraProcessor.h"
#include "WrapperHosts.h"
#include "WrapperState.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace
{
    juce::MemoryBlock saved (VemraProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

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

    juce::String documentText (const juce::MemoryBlock& block)
    {
        return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8)
                                   : juce::String();
    }

    // Two saved states must be the same; if not, both documents are shown with the failure.
    void checkSameState (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual, const char* what)
    {
        if (expected == actual)
            return;
        std::fprintf (stderr, "\nexpected: %s\nactual:   %s\n", documentText (expected).toRawUTF8(), documentText (actual).toRawUTF8());
        fuzzCheck (false, what, "state", 0.0f);
    }

    void checkParameters (VemraProcessor& processor)
    {
        for (const auto& spec : vemra::specs)
        {
            if (! spec.exposed)
                continue;
            const float value = processor.parameterTree.getRawParameterValue (spec.id)->load();
            fuzzCheck (std::isfinite (value) && value >= spec.minValue && value <= spec.maxValue,
                       "a restored parameter lies outside its range", spec.id, value);
            const float normalised = processor.parameterTree.getParameter (spec.id)->getValue();
            fuzzCheck (normalised >= 0.0f && normalised <= 1.0f, "a normalised value lies outside [0, 1]", spec.id, normalised);
        }
        const int program = processor.getCurrentProgram();
        fuzzCheck (program >= 0 && program < processor.getNumPrograms(), "the program number lies outside the bank", "program", (float) program);
    }

    void checkRendersFinite (VemraProcessor& processor)
    {
        processor.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        for (int block = 0; block < 3; ++block)
        {
            if (block == 0)
                for (int note : { 36, 48, 60, 67, 72, 84, 96, 108, 120 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), note % 64);
            if (block == 1)
                for (int controller : { 21, 74, 7, 127 })
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, controller), controller % 64);
            processor.processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int j = 0; j < buffer.getNumSamples(); ++j)
                {
                    const float sample = buffer.getSample (channel, j);
                    fuzzCheck (std::isfinite (sample) && std::abs (sample) <= 1.0f, "a sample is not finite or outside [-1, 1]", "output", sample);
                }
        }
    }

    // The state a blob arrives in, and the one a rejected blob must leave: not the defaults, so
    // that a blob that is wrongly accepted or half applied shows.
    constexpr int startingProgram = 9;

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

    //==========================================================================================
    // Through JUCE's VST3 wrapper.

    // JUCE's private-data trailer as its VST3 wrapper writes it after the plug-in's own bytes:
    // eight zero bytes, a value tree with the wrapper's bypass flag, the tree's size, the mark.
    constexpr std::string_view trailerMark = "JUCEPrivateData";

    juce::MemoryBlock vst3Trailer (bool bypassed)
    {
        juce::MemoryOutputStream out;
        out.writeInt64 (0);
        juce::ValueTree privateData (juce::String (trailerMark.data(), trailerMark.size()));
        privateData.setProperty ("Bypass", bypassed, nullptr);
        privateData.writeToStream (out);
        out.writeInt64 ((juce::int64) out.getDataSize() - 8);
        out.write (trailerMark.data(), trailerMark.size());
        return out.getMemoryBlock();
    }

    // The trailer's layout as the wrapper must read it, on its own here: when a component
    // state ends in the mark after a size that fits in front of it with the eight zero bytes,
    // the bytes before those are the plug-in's, and the private data lies between; otherwise
    // every byte is the plug-in's.
    struct Vst3Parts
    {
        std::size_t plugin = 0;
        std::optional<juce::MemoryBlock> privateData;
    };

    Vst3Parts vst3Parts (const std::uint8_t* data, std::size_t size)
    {
        constexpr std::size_t sizeField = 8;
        if (size < trailerMark.size() + 2 * sizeField || std::memcmp (data + size - trailerMark.size(), trailerMark.data(), trailerMark.size()) != 0)
            return { size, {} };
        std::uint64_t privateSize = 0;
        for (std::size_t i = 0; i < sizeField; ++i)
            privateSize |= (std::uint64_t) data[size - trailerMark.size() - sizeField + i] << (8 * i);
        const std::uint64_t room = size - trailerMark.size() - 2 * sizeField;
        if (privateSize > room)
            return { size, {} };
        const auto plugin = (std::size_t) (room - privateSize);
        return { plugin, juce::MemoryBlock (data + plugin + sizeField, (std::size_t) privateSize) };
    }

    // The private data of the trailer JUCE writes for each value of the flag.
    std::optional<bool> juceWrittenBypass (const juce::MemoryBlock& privateData)
    {
        for (bool bypassed : { false, true })
        {
            const auto trailer = vst3Trailer (bypassed);
            const auto parts = vst3Parts (static_cast<const std::uint8_t*> (trailer.getData()), trailer.getSize());
            if (parts.privateData == privateData)
                return bypassed;
        }
        return {};
    }

    // A saved state that must restore and must render within range: into a fresh instance.
    void checkPluginState (const juce::MemoryBlock& state)
    {
        VemraProcessor processor;
        processor.setStateInformation (state.getData(), (int) state.getSize());
        checkSameState (state, saved (processor), "the wrapper's plug-in state does not restore exactly");
        checkParameters (processor);
        checkRendersFinite (processor);
    }

    // The component and a processor of the same state beside it, made once. Before every input
    // both go back to the starting state.
    struct Vst3Fixture
    {
        fuzzHosts::Vst3Component component;
        VemraProcessor reference;
        juce::MemoryBlock start, startComponentState;

        Vst3Fixture()
        {
            reference.setCurrentProgram (startingProgram);
            start = saved (reference);
            // A state of an older JUCE (no trailer) restores, and saves with JUCE's own trailer.
            component.setState (start.getData(), start.getSize(), true);
            startComponentState = component.getState();
            auto expected = start;
            expected.append (vst3Trailer (false).getData(), vst3Trailer (false).getSize());
            checkSameState (expected, startComponentState, "the VST3 wrapper saved the starting state in another form");
        }

        void reset()
        {
            component.setState (startComponentState.getData(), startComponentState.getSize(), true);
            checkSameState (startComponentState, component.getState(), "the VST3 wrapper does not restore its own state exactly");
            reference.setStateInformation (start.getData(), (int) start.getSize());
        }
    };

    // A component state as a host's project hands it to IComponent::setState. Whatever it holds,
    // the plug-in gets exactly the bytes the trailer's layout gives it (so a rejected state
    // leaves no trace), the flag comes from a trailer of JUCE's own form, what the component
    // then saves has JUCE's form, and restores through the component exactly.
    void restoreThroughVst3 (const std::uint8_t* data, std::size_t size, bool sizeableStream)
    {
        static auto* fixture = new Vst3Fixture();
        fixture->reset();

        fixture->component.setState (data, size, sizeableStream);
        const auto after = fixture->component.getState();
        fuzzHosts::runPendingEvents();

        const auto parts = vst3Parts (data, size);
        fixture->reference.setStateInformation (data, (int) parts.plugin);
        checkParameters (fixture->reference);
        const auto expectedPlugin = saved (fixture->reference);

        const auto written = vst3Parts (static_cast<const std::uint8_t*> (after.getData()), after.getSize());
        fuzzCheck (written.privateData.has_value(), "the VST3 wrapper saved no trailer", "getState", (float) after.getSize());
        const auto bypassed = juceWrittenBypass (*written.privateData);
        fuzzCheck (bypassed.has_value(), "the VST3 wrapper saved a trailer of another form", "getState", (float) after.getSize());
        checkSameState (expectedPlugin, juce::MemoryBlock (after.getData(), written.plugin),
                        "the VST3 wrapper's plug-in did not get the plug-in's part of the state");

        const auto sentBypass = parts.privateData ? juceWrittenBypass (*parts.privateData) : std::optional<bool> (false);
        if (sentBypass)
            fuzzCheck (*bypassed == *sentBypass, "the VST3 wrapper's bypass flag is not the trailer's", "Bypass", (float) *bypassed);

        fixture->component.setState (after.getData(), after.getSize(), true);
        checkSameState (after, fixture->component.getState(), "the VST3 wrapper's state does not restore exactly through it");

        if (expectedPlugin != fixture->start)
            checkPluginState (expectedPlugin);
    }

    //==========================================================================================
    // Through JUCE's LV2 client.

    // What JUCE's client stores: the state's size in decimal, a dot, its base64 (JUCE's own
    // alphabet), and the terminating zero that is part of the stored string.
    juce::MemoryBlock lv2StateString (const juce::MemoryBlock& state)
    {
        const auto text = state.toBase64Encoding();
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }

    // The state in a string JUCE wrote, read as JUCE reads it.
    juce::MemoryBlock juceDecoded (const char* text, std::size_t size)
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (std::find (text, text + size, '\0'))));
        return block;
    }

    struct Lv2Fixture
    {
        fuzzHosts::Lv2Instance instance;
        VemraProcessor reference;
        juce::MemoryBlock start, startString;

        Lv2Fixture()
        {
            reference.setCurrentProgram (startingProgram);
            start = saved (reference);
            const auto sent = lv2StateString (start);
            fuzzCheck (instance.restore ({ fuzzHosts::Lv2Instance::Saved::Kind::stateString, sent.getData(), sent.getSize() }),
                       "the LV2 client refused a state string JUCE wrote", "restore", 0.0f);
            startString = instance.store();
            checkSameState (sent, startString, "the LV2 client saved the starting state in another form");
        }

        void reset()
        {
            instance.restore ({ fuzzHosts::Lv2Instance::Saved::Kind::stateString, startString.getData(), startString.getSize() });
            checkSameState (startString, instance.store(), "the LV2 client does not restore its own state exactly");
            reference.setStateInformation (start.getData(), (int) start.getSize());
        }
    };

    // A property as an LV2 host's session hands it to the state interface's restore: the second
    // byte says which ('P' a program number in the next four bytes, 'T' the state string with a
    // type other than atom:String, anything else the state string of the bytes after it).
    // A state string the checked reader takes is read as JUCE's own reader reads it and reaches
    // the plug-in whole; one it refuses is reported and leaves no trace; what the client then
    // saves is a string of JUCE's form that restores through the client exactly.
    void restoreThroughLv2 (const std::uint8_t* data, std::size_t size)
    {
        using Kind = fuzzHosts::Lv2Instance::Saved::Kind;
        static auto* fixture = new Lv2Fixture();
        fixture->reset();

        fuzzHosts::Lv2Instance::Saved sent;
        const char choice = size > 0 ? (char) data[0] : 's';
        const auto* rest = data + std::min<std::size_t> (size, 1);
        const auto restSize = size - std::min<std::size_t> (size, 1);
        if (choice == 'P')
        {
            std::uint8_t number[4] {};
            std::memcpy (number, rest, std::min<std::size_t> (restSize, 4));
            sent.kind = Kind::program;
            sent.program = (std::int32_t) ((std::uint32_t) number[0] | (std::uint32_t) number[1] << 8 | (std::uint32_t) number[2] << 16 | (std::uint32_t) number[3] << 24);
        }
        else
        {
            sent.kind = choice == 'T' ? Kind::stateStringOfWrongType : Kind::stateString;
            sent.data = rest;
            sent.size = restSize;
        }

        const bool restored = fixture->instance.restore (sent);
        const auto after = fixture->instance.store();
        fuzzHosts::runPendingEvents();

        bool expectRestored = false;
        if (sent.kind == Kind::program)
        {
            fixture->reference.setCurrentProgram (sent.program);
            expectRestored = true;
        }
        else if (sent.kind == Kind::stateString)
        {
            juce::MemoryBlock decoded;
            expectRestored = vemra::decodeLv2StateString (static_cast<const char*> (sent.data), sent.size, decoded);
            if (expectRestored)
            {
                checkSameState (juceDecoded (static_cast<const char*> (sent.data), sent.size), decoded,
                                "the checked LV2 reader read a string otherwise than JUCE's reader");
                fixture->reference.setStateInformation (decoded.getData(), (int) decoded.getSize());
            }
        }
        fuzzCheck (restored == expectRestored, "the LV2 client's restore reported the wrong outcome", "restore", (float) restored);
        checkParameters (fixture->reference);
        const auto expectedPlugin = saved (fixture->reference);

        checkSameState (lv2StateString (expectedPlugin), after, "the LV2 client's plug-in did not get the state the string holds");
        juce::MemoryBlock reread;
        fuzzCheck (vemra::decodeLv2StateString (static_cast<const char*> (after.getData()), after.getSize(), reread) && reread == expectedPlugin,
                   "the checked LV2 reader refused a string JUCE wrote", "StateString", (float) after.getSize());

        fuzzCheck (fixture->instance.restore ({ Kind::stateString, after.getData(), after.getSize() }),
                   "the LV2 client refused its own state string", "restore", 0.0f);
        checkSameState (after, fixture->instance.store(), "the LV2 client's state does not restore exactly through it");

        if (expectedPlugin != fixture->start)
            checkPluginState (expectedPlugin);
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

    switch ((std::uint8_t) (data[0] - '0') % 6)
    {
        case 0:  restoreIntoProcessor (juce::MemoryBlock (data + 1, size - 1), false); break;
        case 1:  restoreIntoProcessor (framed (data + 1, size - 1), false); break;
        case 2:
        {
            FuzzedDataProvider input (data + 1, size - 1);
            restoreIntoProcessor (structuredDocument (input), true);
            break;
        }
        case 3:  restoreThroughVst3 (data + 1, size - 1, true); break;
        case 4:  restoreThroughLv2 (data + 1, size - 1); break;
        default: restoreThroughVst3 (data + 1, size - 1, false); break;
    }
    return 0;
}

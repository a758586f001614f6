#include "WrapperModes.h"

#include "FuzzCheck.h"
#include "StateChecks.h"
#include "VemraProcessor.h"
#include "WrapperHosts.h"
#include "WrapperState.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

using namespace stateChecks;

namespace
{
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
    juce::MemoryBlock juceWrittenPrivateData (bool bypassed)
    {
        const auto trailer = vst3Trailer (bypassed);
        return *vst3Parts (static_cast<const std::uint8_t*> (trailer.getData()), trailer.getSize()).privateData;
    }

    std::optional<bool> juceWrittenBypass (const juce::MemoryBlock& privateData)
    {
        static const juce::MemoryBlock written[2] { juceWrittenPrivateData (false), juceWrittenPrivateData (true) };
        for (bool bypassed : { false, true })
            if (sameBytes (privateData, written[bypassed]))
                return bypassed;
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

    // What JUCE's client stores: the state's size in decimal, a dot, its base64 (JUCE's own
    // alphabet), and the terminating zero that is part of the stored string.
    juce::MemoryBlock lv2StateString (const juce::MemoryBlock& state)
    {
        const auto text = state.toBase64Encoding();
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }

    // A state string read as JUCE's own reader reads it; only for one the checked reader took,
    // as JUCE's takes the length before the dot on trust.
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
}

namespace wrapperModes
{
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

        if (! sameBytes (expectedPlugin, fixture->start))
            checkPluginState (expectedPlugin);
    }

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
        fuzzCheck (vemra::decodeLv2StateString (static_cast<const char*> (after.getData()), after.getSize(), reread) && sameBytes (reread, expectedPlugin),
                   "the checked LV2 reader refused a string JUCE wrote", "StateString", (float) after.getSize());

        fuzzCheck (fixture->instance.restore ({ Kind::stateString, after.getData(), after.getSize() }),
                   "the LV2 client refused its own state string", "restore", 0.0f);
        checkSameState (after, fixture->instance.store(), "the LV2 client's state does not restore exactly through it");

        if (! sameBytes (expectedPlugin, fixture->start))
            checkPluginState (expectedPlugin);
    }
}

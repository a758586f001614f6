#include "HostFixture.h"

#include <cstdint>
#include <random>
#include <string_view>

namespace
{
    constexpr float editedCutoff = 2345.0f;

    juce::MemoryBlock savedAfterProgram7AndCutoffEdit()
    {
        auto source = hostTest::loadPrepared();
        source->setCurrentProgram (7);
        render::deliverPendingChanges (*source);
        hostTest::setValue (*source, vemra::specs[vemra::param::cutoff], editedCutoff);
        render::deliverPendingChanges (*source);

        juce::MemoryBlock blob;
        source->getStateInformation (blob);
        return blob;
    }

    void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& blob)
    {
        instance.setStateInformation (blob.getData(), (int) blob.getSize());
        render::deliverPendingChanges (instance);
    }

    // The host's framing of a state whose component part is the given bytes.
    juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& component)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        return blob;
    }

    // The component's part of a state the host saved: the plug-in's document, then the VST3
    // wrapper's trailer (eight zero bytes, its private data, the data's size, "JUCEPrivateData").
    juce::MemoryBlock componentOf (const juce::MemoryBlock& blob)
    {
        juce::MemoryBlock component;
        const auto host = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (auto* part = host != nullptr ? host->getChildByName ("IComponent") : nullptr)
            component.fromBase64Encoding (part->getAllSubText());
        return component;
    }

    constexpr std::string_view trailerMark = "JUCEPrivateData";

    // The component state with its trailer's size field replaced.
    juce::MemoryBlock withTrailerSize (juce::MemoryBlock component, std::uint64_t size)
    {
        const auto field = component.getSize() - trailerMark.size() - 8;
        for (int i = 0; i < 8; ++i)
            component[field + (size_t) i] = (char) (size >> (8 * i));
        return component;
    }

    // The plug-in's document (the component state without its trailer), followed by a trailer
    // holding `privateData`.
    juce::MemoryBlock withPrivateData (const juce::MemoryBlock& component, std::string_view privateData)
    {
        std::uint64_t oldSize = 0;
        const auto field = component.getSize() - trailerMark.size() - 8;
        for (int i = 0; i < 8; ++i)
            oldSize |= (std::uint64_t) (unsigned char) component[field + (size_t) i] << (8 * i);

        juce::MemoryOutputStream out;
        out.write (component.getData(), field - (size_t) oldSize);
        out.write (privateData.data(), privateData.size());
        out.writeInt64 ((juce::int64) privateData.size());
        out.write (trailerMark.data(), trailerMark.size());
        return out.getMemoryBlock();
    }
}

TEST (HostState, RestoresProgramNumberAndEditedValuesIntoAFreshInstance)
{
    const auto blob = savedAfterProgram7AndCutoffEdit();

    auto restored = hostTest::loadPrepared();
    restore (*restored, blob);

    // Program 7's values, except the cutoff edited after it was selected: in the processor,
    // and in what the host shows.
    EXPECT_EQ (restored->getCurrentProgram(), 7);
    EXPECT_EQ (hostTest::shownValues (*restored), hostTest::shownPresetTexts (7, editedCutoff));
    const auto state = hostTest::savedState (*restored);
    EXPECT_EQ (state.program, 7);
    EXPECT_EQ (state.values, hostTest::presetTexts (7, editedCutoff));
}

TEST (HostState, UnreadableStatesAreIgnored)
{
    std::mt19937 random (1234);
    juce::MemoryBlock randomBytes (4096);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) random();

    juce::MemoryBlock otherPlugin;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeoneElsesState"), otherPlugin);

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "random bytes", randomBytes },
        { "random bytes as the component's state", hostStateWithComponent (randomBytes) },
        { "another plug-in's document as the component's state", hostStateWithComponent (otherPlugin) },
        { "an empty component state", hostStateWithComponent ({}) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = hostTest::loadPrepared();
        instance->setCurrentProgram (4);
        render::deliverPendingChanges (*instance);
        ASSERT_EQ (hostTest::savedState (*instance).values, hostTest::presetTexts (4));

        restore (*instance, c.blob);

        const auto after = hostTest::savedState (*instance);
        EXPECT_EQ (after.program, 4);
        EXPECT_EQ (after.values, hostTest::presetTexts (4));
        EXPECT_EQ (instance->getCurrentProgram(), 4);
    }
}

TEST (HostState, DamagedWrapperTrailersNeitherCrashTheHostNorLoseTheSound)
{
    // The wrapper's trailer is read inside the host before the plug-in sees its document. Sizes
    // and counts there that do not fit the state once made the host read far past it or
    // allocate gigabytes; now the trailer is ignored and the document restores as saved.
    const auto component = componentOf (savedAfterProgram7AndCutoffEdit());
    ASSERT_GT (component.getSize(), trailerMark.size() + 16);

    using namespace std::string_literals;
    const auto privateTree = [] (std::string_view rest) { return "JUCEPrivateData\0"s + std::string (rest); };

    struct Case { const char* what; juce::MemoryBlock component; };
    const Case cases[] = {
        { "a trailer claiming 0x7ffffff0 bytes", withTrailerSize (component, 0x7ffffff0) },
        { "a trailer whose size wraps the state's length round",
          withTrailerSize (component, (std::uint64_t) component.getSize() - 31 - 0x40000000u) },
        { "a trailer claiming all but one byte", withTrailerSize (component, component.getSize() - 1) },
        { "private data counting 2^31 children", withPrivateData (component, privateTree ("\x00\x04\xff\xff\xff\x7f"s)) },
        { "private data counting 2^31 properties", withPrivateData (component, privateTree ("\x04\xff\xff\xff\x7f"s)) },
        { "private data cut short", withPrivateData (component, "JUCEPriv"s) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto restored = hostTest::loadPrepared();
        restore (*restored, hostStateWithComponent (c.component));

        EXPECT_EQ (restored->getCurrentProgram(), 7);
        EXPECT_EQ (hostTest::shownValues (*restored), hostTest::shownPresetTexts (7, editedCutoff));
        EXPECT_EQ (hostTest::savedState (*restored).values, hostTest::presetTexts (7, editedCutoff));
    }
}

TEST (HostState, TheWrappersBypassFlagStillTravelsInItsTrailer)
{
    // What the wrapper itself writes (Bypass, a boolean) is still read back.
    auto source = hostTest::loadPrepared();
    auto& bypass = hostTest::parameter (*source, "Bypass");
    bypass.setValueNotifyingHost (1.0f);
    render::deliverPendingChanges (*source);
    juce::MemoryBlock saved;
    source->getStateInformation (saved);

    auto restored = hostTest::loadPrepared();
    ASSERT_EQ (hostTest::parameter (*restored, "Bypass").getValue(), 0.0f);
    restore (*restored, saved);
    EXPECT_EQ (hostTest::parameter (*restored, "Bypass").getValue(), 1.0f);
}

#include "HostFixture.h"

#include <random>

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

#include "ProcessorFixture.h"

#include <cstring>
#include <random>

namespace
{
    juce::MemoryBlock stateBlob (const juce::String& xmlText)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), blob);
        return blob;
    }

    void restore (VemraProcessor& processor, const juce::MemoryBlock& blob)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
}

TEST (State, RoundTripKeepsEditedValuesAndProgramNumber)
{
    VemraProcessor source;
    source.setCurrentProgram (7);
    testSupport::setValue (source, "cutoff", 2345.0f);

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    VemraProcessor restored;
    restore (restored, blob);

    EXPECT_EQ (restored.getCurrentProgram(), 7);
    EXPECT_NEAR (restored.rawValues[vemra::param::cutoff]->load(), 2345.0f, 0.005f);
    EXPECT_NEAR (restored.rawValues[vemra::param::resonance]->load(), 0.82f, 0.0005f);
    EXPECT_EQ (testSupport::exposedValues (restored), testSupport::exposedValues (source));

    // Saving leaves no trace in the live tree.
    EXPECT_FALSE (source.parameterTree.state.hasProperty ("program"));
}

TEST (State, ProgramAttributeIsClampedOrDefaulted)
{
    struct Case { const char* xml; int expected; };
    for (const Case c : { Case { "<VemraZivoState program=\"40\"/>", 11 },
                          Case { "<VemraZivoState program=\"-2\"/>", 0 },
                          Case { "<VemraZivoState/>", 0 },
                          Case { "<VemraZivoState program=\"4\"><PARAM id=\"cutoff\" value=\"500\"/></VemraZivoState>", 4 } })
    {
        SCOPED_TRACE (c.xml);
        VemraProcessor processor;
        processor.setCurrentProgram (6);
        restore (processor, stateBlob (c.xml));
        EXPECT_EQ (processor.getCurrentProgram(), c.expected);
    }
}

TEST (State, UnreadableBlobsLeaveEverythingUntouched)
{
    std::mt19937 random (1234);
    juce::MemoryBlock randomBytes (4096);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) (random() & 0xff);

    // A well-framed blob whose payload is cut short must not half-apply either.
    auto truncated = stateBlob ("<VemraZivoState program=\"3\"><PARAM id=\"cutoff\" value=\"500\"/></VemraZivoState>");
    truncated.setSize (truncated.getSize() - 20);

    const juce::MemoryBlock blobs[] = {
        stateBlob ("<OtherPluginState program=\"3\"><PARAM id=\"cutoff\" value=\"500\"/></OtherPluginState>"),
        juce::MemoryBlock(),
        randomBytes,
        truncated,
    };

    for (const auto& blob : blobs)
    {
        VemraProcessor processor;
        processor.setCurrentProgram (2);
        testSupport::setValue (processor, "cutoff", 4321.0f);
        const auto before = testSupport::exposedValues (processor);

        restore (processor, blob);
        EXPECT_EQ (processor.getCurrentProgram(), 2);
        EXPECT_EQ (testSupport::exposedValues (processor), before);
    }
    VemraProcessor processor;
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (State, RestoredValuesSoundFromTheFirstBlockWithoutGliding)
{
    VemraProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    restore (processor, stateBlob ("<VemraZivoState program=\"0\"><PARAM id=\"cutoff\" value=\"500\"/></VemraZivoState>"));
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.engine.smoothed[vemra::param::cutoff], 500.0f);

    // A knob moved afterwards still glides.
    testSupport::setValue (processor, "cutoff", 4000.0f);
    processor.processBlock (buffer, midi);
    EXPECT_GT (processor.engine.smoothed[vemra::param::cutoff], 500.0f);
    EXPECT_LT (processor.engine.smoothed[vemra::param::cutoff], 3900.0f);
}

TEST (State, DocumentTypeDeclarationsAreNotRead)
{
    // A self-referring entity makes an XML reader that expands entities loop for ever; the
    // restore must ignore the document and leave the values as they were.
    const char* text = "<!DOCTYPE VemraZivoState [<!ENTITY a \"<b>&a;</b>\">]>"
                       "<VemraZivoState program=\"3\"><PARAM id=\"cutoff\" value=\"500\"/>&a;</VemraZivoState>";
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const auto size = (juce::uint32) std::strlen (text) + 1;
    blob.append (&size, 4);
    blob.append (text, size);

    VemraProcessor processor;
    const auto before = testSupport::exposedValues (processor);
    restore (processor, blob);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (testSupport::exposedValues (processor), before);
}

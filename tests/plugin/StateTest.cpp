#include "ProcessorFixture.h"
#include "StateReader.h"

#include <cstring>
#include <random>
#include <string>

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

    // JUCE's framing around text exactly as given, for documents its own reader must not see.
    juce::MemoryBlock framedText (const std::string& text)
    {
        juce::MemoryBlock blob;
        blob.append ("VC2!", 4);
        const auto size = (juce::uint32) text.size() + 1;
        blob.append (&size, 4);
        blob.append (text.c_str(), size);
        return blob;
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

TEST (State, ReaderReadsWhatJuceReads)
{
    VemraProcessor processor;
    processor.setCurrentProgram (5);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const char* documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- edited by hand -->\n"
        "<VemraZivoState program = '3'>\n  <PARAM id=\"cutoff\" value=\"500\"/>\n"
        "  <![CDATA[ <PARAM id=\"resonance\"/> ]]> text &amp; more<?note ignored?>"
        "  <PARAM id=\"a&amp;b&lt;&gt;&quot;&apos;&#10;&#x263A;\" value=\"1\"><Inner x=\"y\"/></PARAM>\n"
        "</VemraZivoState >",
        "<VemraZivoState/>",
    };

    const auto savedTree = vemra::readStateBlob (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (savedTree.isEquivalentTo (juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))));

    for (const char* text : documents)
    {
        SCOPED_TRACE (text);
        const auto tree = vemra::readStateDocument (text);
        ASSERT_TRUE (tree.isValid());
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::fromXml (*xml))) << tree.toXmlString();
    }

    // Names of any script are names.
    const auto named = vemra::readStateDocument ("<VemraZivoState \xc3\x9c" "nic\xc3\xb6" "de=\"\xe2\x98\xba\"><\xc3\x89l\xc3\xa9ment/></VemraZivoState>");
    ASSERT_TRUE (named.isValid());
    EXPECT_EQ (named.getChild (0).getType().toString(), juce::String::fromUTF8 ("\xc3\x89l\xc3\xa9ment"));
    EXPECT_EQ (named.getProperty (juce::String::fromUTF8 ("\xc3\x9c" "nic\xc3\xb6" "de")).toString(), juce::String::fromUTF8 ("\xe2\x98\xba"));

    // JUCE's tree keeps an attribute named twice twice, reads the first and writes the last; only
    // the first is kept, so that the state saves as it was read.
    const auto twice = vemra::readStateDocument ("<VemraZivoState program=\"1\" program=\"2\"/>");
    EXPECT_EQ (twice.getNumProperties(), 1);
    EXPECT_EQ (twice.getProperty ("program").toString(), "1");

    // JUCE writes a string made from bytes that were not UTF-8 with references to no character.
    const auto noCharacter = vemra::readStateDocument ("<VemraZivoState id=\"&#xD800;&#4069473;&#-5;\"/>");
    EXPECT_EQ (noCharacter.getProperty ("id").toString(), juce::String::fromUTF8 ("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));

    // A processing instruction directly followed by text makes JUCE's own reader loop for ever
    // (it steps back over the instruction to read the text): a damaged project must still open.
    VemraProcessor restored;
    restore (restored, framedText ("<VemraZivoState program=\"3\"><?x?>text<PARAM id=\"cutoff\" value=\"500\"/></VemraZivoState>"));
    EXPECT_EQ (restored.getCurrentProgram(), 3);
    EXPECT_EQ (restored.rawValues[vemra::param::cutoff]->load(), 500.0f);
}

TEST (State, ReaderRefusesWhatIsNotAWellFormedState)
{
    // Nesting far deeper than any state: refused at a fixed depth, whatever the text holds.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    const std::string documents[] = {
        "<!DOCTYPE VemraZivoState [<!ENTITY a \"<b>&a;</b>\">]><VemraZivoState/>",
        "<VemraZivoState><PARAM id=\"cutoff\" value=\"500\"/>",
        "<VemraZivoState></Other>",
        "<VemraZivoState program=\"3/>",
        "<VemraZivoState program=3/>",
        "<VemraZivoState program=\"3\"value=\"1\"/>",
        "<VemraZivoState><PARAM id=\"&a;\"/></VemraZivoState>",
        "<VemraZivoState><PARAM id=\"&#0;\"/></VemraZivoState>",
        "<VemraZivoState><!ELEMENT x ANY></VemraZivoState>",
        "<VemraZivoState><!-- never closed </VemraZivoState>",
        "<VemraZivoState program=\"\xc3\"/>",
        "<1VemraZivoState/>",
        // Not strict UTF-8: overlong forms of a name's or a value's characters, a surrogate.
        "<VemraZivoState><\xc0\x80/></VemraZivoState>",
        "<VemraZivoState \xc1\x90=\"1\"/>",
        "<VemraZivoState><V\xc0\xb2/></VemraZivoState>",
        "<VemraZivoState><\xe0\x80\x80/></VemraZivoState>",
        "<VemraZivoState program=\"\xc0\xb3\"/>",
        "<VemraZivoState program=\"\xed\xa0\x80\"/>",
        // Characters that are no XML name's.
        "<VemraZivoState><a\xc3\x97" "b/></VemraZivoState>",
        "<VemraZivoState \xc2\xb7x=\"1\"/>",
        "<-VemraZivoState/>",
        "",
        "just text",
        deep,
    };

    for (const auto& text : documents)
    {
        SCOPED_TRACE (text.substr (0, 80));
        EXPECT_FALSE (vemra::readStateDocument (text).isValid());
    }

    // Framing: wrong magic number, a negative or zero length, a length past the end of the blob.
    auto blob = framedText ("<VemraZivoState program=\"3\"/>");
    EXPECT_TRUE (vemra::readStateBlob (blob.getData(), (int) blob.getSize()).isValid());
    EXPECT_FALSE (vemra::readStateBlob (blob.getData(), 8).isValid());
    for (const juce::uint32 length : { 0u, 0x80000000u, 0xffffffffu })
    {
        auto copy = blob;
        std::memcpy ((char*) copy.getData() + 4, &length, 4);
        EXPECT_FALSE (vemra::readStateBlob (copy.getData(), (int) copy.getSize()).isValid());
    }
    auto longer = blob;
    const juce::uint32 past = 1000;
    std::memcpy ((char*) longer.getData() + 4, &past, 4);
    EXPECT_TRUE (vemra::readStateBlob (longer.getData(), (int) longer.getSize()).isValid());
    auto wrongMagic = blob;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    EXPECT_FALSE (vemra::readStateBlob (wrongMagic.getData(), (int) wrongMagic.getSize()).isValid());
}

TEST (State, StoredNumbersAreReadWithoutOverflow)
{
    // An exponent with more digits than an int holds once overflowed the number reader.
    const float fallback = vemra::specs[vemra::param::cutoff].defaultValue;
    struct Case { const char* value; float expected; };
    for (const Case c : { Case { "1e99999999999999999999", 20000.0f },
                          Case { "-1e99999999999999999999", 20.0f },
                          Case { "1e-99999999999999999999", 20.0f },
                          Case { "inf", 20000.0f },
                          Case { "nan", fallback },
                          Case { "abc", fallback },
                          Case { "", fallback },
                          Case { "  500", 500.0f },
                          Case { "+500", 500.0f },
                          Case { "500Hz", 500.0f } })
    {
        SCOPED_TRACE (c.value);
        VemraProcessor processor;
        testSupport::setValue (processor, "cutoff", 4321.0f);
        restore (processor, framedText (std::string ("<VemraZivoState program=\"99999999999999999999999\">"
                                                     "<PARAM id=\"cutoff\" value=\"") + c.value + "\"/></VemraZivoState>"));
        EXPECT_NEAR (processor.rawValues[vemra::param::cutoff]->load(), c.expected, 0.01f);
        EXPECT_EQ (processor.getCurrentProgram(), 11);
    }
}

TEST (State, ARefusedNameLeavesNoTraceInLaterStates)
{
    // JUCE keeps one pool of names for the process and matches them by their characters: a name
    // read from a loose UTF-8 form came back, bytes and all, in place of the same name read later
    // from a good state, which then saved in a form that no longer reads.
    VemraProcessor processor;
    restore (processor, framedText ("<VemraZivoState program=\"3\"><V\xc0\xb2/></VemraZivoState>"));
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    restore (processor, framedText ("<VemraZivoState program=\"4\"><V2/></VemraZivoState>"));
    EXPECT_EQ (processor.getCurrentProgram(), 4);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 8);
    EXPECT_TRUE (text.contains ("<V2/>")) << text;

    VemraProcessor restored;
    restore (restored, saved);
    EXPECT_EQ (restored.getCurrentProgram(), 4);
}

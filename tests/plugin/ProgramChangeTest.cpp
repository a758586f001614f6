#include "AllocationCounter.h"
#include "DataFolders.h"
#include "ProcessorFixture.h"
#include "Presets.h"
#include "StateReader.h"
#include "TemporaryFolder.h"

namespace juce
{
    // JUCE's own step of its Linux message loop, so that the processor's timer gets its turns.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Mode = VemraProcessor::ProgramChangeMode;

    // An instance whose library holds 130 starred user presets ("Sound 0" to "Sound 129") and
    // whose favourites are those and program 5, so the view of favourites is Triangle Bell,
    // then Sound 0, Sound 1 ... and index 128 (bank 1, program 0) is Sound 127.
    struct ProgramChanges : testing::Test
    {
        TemporaryFolder temporary;
        juce::File folder = temporary.folder.getChildFile ("presets");
        VemraProcessor processor;
        PresetSession& session = processor.presetSession;

        ProgramChanges()
        {
            juce::String stars = "<?xml version=\"1.0\"?>\n<VemraDuruFavourites version=\"1\">\n  <STAR key=\"program:5\"/>\n";
            for (int i = 0; i < 130; ++i)
            {
                const auto name = "Sound " + juce::String (i);
                DataFolders::write (folder.getChildFile (name + ".vdpreset"), name);
                stars << "  <STAR key=\"user:" << name << "\"/>\n";
            }
            const auto favourites = temporary.folder.getChildFile ("favourites.xml");
            favourites.replaceWithText (stars + "</VemraDuruFavourites>\n");
            session.library() = vemra::PresetLibrary (folder);
            session.favourites() = vemra::Favourites (favourites);
            processor.prepareToPlay (48000.0, 64);
        }

        // The messages through processBlock, as a host delivers them, then the timer's turn.
        // Returns what the audio thread allocated (nothing, ever).
        int send (std::initializer_list<juce::MidiMessage> messages)
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            midi.ensureSize (2048);
            int position = 0;
            for (const auto& m : messages)
                midi.addEvent (m, position++);
            int allocations = 0;
            {
                testSupport::ScopedAllocationCount count;
                processor.processBlock (buffer, midi);
                allocations = count.count();
            }
            processor.applyProgramChange();
            return allocations;
        }
    };
}

// In each mode, through the processor: programs 0-11 choose the factory programs, favourites
// choose the n-th favourite on the page Bank Select chose; anything beyond is ignored, and a
// Program Change is never a step of the history.
TEST_F (ProgramChanges, SelectProgramsOrFavouritesAndIgnoreWhatIsBeyond)
{
    struct Case
    {
        const char* what;
        Mode mode;
        int bank;      // -1: no Bank Select before
        int program;
        const char* expected;   // the sound's name after; nullptr: as before
    };
    const Case cases[] {
        { "ignored by default", Mode::ignore, -1, 3, nullptr },
        { "a factory program", Mode::programs, -1, 3, "Analog Bass" },
        { "the last program", Mode::programs, -1, 11, "Init Duru" },
        { "beyond the programs", Mode::programs, -1, 12, nullptr },
        { "bank select leaves programs alone", Mode::programs, 1, 2, "Square Pluck" },
        { "the first favourite", Mode::favourites, 0, 0, "Triangle Bell" },
        { "a later favourite", Mode::favourites, 0, 1, "Sound 0" },
        { "the second page", Mode::favourites, 1, 0, "Sound 127" },
        { "the last favourite", Mode::favourites, 1, 2, "Sound 129" },
        { "beyond the favourites", Mode::favourites, 1, 3, nullptr },
        { "a page with none", Mode::favourites, 5, 0, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        session.selectProgram (7);
        session.history().clearUndoHistory();
        processor.setProgramChangeMode (c.mode);
        if (c.bank >= 0)
            EXPECT_EQ (send ({ juce::MidiMessage::controllerEvent (1, 0, c.bank), juce::MidiMessage::programChange (1, c.program) }), 0);
        else
            EXPECT_EQ (send ({ juce::MidiMessage::programChange (1, c.program) }), 0);
        EXPECT_EQ (session.origin().name, c.expected != nullptr ? juce::String (c.expected) : juce::String ("Resonant Sweep"));
        EXPECT_FALSE (session.canUndo());
        send ({ juce::MidiMessage::controllerEvent (1, 0, 0) });
    }

    // The sound itself is loaded, not only its name.
    processor.setProgramChangeMode (Mode::favourites);
    send ({ juce::MidiMessage::programChange (1, 0) });
    EXPECT_EQ (testSupport::exposedValues (processor), [] {
        VemraProcessor fresh;
        fresh.setCurrentProgram (5);
        return testSupport::exposedValues (fresh);
    }());
    const auto sound5 = vemra::PresetLibrary::read (folder.getChildFile ("Sound 5.vdpreset")).sound;
    send ({ juce::MidiMessage::programChange (1, 6) });
    EXPECT_EQ (processor.parameterTree.getRawParameterValue ("cutoff")->load(), sound5.values[0]);
}

// Nothing but the processor's own timer is needed for a Program Change to arrive.
TEST_F (ProgramChanges, TheTimerAppliesThem)
{
    processor.setProgramChangeMode (Mode::programs);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 9), 3);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (session.origin().name, "Default Preset");

    // A loaded machine makes this slower, not red: up to ten seconds of the message loop.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (session.origin().name != "Driven Lead" && juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    EXPECT_EQ (session.origin().name, "Driven Lead");
    EXPECT_EQ (processor.getCurrentProgram(), 9);
}

// The mode travels in the instance's state as an added child; a state without one (an older
// build's) ignores Program Change, as does one with a mode this build does not know.
TEST_F (ProgramChanges, TheModeIsPartOfTheState)
{
    auto restoredMode = [] (const juce::ValueTree& state, Mode before)
    {
        VemraProcessor other;
        other.setProgramChangeMode (before);
        juce::MemoryBlock blob;
        other.copyXmlToBinary (*state.createXml(), blob);
        other.setStateInformation (blob.getData(), (int) blob.getSize());
        return other.programChangeMode();
    };

    processor.setProgramChangeMode (Mode::favourites);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto state = vemra::readStateBlob (blob.getData(), (int) blob.getSize());
    ASSERT_EQ (state.getChildWithName ("ProgramChange").getProperty ("mode").toString(), "favourites");
    EXPECT_EQ (restoredMode (state, Mode::ignore), Mode::favourites);

    state.getChildWithName ("ProgramChange").setProperty ("mode", "by-colour", nullptr);
    EXPECT_EQ (restoredMode (state, Mode::programs), Mode::ignore);
    state.removeChild (state.getChildWithName ("ProgramChange"), nullptr);
    EXPECT_EQ (restoredMode (state, Mode::programs), Mode::ignore);
}

#include "ProcessorFixture.h"
#include "Presets.h"
#include "StateReader.h"
#include "TemporaryFolder.h"

#include <cstring>
#include <functional>
#include <thread>

namespace
{
    // A processor whose library is a folder of its own.
    struct Session : testing::Test
    {
        TemporaryFolder temporary;
        juce::File folder = temporary.folder.getChildFile ("presets");
        VemraProcessor processor;
        PresetSession& session = processor.presetSession;

        Session() { session.library() = vemra::PresetLibrary (folder); }

        vemra::PresetEntry entry (const juce::String& name)
        {
            for (const auto& e : session.library().scan())
                if (e.name == name)
                    return e;
            ADD_FAILURE() << "no preset " << name;
            return {};
        }

        // A knob drag as the editor's attachment makes it: a gesture around many small moves.
        void drag (const char* id, std::initializer_list<float> path)
        {
            auto* parameter = processor.parameterTree.getParameter (id);
            parameter->beginChangeGesture();
            for (const float v : path)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
            parameter->endChangeGesture();
        }

        float value (const char* id) { return processor.parameterTree.getRawParameterValue (id)->load(); }
    };

    // Two seconds of a chord, block by block.
    std::vector<float> play (VemraProcessor& processor)
    {
        processor.prepareToPlay (48000.0, 256);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 375; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                for (const int note : { 48, 55, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (block == 200)
                for (const int note : { 48, 55, 64 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
            out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 256);
        }
        return out;
    }

    juce::ValueTree stateOf (VemraProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return vemra::readStateBlob (blob.getData(), (int) blob.getSize());
    }
}

// Each factory program saved as a user preset and loaded into another instance gives the same
// values and the same samples as the program itself.
TEST_F (Session, FactoryProgramsSavedAndLoadedPlayBitIdentically)
{
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);
        const auto name = "Copy of " + processor.getProgramName (program);
        ASSERT_TRUE (session.saveAs (name, "Factory copies", false).ok());

        VemraProcessor fromProgram;
        fromProgram.setCurrentProgram (program);
        VemraProcessor fromPreset;
        fromPreset.setCurrentProgram (program == 0 ? 1 : 0);
        fromPreset.presetSession.library() = vemra::PresetLibrary (folder);
        ASSERT_TRUE (fromPreset.presetSession.loadPreset (entry (name)).isEmpty());

        EXPECT_EQ (testSupport::exposedValues (fromPreset), testSupport::exposedValues (fromProgram));
        EXPECT_TRUE (play (fromPreset) == play (fromProgram));
        EXPECT_FALSE (fromPreset.presetSession.isChanged());
        EXPECT_EQ (fromPreset.presetSession.origin().name, name);
    }
}

TEST_F (Session, TwoInstancesShareOneFolder)
{
    VemraProcessor other;
    other.presetSession.library() = vemra::PresetLibrary (folder);

    testSupport::setValue (processor, "cutoff", 1234.5f);
    ASSERT_TRUE (session.saveAs ("Shared", {}, false).ok());
    EXPECT_EQ (other.presetSession.library().scan().size(), 1u);
    ASSERT_TRUE (other.presetSession.loadPreset (other.presetSession.library().scan().front()).isEmpty());
    EXPECT_EQ (other.parameterTree.getRawParameterValue ("cutoff")->load(), value ("cutoff"));

    // The other one's save replaces the file after asking; the first sees the new sound.
    testSupport::setValue (other, "cutoff", 300.0f);
    EXPECT_EQ (other.presetSession.saveAs ("Shared", {}, false).status, vemra::PresetLibrary::Status::exists);
    ASSERT_TRUE (other.presetSession.saveAs ("Shared", {}, true).ok());
    ASSERT_TRUE (session.loadPreset (entry ("Shared")).isEmpty());
    EXPECT_EQ (value ("cutoff"), other.parameterTree.getRawParameterValue ("cutoff")->load());
}

TEST_F (Session, AnUnreadablePresetKeepsTheSound)
{
    folder.createDirectory();
    folder.getChildFile ("Broken.vdpreset").replaceWithText ("<VemraDuruPreset version=\"1\"><PARAM id=");
    processor.setCurrentProgram (4);
    drag ("cutoff", { 999.0f });
    const auto before = testSupport::exposedValues (processor);
    const int steps = session.history().getNumActionsInCurrentTransaction();

    EXPECT_TRUE (session.loadPreset (entry ("Broken")).contains ("unreadable"));
    EXPECT_EQ (testSupport::exposedValues (processor), before);
    EXPECT_EQ (session.origin().name, "Hollow Keys");
    EXPECT_EQ (session.history().getNumActionsInCurrentTransaction(), steps);
}

// A drag is one step however many values it passes; a program change and a preset load are one
// step each and bring their name back with them.
TEST_F (Session, UndoAndRedoStepThroughDragsLoadsAndProgramChanges)
{
    session.selectProgram (3);
    const auto program3 = testSupport::exposedValues (processor);
    drag ("cutoff", { 400.0f, 500.0f, 600.0f, 700.0f });
    const auto dragged = testSupport::exposedValues (processor);
    EXPECT_TRUE (session.isChanged());
    ASSERT_TRUE (session.saveAs ("Seven Hundred", {}, false).ok());
    EXPECT_FALSE (session.isChanged());

    session.selectProgram (9);
    const auto program9 = testSupport::exposedValues (processor);
    ASSERT_TRUE (session.loadPreset (entry ("Seven Hundred")).isEmpty());
    EXPECT_EQ (session.origin().name, "Seven Hundred");

    ASSERT_TRUE (session.undo());
    EXPECT_EQ (testSupport::exposedValues (processor), program9);
    EXPECT_EQ (session.origin().name, "Driven Lead");
    EXPECT_EQ (processor.getCurrentProgram(), 9);

    ASSERT_TRUE (session.undo());
    EXPECT_EQ (testSupport::exposedValues (processor), dragged);
    EXPECT_EQ (processor.getCurrentProgram(), 3);

    ASSERT_TRUE (session.undo());
    EXPECT_EQ (testSupport::exposedValues (processor), program3);
    EXPECT_FALSE (session.isChanged());

    ASSERT_TRUE (session.redo());
    EXPECT_EQ (value ("cutoff"), dragged[0]);
    ASSERT_TRUE (session.redo());
    ASSERT_TRUE (session.redo());
    EXPECT_EQ (session.origin().name, "Seven Hundred");
    EXPECT_FALSE (session.redo());

    // A new edit after undoing drops what could have been redone.
    ASSERT_TRUE (session.undo());
    drag ("resonance", { 0.9f });
    EXPECT_FALSE (session.canRedo());
}

// The editor's actions are steps; the host's program changes and automation change the sound
// but are no step, from its message thread or any other.
TEST_F (Session, TheEditorsProgramChangesAreStepsAndTheHostsAreNot)
{
    struct Case { const char* who; std::function<void (int)> choose; bool step; };
    const Case cases[] = {
        { "the editor", [&] (int p) { session.selectProgram (p); }, true },
        { "the host, on the message thread", [&] (int p) { processor.setCurrentProgram (p); }, false },
        { "the host, on another thread", [&] (int p) { std::thread ([&] { processor.setCurrentProgram (p); }).join(); }, false },
    };

    int program = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.who);
        session.history().clearUndoHistory();
        c.choose (++program);
        VemraProcessor reference;
        reference.setCurrentProgram (program);
        EXPECT_EQ (testSupport::exposedValues (processor), testSupport::exposedValues (reference));
        EXPECT_EQ (session.origin().name, processor.getProgramName (program));
        EXPECT_EQ (session.canUndo(), c.step);
    }

    // Automation: values without a gesture.
    session.history().clearUndoHistory();
    auto* cutoff = processor.parameterTree.getParameter ("cutoff");
    cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (1234.0f));
    std::thread ([&] { cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (2345.0f)); }).join();
    EXPECT_FALSE (session.canUndo());
}

TEST_F (Session, HistoryKeepsAtLeastTwoHundredSteps)
{
    for (int step = 0; step < 250; ++step)
        drag ("cutoff", { 100.0f + (float) step });

    int undone = 0;
    while (session.undo())
        ++undone;
    EXPECT_GE (undone, 200);
}

TEST_F (Session, CompareSlotsSwitchAndCopy)
{
    processor.setCurrentProgram (2);
    const auto a = testSupport::exposedValues (processor);
    EXPECT_EQ (session.activeSlot(), 0);

    // B starts as a copy of A; editing B leaves A alone.
    session.switchSlot();
    EXPECT_EQ (session.activeSlot(), 1);
    EXPECT_EQ (testSupport::exposedValues (processor), a);
    drag ("cutoff", { 5000.0f });
    const auto b = testSupport::exposedValues (processor);

    session.switchSlot();
    EXPECT_EQ (testSupport::exposedValues (processor), a);
    session.switchSlot();
    EXPECT_EQ (testSupport::exposedValues (processor), b);

    // Copy B to A: both hold B's sound.
    session.copyToOtherSlot();
    session.switchSlot();
    EXPECT_EQ (session.activeSlot(), 0);
    EXPECT_EQ (testSupport::exposedValues (processor), b);

    // A switch is a step of the history too.
    ASSERT_TRUE (session.undo());
    EXPECT_EQ (session.activeSlot(), 1);
    EXPECT_EQ (testSupport::exposedValues (processor), b);
}

// The state gains one <Preset> child; root, attributes and parameters are what they were, so an
// older build reads it, and a state from before the record restores as it always did.
TEST_F (Session, StateRecordsTheLoadedPresetByAddingOneChild)
{
    testSupport::setValue (processor, "cutoff", 3333.0f);
    ASSERT_TRUE (session.saveAs ("Mine", "Leads", false).ok());
    drag ("resonance", { 0.75f });

    const auto state = stateOf (processor);
    ASSERT_TRUE (state.isValid());
    EXPECT_EQ (state.getNumProperties(), 1);
    EXPECT_TRUE (state.hasProperty ("program"));
    const auto record = state.getChildWithName ("Preset");
    ASSERT_TRUE (record.isValid());
    EXPECT_EQ (record.getProperty ("name").toString(), "Mine");
    EXPECT_EQ (record.getProperty ("category").toString(), "Leads");
    EXPECT_EQ (record.getProperty ("changed").toString(), "1");
    // Beside the parameters, the record is the one child of its kind (the controller mappings
    // and the tuning add children of their own).
    int params = 0, records = 0;
    for (const auto& child : state)
    {
        params += child.hasType ("PARAM") ? 1 : 0;
        records += child.hasType ("Preset") ? 1 : 0;
    }
    EXPECT_EQ (records, 1);
    EXPECT_EQ (params, 35);

    VemraProcessor reopened;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    reopened.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (testSupport::exposedValues (reopened), testSupport::exposedValues (processor));
    EXPECT_EQ (reopened.presetSession.origin().name, "Mine");
    EXPECT_TRUE (reopened.presetSession.isChanged());
    EXPECT_EQ (stateOf (reopened).getNumChildren(), state.getNumChildren());

    // Saved before the record existed: the values as always, the program's name, unchanged.
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<VemraZivoState program=\"3\"><PARAM id=\"cutoff\" value=\"321\"/></VemraZivoState>"), old);
    reopened.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (reopened.parameterTree.getRawParameterValue ("cutoff")->load(), 321.0f);
    EXPECT_EQ (reopened.presetSession.origin().name, "Analog Bass");
    EXPECT_FALSE (reopened.presetSession.isChanged());
    EXPECT_FALSE (reopened.presetSession.canUndo());
}

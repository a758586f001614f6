#include "AllocationCounter.h"
#include "PlayingState.h"
#include "ProcessorFixture.h"

#include <cmath>

// MIDI learn and tunings through the processor: learning, the mapped controllers' moves at
// their samples, the saved state and the mappings saved as default.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int cutoffRow = vemra::param::cutoff;

    struct Event
    {
        int position;
        juce::MidiMessage message;
    };

    std::vector<float> renderLeft (VemraProcessor& processor, const std::vector<Event>& events, int samples, int blockSize)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < samples; start += blockSize)
        {
            const int n = std::min (blockSize, samples - start);
            buffer.setSize (2, n, false, false, true);
            for (const auto& e : events)
                if (e.position >= start && e.position < start + n)
                    midi.addEvent (e.message, e.position - start);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    juce::MidiMessage cc (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }

    struct Prepared
    {
        Prepared() { processor.prepareToPlay (rate, 512); }
        VemraProcessor processor;
    };

    juce::MemoryBlock saved (VemraProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    constexpr const char* justScale = "! just.scl\n5-limit just\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";
    constexpr const char* whiteKeys = "12\n0\n127\n60\n69\n432\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";
}

TEST (MidiLearn, LearnsForgetsRelearnsAndRefusesFixedControllers)
{
    Prepared p;
    auto& learn = p.processor.midiLearn;
    std::vector<vemra::MidiLearn::Outcome> outcomes;
    p.processor.onLearnOutcome = [&] (const auto& o) { outcomes.push_back (o); };

    learn.learn (cutoffRow);
    // Each fixed controller is refused and learning goes on.
    for (int fixed : { 0, 1, 6, 32, 38, 64, 96, 101, 120, 127 })
    {
        renderLeft (p.processor, { { 10, cc (fixed, 5) } }, 64, 64);
        p.processor.deliverControllerMoves();
        ASSERT_FALSE (outcomes.empty());
        EXPECT_EQ (outcomes.back().kind, vemra::MidiLearn::Outcome::fixed) << fixed;
        EXPECT_EQ (outcomes.back().controller, fixed);
        EXPECT_EQ (learn.learningRow(), cutoffRow);
    }
    EXPECT_TRUE (learn.mappings().empty());

    renderLeft (p.processor, { { 10, cc (74, 5) } }, 64, 64);
    p.processor.deliverControllerMoves();
    EXPECT_EQ (outcomes.back().kind, vemra::MidiLearn::Outcome::learned);
    EXPECT_EQ (learn.learningRow(), vemra::MidiLearn::none);
    EXPECT_EQ (learn.rowFor (74), cutoffRow);

    // Learning the same controller for another control moves it there.
    learn.learn (vemra::param::resonance);
    renderLeft (p.processor, { { 0, cc (74, 9) } }, 64, 64);
    p.processor.deliverControllerMoves();
    EXPECT_EQ (learn.rowFor (74), vemra::param::resonance);
    EXPECT_EQ (learn.controllersOf (cutoffRow), std::vector<int> {});

    // A cancelled learn maps nothing; forgetting removes the mapping.
    learn.learn (vemra::param::drive);
    learn.cancel();
    renderLeft (p.processor, { { 0, cc (20, 9) } }, 64, 64);
    p.processor.deliverControllerMoves();
    EXPECT_EQ (learn.rowFor (20), vemra::MidiLearn::none);
    learn.forget (74);
    EXPECT_TRUE (learn.mappings().empty());

    // Nor can a fixed controller be assigned directly, or a hidden row.
    EXPECT_FALSE (learn.assign (64, cutoffRow));
    EXPECT_FALSE (learn.assign (21, vemra::param::wave));
}

TEST (MidiLearn, AMappedControllerMovesItsParameterFromItsSampleAsAutomationWould)
{
    const int position = 300;
    const float normalised = 100.0f / 127.0f;
    for (int row : { (int) vemra::param::cutoff, (int) vemra::param::octave, (int) vemra::param::keyFollow })
    {
        SCOPED_TRACE (vemra::specs[(std::size_t) row].id);
        Prepared mapped, automated;
        mapped.processor.midiLearn.assign (21, row);

        const std::vector<Event> notes { { 0, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) } };
        auto withController = notes;
        withController.push_back ({ position, cc (21, 100) });
        const auto a = renderLeft (mapped.processor, withController, 2048, 512);

        // The same change as automation: the host splits its block at the change.
        auto b = renderLeft (automated.processor, notes, position, position);
        auto* parameter = automated.processor.parameterTree.getParameter (vemra::specs[(std::size_t) row].id);
        parameter->setValueNotifyingHost (normalised);
        const auto rest = renderLeft (automated.processor, {}, 2048 - position, 512 - position);
        b.insert (b.end(), rest.begin(), rest.end());

        ASSERT_EQ (a.size(), b.size());
        EXPECT_EQ (a, b);
        int first = 0;
        Prepared untouched;
        const auto unmoved = renderLeft (untouched.processor, notes, 2048, 512);
        while (first < (int) a.size() && a[(std::size_t) first] == unmoved[(std::size_t) first])
            ++first;
        // Nothing changes before the controller's sample; the glide shows through the
        // decimation filter and the waveform a few samples after it.
        EXPECT_GE (first, position);
        EXPECT_LT (first, position + 64);

        // The host and the editor learn of the move from the message thread.
        struct Listener : juce::AudioProcessorListener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override { values.push_back (v); }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            std::vector<float> values;
        } host;
        mapped.processor.addListener (&host);
        mapped.processor.deliverControllerMoves();
        mapped.processor.removeListener (&host);
        EXPECT_EQ (host.values, std::vector<float> { normalised });
        EXPECT_EQ (mapped.processor.parameterTree.getParameter (vemra::specs[(std::size_t) row].id)->getValue(), parameter->getValue());
    }
}

TEST (MidiLearn, ControllersAllocateNothingOnTheAudioThread)
{
    Prepared p;
    p.processor.midiLearn.assign (21, cutoffRow);
    p.processor.midiLearn.learn (vemra::param::drive);
    renderLeft (p.processor, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } }, 512, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    for (int i = 0; i < 20; ++i)
        midi.addEvent (cc (i % 2 == 0 ? 21 : 22, i * 5), i * 20);
    testSupport::ScopedAllocationCount counter;
    p.processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0);
}

TEST (PlayingState, MappingsAndTuningTravelInTheStateBesideTheParameters)
{
    VemraProcessor source;
    source.midiLearn.assign (74, cutoffRow);
    source.midiLearn.assign (71, vemra::param::resonance);
    ASSERT_EQ (source.tuning.load ({ "just.scl", justScale, "white 432.kbm", whiteKeys }), "");
    testSupport::setValue (source, "cutoff", 2345.0f);
    const auto blob = saved (source);

    // The document: the parameters as before, and the two elements beside them.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName ("MidiMap"), nullptr);
    ASSERT_NE (xml->getChildByName ("Tuning"), nullptr);
    EXPECT_EQ (xml->getChildByName ("Tuning")->getStringAttribute ("scale"), justScale);

    VemraProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.midiLearn.mappings(), source.midiLearn.mappings());
    EXPECT_EQ (restored.tuning.texts().scale, justScale);
    EXPECT_EQ (restored.tuning.texts().mappingName, "white 432.kbm");
    EXPECT_EQ (restored.tuning.description(), "5-limit just");
    ASSERT_NE (restored.tuning.keys(), nullptr);
    EXPECT_NEAR (restored.tuning.keys()->hz (69), 432.0, 1e-9);
    EXPECT_EQ (testSupport::exposedValues (restored), testSupport::exposedValues (source));

    // Saved again, the state is the same document: nothing stays behind in the parameter tree.
    EXPECT_EQ (saved (restored), blob);

    // A state from before mappings and tunings keeps the instance's mappings and plays in
    // equal temperament; a state's own empty map clears them.
    VemraProcessor older;
    older.midiLearn.assign (20, vemra::param::drive);
    older.tuning.load ({ "just.scl", justScale, "", "" });
    const auto oldBlob = [] { juce::MemoryBlock b; juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<VemraZivoState program=\"3\"/>"), b); return b; }();
    older.setStateInformation (oldBlob.getData(), (int) oldBlob.getSize());
    EXPECT_EQ (older.midiLearn.rowFor (20), vemra::param::drive);
    EXPECT_TRUE (older.tuning.isEqualTemperament());
    EXPECT_EQ (older.getCurrentProgram(), 3);
    VemraProcessor empty;
    const auto emptyBlob = saved (empty);
    older.setStateInformation (emptyBlob.getData(), (int) emptyBlob.getSize());
    EXPECT_TRUE (older.midiLearn.mappings().empty());
}

TEST (PlayingState, UnreadableMappingsAndTuningsArePassedOver)
{
    const char* xml = "<VemraZivoState program=\"0\">"
                      "<PARAM id=\"cutoff\" value=\"1000\"/>"
                      "<MidiMap><Controller number=\"64\" param=\"cutoff\"/><Controller number=\"300\" param=\"cutoff\"/>"
                      "<Controller number=\"x\" param=\"cutoff\"/><Controller number=\"22\" param=\"nothing\"/>"
                      "<Controller number=\"23\" param=\"wave\"/><Other/><Controller number=\"24\" param=\"drive\"/></MidiMap>"
                      "<Tuning scale=\"d&#10;2&#10;0/1&#10;2/1\"/><Preset name=\"x\"/></VemraZivoState>";
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    VemraProcessor processor;
    processor.tuning.load ({ "just.scl", justScale, "", "" });
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (processor.midiLearn.mappings(), (std::vector<std::pair<int, int>> { { 24, vemra::param::drive } }));
    EXPECT_TRUE (processor.tuning.isEqualTemperament());
    EXPECT_NEAR (processor.rawValues[cutoffRow]->load(), 1000.0f, 0.01f);
}

TEST (PlayingState, SaveAsDefaultGivesNewInstancesTheMappings)
{
    const auto file = vemra::defaultMappingsFile();
    EXPECT_TRUE (file.getFullPathName().startsWith (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", "?")));
    EXPECT_TRUE (file.getFullPathName().endsWith ("/vemra-duru/midi-map.xml"));

    VemraProcessor first;
    first.midiLearn.assign (74, cutoffRow);
    first.midiLearn.assign (1, vemra::param::drive);   // refused: fixed
    ASSERT_TRUE (vemra::saveDefaultMappings (first.midiLearn));

    VemraProcessor second;
    EXPECT_EQ (second.midiLearn.mappings(), (std::vector<std::pair<int, int>> { { 74, cutoffRow } }));

    // A damaged file gives no mappings and no failure.
    file.replaceWithText ("<MidiMap><Controller number=\"74\"");
    VemraProcessor third;
    EXPECT_TRUE (third.midiLearn.mappings().empty());
    file.deleteFile();
}

TEST (PlayingState, TheTuningReachesTheEngineAtTheNextBlock)
{
    Prepared p;
    ASSERT_EQ (p.processor.tuning.load ({ "just.scl", justScale, "white 432.kbm", whiteKeys }), "");
    const auto unmapped = renderLeft (p.processor, { { 0, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100) } }, 1024, 512);
    EXPECT_EQ (unmapped, std::vector<float> (1024, 0.0f));
    renderLeft (p.processor, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) } }, 512, 512);
    EXPECT_NEAR (p.processor.engine.voices[0].keyOffset, 12.0 * std::log2 (432.0 / 440.0), 1e-12);

    // A bad file leaves the tuning as it was.
    const auto error = p.processor.tuning.load ({ "bad.scl", "d\n2\n3/0\n2/1\n", "", "" });
    EXPECT_EQ (error, "bad.scl, line 3: the ratio 3/0 is not a positive number");
    EXPECT_EQ (p.processor.tuning.texts().scaleName, "just.scl");
}

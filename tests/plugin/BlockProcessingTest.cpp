#include "AllocationCounter.h"
#include "ProcessorFixture.h"
#include "../engine/ReferenceEngine.h"
#include "Presets.h"

#include <cmath>

namespace
{
    constexpr double rate = 48000.0;

    struct Event
    {
        int position;
        juce::MidiMessage message;
    };

    struct Render
    {
        std::vector<float> left, right;
    };

    // Plays the events at their absolute sample positions through host blocks of the given size.
    Render render (VemraProcessor& processor, const std::vector<Event>& events, int totalSamples, int blockSize, int channels = 2)
    {
        Render out;
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const int n = std::min (blockSize, totalSamples - start);
            buffer.setSize (channels, n, false, false, true);
            // What no rendered sample can be, so that a sample the block leaves unwritten shows.
            for (int channel = 0; channel < channels; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 2.0f, n);
            for (const auto& e : events)
                if (e.position >= start && e.position < start + n)
                    midi.addEvent (e.message, e.position - start);

            processor.processBlock (buffer, midi);
            EXPECT_TRUE (midi.isEmpty());

            for (int j = 0; j < n; ++j)
            {
                out.left.push_back (buffer.getSample (0, j));
                out.right.push_back (buffer.getSample (channels > 1 ? 1 : 0, j));
            }
        }
        return out;
    }

    int activeVoices (const VemraProcessor& processor)
    {
        int count = 0;
        for (const auto& voice : processor.engine.voices)
            count += voice.env.stage != 0 ? 1 : 0;
        return count;
    }

    int heldVoices (const VemraProcessor& processor)
    {
        int count = 0;
        for (const auto& voice : processor.engine.voices)
            count += voice.env.stage != 0 && voice.gate ? 1 : 0;
        return count;
    }

    struct Prepared
    {
        explicit Prepared (int program = 0, double sampleRate = rate)
        {
            processor.setCurrentProgram (program);
            processor.prepareToPlay (sampleRate, 512);
        }
        VemraProcessor processor;
    };

    juce::MidiMessage on (int note, int channel = 1, juce::uint8 velocity = 100) { return juce::MidiMessage::noteOn (channel, note, velocity); }
    juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
}

TEST (BlockProcessing, NoteOnIsFirstHeardAtItsSamplePosition)
{
    Prepared withNote, without;
    const auto a = render (withNote.processor, { { 100, on (60) } }, 512, 512);
    const auto b = render (without.processor, {}, 512, 512);

    for (int j = 0; j < 100; ++j)
        ASSERT_EQ (a.left[(size_t) j], b.left[(size_t) j]) << j;
    EXPECT_NE (a.left[100], b.left[100]);
}

TEST (BlockProcessing, EventsOutsideTheBlockActAtItsEnds)
{
    // A note-on at 600 of a 512-sample block sounds from the next block's first sample on.
    Prepared late, nextBlock;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    midi.addEvent (on (60), 600);
    late.processor.processBlock (buffer, midi);
    EXPECT_EQ (late.processor.outputPeak.load(), 0.0f);
    const auto lateNext = render (late.processor, {}, 512, 512);

    render (nextBlock.processor, {}, 512, 512);
    const auto onTime = render (nextBlock.processor, { { 0, on (60) } }, 512, 512);
    EXPECT_EQ (lateNext.left, onTime.left);

    // One at -5 acts at sample 0.
    Prepared early, atZero;
    midi.clear();
    midi.addEvent (on (60), -5);
    early.processor.processBlock (buffer, midi);
    std::vector<float> earlyLeft (buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    EXPECT_EQ (earlyLeft, render (atZero.processor, { { 0, on (60) } }, 512, 512).left);
}

TEST (BlockProcessing, EventsAtOnePositionArriveInStoredOrder)
{
    Prepared prepared;
    render (prepared.processor, { { 0, on (60) }, { 200, off (60) }, { 200, on (60) } }, 512, 512);
    EXPECT_EQ (heldVoices (prepared.processor), 1);
    EXPECT_EQ (activeVoices (prepared.processor), 2);

    Prepared reversed;
    render (reversed.processor, { { 0, on (60) }, { 200, on (60) }, { 200, off (60) } }, 512, 512);
    EXPECT_EQ (heldVoices (reversed.processor), 0);
}

TEST (BlockProcessing, VelocityZeroNoteOnReleasesTheNote)
{
    Prepared prepared;
    render (prepared.processor, { { 0, on (64) }, { 50, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0) } }, 128, 128);
    EXPECT_EQ (heldVoices (prepared.processor), 0);
}

TEST (BlockProcessing, PitchWheelWritesTheChannelsBend)
{
    struct Case { int channel; int wheel; float expected; };
    for (const Case c : { Case { 3, 8192, 0.0f }, Case { 3, 0, -1.0f }, Case { 16, 16383, 8191.0f / 8192.0f }, Case { 1, 12288, 0.5f } })
    {
        SCOPED_TRACE (c.wheel);
        Prepared prepared;
        prepared.processor.engine.bend[(size_t) c.channel - 1] = 0.25f;
        render (prepared.processor, { { 10, juce::MidiMessage::pitchWheel (c.channel, c.wheel) } }, 64, 64);
        EXPECT_EQ (prepared.processor.engine.bend[(size_t) c.channel - 1], c.expected);
    }
}

TEST (BlockProcessing, MonoOutputIsTheAverageWhileThePeakComesFromBothChannels)
{
    // The chorus program makes left and right differ.
    Prepared stereo (10), mono (10);
    const std::vector<Event> chord { { 0, on (48) }, { 0, on (55) }, { 0, on (64) } };
    const auto s = render (stereo.processor, chord, 4096, 4096, 2);
    const auto m = render (mono.processor, chord, 4096, 4096, 1);

    float stereoPeak = 0.0f;
    bool channelsDiffer = false;
    for (size_t j = 0; j < s.left.size(); ++j)
    {
        ASSERT_EQ (m.left[j], (s.left[j] + s.right[j]) * 0.5f) << j;
        stereoPeak = std::max ({ stereoPeak, std::abs (s.left[j]), std::abs (s.right[j]) });
        channelsDiffer = channelsDiffer || s.left[j] != s.right[j];
    }
    EXPECT_TRUE (channelsDiffer);
    EXPECT_GT (stereoPeak, 0.0f);
    EXPECT_EQ (stereo.processor.outputPeak.load(), stereoPeak);
    EXPECT_EQ (mono.processor.outputPeak.load(), stereoPeak);
}

TEST (BlockProcessing, PanicSilencesAndClearsTheKeyboardBeforeTheBlocksMidi)
{
    Prepared prepared;
    prepared.processor.keyboardState.noteOn (1, 72, 0.8f);
    render (prepared.processor, { { 0, on (60) } }, 256, 256);
    ASSERT_EQ (activeVoices (prepared.processor), 2);

    prepared.processor.panicRequested = true;
    const auto afterPanic = render (prepared.processor, { { 0, on (67) } }, 256, 256);

    EXPECT_FALSE (prepared.processor.panicRequested.load());
    EXPECT_FALSE (prepared.processor.keyboardState.isNoteOn (1, 72));
    EXPECT_EQ (activeVoices (prepared.processor), 1);
    EXPECT_EQ (prepared.processor.engine.voices[0].note, 67);
    EXPECT_GT (prepared.processor.outputPeak.load(), 0.0f);
}

TEST (BlockProcessing, ZeroSampleBlockPublishesZero)
{
    Prepared prepared;
    render (prepared.processor, { { 0, on (60) } }, 512, 512);
    ASSERT_GT (prepared.processor.outputPeak.load(), 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    prepared.processor.processBlock (empty, midi);
    EXPECT_EQ (prepared.processor.outputPeak.load(), 0.0f);
}

TEST (BlockProcessing, UnpreparedProcessorIsSilentButConsumesMidi)
{
    VemraProcessor processor;
    const auto out = render (processor, { { 0, on (60) }, { 10, on (64) } }, 1024, 256);
    for (float sample : out.left)
        ASSERT_EQ (sample, 0.0f);
    EXPECT_EQ (activeVoices (processor), 2);
}

TEST (BlockProcessing, PrepareAgainSilencesHeldNotesAndTheKeyboard)
{
    Prepared prepared;
    prepared.processor.keyboardState.noteOn (1, 50, 0.5f);
    render (prepared.processor, { { 0, on (60) } }, 256, 256);
    ASSERT_GT (activeVoices (prepared.processor), 0);

    prepared.processor.prepareToPlay (4000.0, 256);
    EXPECT_EQ (activeVoices (prepared.processor), 0);
    EXPECT_FALSE (prepared.processor.keyboardState.isNoteOn (1, 50));
    EXPECT_EQ (prepared.processor.engine.sampleRate, 8000.0);
}

TEST (BlockProcessing, HostBlockSizeDoesNotChangeTheOutput)
{
    const std::vector<Event> events {
        { 3, on (48) }, { 3, on (55, 2) }, { 700, juce::MidiMessage::pitchWheel (1, 12000) },
        { 1500, juce::MidiMessage::controllerEvent (1, 1, 100) }, { 2100, juce::MidiMessage::controllerEvent (1, 64, 127) },
        { 2500, off (48) }, { 3333, on (72) }, { 5000, juce::MidiMessage::controllerEvent (1, 64, 0) },
        { 6001, off (72) }, { 6001, off (55, 2) },
    };

    Prepared reference (1);
    const auto expected = render (reference.processor, events, 9000, 4096);

    for (int blockSize : { 1, 2, 7, 64, 255, 256, 257, 512, 1000, 4095 })
    {
        SCOPED_TRACE (blockSize);
        Prepared prepared (1);
        const auto out = render (prepared.processor, events, 9000, blockSize);
        EXPECT_EQ (out.left, expected.left);
        EXPECT_EQ (out.right, expected.right);
    }

    // And the sound is the plain reference engine's, fed the same messages at the same
    // samples: notes (velocity 100 of 127), the wheel, the pedal.
    reference::Engine plain;
    plain.params = vemra::presets()[1].values;
    plain.prepare (rate);
    std::size_t next = 0;
    for (int j = 0; j < 9000; ++j)
    {
        for (; next < events.size() && events[next].position == j; ++next)
        {
            const auto& m = events[next].message;
            const int channel = m.getChannel() - 1;
            if (m.isNoteOn())
                plain.noteOn (m.getNoteNumber(), m.getFloatVelocity(), channel);
            else if (m.isNoteOff())
                plain.noteOff (m.getNoteNumber(), channel);
            else if (m.isPitchWheel())
                plain.bend[(std::size_t) channel] = (float) (m.getPitchWheelValue() - 8192) / 8192.0f;
            else if (m.isController())
                plain.controller (channel, m.getControllerNumber(), m.getControllerValue());
        }
        const auto s = plain.tick();
        ASSERT_NEAR (expected.left[(std::size_t) j], s[0], 1.0e-5) << j;
        ASSERT_NEAR (expected.right[(std::size_t) j], s[1], 1.0e-5) << j;
    }
}

TEST (BlockProcessing, ProgramChangeKeepsAHeldChordSounding)
{
    Prepared prepared (1);
    render (prepared.processor, { { 0, on (48) }, { 0, on (52) }, { 0, on (55) } }, 512, 512);
    prepared.processor.setCurrentProgram (4);
    render (prepared.processor, {}, 512, 512);
    EXPECT_EQ (heldVoices (prepared.processor), 3);
}

TEST (BlockProcessing, AudioThreadDoesNotAllocate)
{
    {
        // The counter must see an allocation, or a zero below would prove nothing.
        testSupport::ScopedAllocationCount count;
        int* volatile allocated = new int (1);
        delete allocated;
        ASSERT_EQ (count.count(), 1);
    }

    Prepared prepared (7);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);

    int allocations = 0;
    for (int block = 0; block < 12; ++block)
    {
        midi.addEvent (on (36 + block * 3), 17);
        midi.addEvent (on (40 + block * 3, 2), 17);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 1000 * block), 100);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 9 * block), 200);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 300);
        midi.addEvent (juce::MidiMessage::programChange (1, block), 310);
        midi.addEvent (off (36 + block * 3), 400);
        if (block == 6)
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 123, 0), 450);
        if (block == 9)
            prepared.processor.panicRequested = true;
        // The ways of playing: MPE configured by its message, pressure, slide and member
        // channels' bends, in every voice mode with glide.
        if (block == 2)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 101, 0), 5);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 100, 6), 5);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 6, 8), 5);
        }
        midi.addEvent (juce::MidiMessage::channelPressureChange (2, 10 * block), 120);
        midi.addEvent (juce::MidiMessage::aftertouchChange (1, 36 + block * 3, 9 * block), 130);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 10 * block), 140);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, 700 * block), 150);

        // Program changes happen between blocks, on the message thread.
        prepared.processor.setCurrentProgram (block % 12);
        testSupport::setValue (prepared.processor, "voiceMode", (float) (block % 4));
        testSupport::setValue (prepared.processor, "glide", 40.0f);
        testSupport::setValue (prepared.processor, "pressureCutoff", 1.0f);
        testSupport::setValue (prepared.processor, "slideCutoff", 1.0f);

        testSupport::ScopedAllocationCount count;
        prepared.processor.processBlock (buffer, midi);
        allocations += count.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (prepared.processor.outputPeak.load(), 0.0f);
}

namespace
{
    std::vector<Event> rpnEvents (int position, int channel, int number, int value)
    {
        return { { position, juce::MidiMessage::controllerEvent (channel, 101, number / 128) },
                 { position, juce::MidiMessage::controllerEvent (channel, 100, number % 128) },
                 { position, juce::MidiMessage::controllerEvent (channel, 6, value) } };
    }
}

// Channel pressure, polyphonic key pressure and controller 74 reach the notes they are for: with
// pressure and slide routed to the cutoff, each changes the sound from its sample on, and
// key pressure for a key not held changes nothing.
TEST (BlockProcessing, PressureAndSlideReachTheirNotes)
{
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        bool changes;
    };
    const Case cases[] { { "channel pressure", juce::MidiMessage::channelPressureChange (1, 127), true },
                         { "key pressure on the key", juce::MidiMessage::aftertouchChange (1, 60, 127), true },
                         { "key pressure on another key", juce::MidiMessage::aftertouchChange (1, 61, 127), false },
                         { "channel pressure on another channel", juce::MidiMessage::channelPressureChange (2, 127), false },
                         { "slide", juce::MidiMessage::controllerEvent (1, 74, 127), true } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Render> renders;
        for (const bool send : { false, true })
        {
            Prepared prepared (1);
            testSupport::setValue (prepared.processor, "pressureCutoff", 2.0f);
            testSupport::setValue (prepared.processor, "slideCutoff", 2.0f);
            std::vector<Event> events { { 0, on (60) } };
            if (send)
                events.push_back ({ 1000, c.message });
            renders.push_back (render (prepared.processor, events, 4096, 512));
        }
        EXPECT_TRUE (std::equal (renders[0].left.begin(), renders[0].left.begin() + 1000, renders[1].left.begin()));
        EXPECT_EQ (renders[0].left != renders[1].left, c.changes);
    }
}

// The controller's MPE configuration message switches MPE on and sets the zones; RPN 0 on a
// member channel sets the member bend range. The host sees both in the parameters, and the
// zones come back with the saved state.
TEST (BlockProcessing, MpeSetUpByTheControllerReachesTheParametersAndTheState)
{
    Prepared source;
    auto events = rpnEvents (0, 16, 6, 5);   // the upper zone: channels 11 to 15 (engine 10 to 14)
    for (const auto& e : rpnEvents (10, 12, 0, 24))
        events.push_back (e);
    render (source.processor, events, 64, 64);
    EXPECT_TRUE (source.processor.engine.mpeOn());
    EXPECT_EQ (source.processor.engine.mpeZones(), (vemra::Engine::MpeZones { 0, 5 }));
    EXPECT_EQ (source.processor.engine.noteBendRange(), 24.0f);

    source.processor.deliverControllerMoves();
    EXPECT_EQ (source.processor.parameterTree.getRawParameterValue ("mpe")->load(), 1.0f);
    EXPECT_EQ (source.processor.parameterTree.getRawParameterValue ("mpeBendRange")->load(), 24.0f);

    juce::MemoryBlock blob;
    source.processor.getStateInformation (blob);
    Prepared restored;
    restored.processor.setStateInformation (blob.getData(), (int) blob.getSize());
    render (restored.processor, {}, 64, 64);
    EXPECT_TRUE (restored.processor.engine.mpeOn());
    EXPECT_EQ (restored.processor.engine.mpeZones(), (vemra::Engine::MpeZones { 0, 5 }));
    EXPECT_EQ (restored.processor.engine.noteBendRange(), 24.0f);

    // A member channel's slide is its note's even where controller 74 is mapped.
    restored.processor.midiLearn.assign (74, vemra::param::resonance);
    const float resonance = restored.processor.parameterTree.getRawParameterValue ("resonance")->load();
    render (restored.processor, { { 0, juce::MidiMessage::controllerEvent (13, 74, 0) } }, 64, 64);
    EXPECT_EQ (restored.processor.parameterTree.getRawParameterValue ("resonance")->load(), resonance);
    render (restored.processor, { { 0, juce::MidiMessage::controllerEvent (1, 74, 0) } }, 64, 64);
    EXPECT_NE (restored.processor.parameterTree.getRawParameterValue ("resonance")->load(), resonance);
}

// A VST3 host hands the three controllers of a configuration message over in its own order of
// parameters, data entry first: at one sample, the parameter number is taken before its data.
TEST (BlockProcessing, DataEntryBeforeItsParameterNumberAtOneSampleStillConfiguresMpe)
{
    Prepared prepared;
    render (prepared.processor, { { 5, juce::MidiMessage::controllerEvent (1, 6, 7) },
                                  { 5, juce::MidiMessage::controllerEvent (1, 100, 6) },
                                  { 5, juce::MidiMessage::controllerEvent (1, 101, 0) } }, 64, 64);
    EXPECT_EQ (prepared.processor.engine.mpeZones(), (vemra::Engine::MpeZones { 7, 0 }));
}

/*
 * Checks how a CLAP input list becomes calls on an EventTarget. The table test runs a newly
 * prepared translator for each case and compares a text log, which fixes the order of the calls as
 * well as their content. The other two tests cover a MIDI buffer with little room and the absence
 * of allocations, the latter with a target that builds no text.
 */
#include "ClapEventList.h"
#include "ClapEvents.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace clapTest;
using Kind = vemra::Engine::NoteExpression;

namespace
{
    // Writes what the translator asks for as one line: "render START+LENGTH [OFFSET: BYTES]...",
    // "param ID VALUE", "expr KIND KEY CHANNEL VALUE", separated by " | ".
    struct Recorder : vemra::clap::EventTarget
    {
        std::string log;

        void add (const std::string& entry)
        {
            if (! log.empty())
                log += " | ";
            log += entry;
        }

        void render (uint32_t start, uint32_t length, juce::MidiBuffer& midi) override
        {
            juce::String entry;
            entry << "render " << (int) start << "+" << (int) length;
            for (const auto m : midi)
            {
                // samplePosition counts from the start of the stretch, not of the block: a note at
                // 100 in a stretch that starts at 64 is logged as 36.
                entry << " [" << m.samplePosition << ":";
                for (int i = 0; i < m.numBytes; ++i)
                    entry << " " << juce::String::toHexString (m.data[i]).paddedLeft ('0', 2);
                entry << "]";
            }
            add (entry.toStdString());
        }

        void parameterValue (const clap_event_param_value_t& e) override
        {
            add ("param " + std::to_string (e.param_id) + " " + juce::String (e.value).toStdString());
        }

        void noteExpression (Kind kind, int key, int channel, float value) override
        {
            // The enumerator's number is the index, so the names must stay in the order of Kind
            // and a new kind needs its name here.
            const char* names[] { "tuning", "pressure", "brightness", "volume" };
            add (std::string ("expr ") + names[(int) kind] + " " + std::to_string (key) + " " + std::to_string (channel) + " "
                 + juce::String (value).toStdString());
        }
    };

    // A new translator for each call keeps notes left down in one case from being ended or
    // addressed in the next. The capacity counts MIDI messages: with 2, a third message starts a
    // new stretch.
    std::string translate (const std::function<void (InputEvents&)>& fill, uint32_t frames = 256, int capacity = 2048)
    {
        vemra::clap::EventTranslator translator;
        translator.prepare (capacity);
        InputEvents events;
        fill (events);
        Recorder recorder;
        translator.process (events.list(), frames, recorder);
        return recorder.log;
    }
}

// Every event at its sample: notes and MIDI as MIDI messages at offsets within the stretch of
// samples they fall in, a parameter value or note expression between two stretches.
TEST (ClapEvents, TranslatesEachEventAtItsSample)
{
    // In the expected text the first byte holds message type and channel, so 82 40 00 is a
    // note-off on channel 2 for key 64. Velocity is scaled to 127 and rounded: 0.5 gives 63.5,
    // then 64, which is hex 40. Velocity 0 becomes 1, because MIDI reads a note-on with velocity 0
    // as a note-off. Note-offs carry 00 although note() fills in 1.0.
    struct Case
    {
        const char* name;
        std::function<void (InputEvents&)> events;
        std::string expected;
    };
    // A parameter value or a supported expression ends the stretch at its sample: a value at 64
    // gives 0+64, then 64+192. At sample 0 there is nothing to render yet, so the log starts with
    // the expression itself. An expression whose note id is not down still cuts, hence 2+1 and
    // 3+253, while pan, vibrato and expression leave the block whole.
    const Case cases[] {
        { "note on and off at their offsets",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 10, 1, 0, 60, 1.0)).add (note (CLAP_EVENT_NOTE_OFF, 100, 1, -1, -1)); },
          "render 0+256 [10: 90 3c 7f] [100: 80 3c 00]" },
        { "a parameter value cuts the block at its sample",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 10, -1, 0, 60, 0.5)).add (paramValue (64, 5, 0.25)).add (note (CLAP_EVENT_NOTE_ON, 100, -1, 0, 62)); },
          "render 0+64 [10: 90 3c 40] | param 5 0.25 | render 64+192 [36: 90 3e 7f]" },
        { "a note-off by id ends that note, not another of the same key",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 0, 7, 0, 60)).add (note (CLAP_EVENT_NOTE_ON, 0, 8, 1, 60)).add (note (CLAP_EVENT_NOTE_OFF, 50, 8, -1, -1)); },
          "render 0+256 [0: 90 3c 7f] [0: 91 3c 7f] [50: 81 3c 00]" },
        { "a choke with wildcards ends every note down, MIDI ones too",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 0, -1, 0, 60)).add (note (CLAP_EVENT_NOTE_ON, 0, 3, 2, 64)).add (midi (0, 0x95, 70, 100)).add (note (CLAP_EVENT_NOTE_CHOKE, 20, -1, -1, -1)); },
          "render 0+256 [0: 90 3c 7f] [0: 92 40 7f] [0: 95 46 64] [20: 80 3c 00] [20: 82 40 00] [20: 85 46 00]" },
        { "a note-off by key and channel ends a note never seen starting",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_OFF, 3, -1, 4, 50)); },
          "render 0+256 [3: 84 32 00]" },
        { "an expression by note id reaches that note's key and channel",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 0, 4, 3, 61)).add (expression (32, CLAP_NOTE_EXPRESSION_TUNING, 4, -1, -1, 2.0)); },
          "render 0+32 [0: 93 3d 7f] | expr tuning 61 3 2 | render 32+224" },
        { "an expression for a note that ended, or an unknown id, reaches nothing",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 0, 4, 3, 61)).add (note (CLAP_EVENT_NOTE_OFF, 1, 4, 3, 61))
                                    .add (expression (2, CLAP_NOTE_EXPRESSION_PRESSURE, 4, -1, -1, 1.0)).add (expression (3, CLAP_NOTE_EXPRESSION_PRESSURE, 9, -1, -1, 1.0)); },
          "render 0+2 [0: 93 3d 7f] [1: 83 3d 00] | render 2+1 | render 3+253" },
        { "an expression without an id keeps its wildcards",
          [] (InputEvents& e) { e.add (expression (0, CLAP_NOTE_EXPRESSION_PRESSURE, -1, 2, -1, 0.5)).add (expression (0, CLAP_NOTE_EXPRESSION_VOLUME, -1, -1, 40, 2.0))
                                    .add (expression (0, CLAP_NOTE_EXPRESSION_BRIGHTNESS, -1, 0, 40, 0.75)); },
          "expr pressure -1 2 0.5 | expr volume 40 -1 2 | expr brightness 40 0 0.75 | render 0+256" },
        { "pan, vibrato and expression have no input",
          [] (InputEvents& e) { for (auto kind : { CLAP_NOTE_EXPRESSION_PAN, CLAP_NOTE_EXPRESSION_VIBRATO, CLAP_NOTE_EXPRESSION_EXPRESSION }) e.add (expression (0, kind, -1, -1, -1, 1.0)); },
          "render 0+256" },
        { "channel MIDI passes at its length, system messages do not",
          [] (InputEvents& e) { e.add (midi (5, 0xb0, 74, 64)).add (midi (6, 0xd1, 90, 0)).add (midi (7, 0xf8, 0, 0)).add (midi (8, 0x40, 1, 2)); },
          "render 0+256 [5: b0 4a 40] [6: d1 5a]" },
        { "velocity 0 still starts a note",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 0, -1, 0, 60, 0.0)); },
          "render 0+256 [0: 90 3c 01]" },
        { "an event past the block plays after its last sample, one out of order at once",
          [] (InputEvents& e) { e.add (paramValue (100, 1, 1.0)).add (note (CLAP_EVENT_NOTE_ON, 50, -1, 0, 60)).add (note (CLAP_EVENT_NOTE_ON, 300, -1, 0, 61)); },
          "render 0+100 | param 1 1 | render 100+156 [0: 90 3c 7f] [156: 90 3d 7f]" },
        { "an event shorter than its type's struct is not read",
          [] (InputEvents& e) { auto n = note (CLAP_EVENT_NOTE_ON, 0, -1, 0, 60); n.header.size = sizeof (clap_event_header_t); e.add (n); },
          "render 0+256" },
        { "notes out of range are dropped",
          [] (InputEvents& e) { e.add (note (CLAP_EVENT_NOTE_ON, 0, -1, 16, 60)).add (note (CLAP_EVENT_NOTE_ON, 0, -1, 0, 128)); },
          "render 0+256" },
    };
    // In the case with events out of time, the cut at 100 has already been rendered when the note
    // for 50 arrives, so that note gets offset 0 of the new stretch. The note for 300 is held to
    // the block's end: 256 - 100 = 156, one past the last sample of a stretch of 156.
    for (const auto& c : cases)
        EXPECT_EQ (translate (c.events), c.expected) << c.name;
}

// A stretch holds what its buffer was sized for: the next message starts a stretch of its own
// at its sample instead of growing the buffer.
TEST (ClapEvents, AFullMidiBufferCutsTheStretchWhereItIsFull)
{
    // Room for two messages: the notes at 5 and 6 fill it, so the one at 7 ends the stretch there.
    // The rest is 256 - 7 = 249 samples, and the third note lands at 7 - 7 = 0.
    const auto log = translate ([] (InputEvents& e)
    {
        for (uint32_t t : { 5u, 6u, 7u })
            e.add (note (CLAP_EVENT_NOTE_ON, t, -1, 0, 60 + (int) t));
    }, 256, 2);
    EXPECT_EQ (log, "render 0+7 [5: 90 41 7f] [6: 90 42 7f] | render 7+249 [0: 90 43 7f]");
}

TEST (ClapEvents, AllocatesNothingOncePrepared)
{
    // Recorder builds strings, which would be counted as allocations, so this target adds up
    // numbers instead.
    struct Silent : vemra::clap::EventTarget
    {
        int messages = 0;
        void render (uint32_t, uint32_t, juce::MidiBuffer& midi) override { messages += midi.getNumEvents(); }
        void parameterValue (const clap_event_param_value_t&) override {}
        void noteExpression (Kind, int, int, float) override {}
    } target;

    vemra::clap::EventTranslator translator;
    translator.prepare (64);
    InputEvents events;
    // Channels stay below 16 and keys below 128, so no note is dropped for its range. The
    // expressions name the note begun just before them, and the chokes at each third sample end
    // all notes that are down, which adds note-offs to the messages.
    for (uint32_t i = 0; i < 500; ++i)
    {
        events.add (note (CLAP_EVENT_NOTE_ON, i, (int) i, (int) i % 16, (int) i % 128));
        if (i % 7 == 0)
            events.add (paramValue (i, 1, 0.5)).add (expression (i, CLAP_NOTE_EXPRESSION_TUNING, (int) i, -1, -1, 1.0));
        if (i % 3 == 0)
            events.add (note (CLAP_EVENT_NOTE_CHOKE, i, -1, -1, -1));
    }
    // The list is complete before counting starts, since filling it allocates in the test itself.
    const auto* list = events.list();
    testSupport::ScopedAllocationCount allocations;
    translator.process (list, 512, target);
    EXPECT_EQ (allocations.count(), 0);
    // Proves that the events were really translated: 500 note-ons give at least 500 messages, even
    // though the buffer was prepared for 64 and has to be handed over many times.
    EXPECT_GE (target.messages, 500);
}

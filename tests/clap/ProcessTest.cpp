// Audio as a host's audio thread asks for it: blocks of any size from 1 to 4096 frames with
// every kind of event CLAP carries (notes by key, channel and note id, chokes and wildcards,
// expressions, raw MIDI, SysEx and MIDI 2, parameter values and modulation, gestures, transport,
// events of a space the plug-in does not know), all at random offsets. Every sample is written,
// finite and within the limiter's range, no event it sends back is malformed, and nothing is
// allocated while it processes.

#include "AllocationCounter.h"
#include "ClapFixture.h"

#include <random>

using namespace clapTest;

namespace
{
    // Every random choice of a run comes from this one generator, block sizes and event times
    // included, so a seed replays the same run, and one more draw anywhere changes all that
    // follows. The tests fill the struct by position, as { generator, infos }, so these two
    // members must stay first and in this order.
    struct EventMaker
    {
        std::mt19937 random;
        std::vector<clap_param_info_t> infos;
        // Counts up with each note-on that carries an id. Note-offs and expressions draw from 0 up
        // to and including this value, so some name a note long gone and some an id not given out
        // yet.
        std::int32_t nextNoteId = 0;
        // SysEx events point into this vector and do not own the bytes: the maker must outlive the
        // block that carries them, and the vector must not change meanwhile.
        std::vector<std::uint8_t> sysex { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

        // Both ends are included, so pick (0, 9) == 0 is true one time in ten. lo must not exceed
        // hi, which is why infos must not be empty when a parameter is drawn.
        int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }
        double uniform (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (random); }

        // One draw out of fourteen sets the mix: three parts note-on, two each of note-off and raw
        // MIDI, one each of the others. The caller chooses the time and must add the events in
        // rising order.
        AnyEvent make (std::uint32_t time)
        {
            AnyEvent e {};
            // -1 is CLAP's wildcard. Key and channel are drawn apart, so about one event in a
            // hundred has both and addresses every key on every channel.
            const int key = pick (0, 9) == 0 ? -1 : pick (0, 127);
            const int channel = pick (0, 9) == 0 ? -1 : pick (0, 15);
            switch (pick (0, 13))
            {
                case 0: case 1: case 2:
                    // A note-on must name a real key and channel, so the wildcard becomes 0 here.
                    // One in three has no note id, and the counter then stays where it is.
                    e = noteEvent (CLAP_EVENT_NOTE_ON, time, std::max (key, 0), std::max (channel, 0), pick (0, 2) == 0 ? -1 : nextNoteId++, uniform (0.0, 1.0));
                    break;
                case 3: case 4:
                    e = noteEvent (CLAP_EVENT_NOTE_OFF, time, key, channel, pick (0, 1) == 0 ? -1 : pick (0, nextNoteId), uniform (0.0, 1.0));
                    break;
                case 5:
                    e = noteEvent (CLAP_EVENT_NOTE_CHOKE, time, key, channel, -1, 0.0);
                    break;
                case 6:
                {
                    const int id = pick (0, 6);
                    // Indexed by the expression id, so the rows must keep CLAP's order: volume up
                    // to 4 first, tuning in semitones third.
                    const double ranges[][2] { { 0.0, 4.0 }, { 0.0, 1.0 }, { -120.0, 120.0 }, { 0.0, 1.0 }, { 0.0, 1.0 }, { 0.0, 1.0 }, { 0.0, 1.0 } };
                    // One value in ten ignores the expression's range and may reach a million
                    // either way, which the audio must survive and stay finite.
                    e.expression = { { sizeof (clap_event_note_expression_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_EXPRESSION, 0 },
                                     id, pick (0, 1) == 0 ? -1 : pick (0, nextNoteId), 0, (std::int16_t) channel, (std::int16_t) key,
                                     pick (0, 9) == 0 ? uniform (-1e6, 1e6) : uniform (ranges[id][0], ranges[id][1]) };
                    break;
                }
                case 7: case 8:
                {
                    // Channel messages of every kind; data bytes sometimes with the top bit set.
                    const auto status = (std::uint8_t) (0x80 + 16 * pick (0, 6) + pick (0, 15));
                    const auto data = [this] { return (std::uint8_t) (pick (0, 19) == 0 ? pick (128, 255) : pick (0, 127)); };
                    // A usual status is a message kind plus a channel: kind 1 and channel 3 give
                    // 0x80 + 16 + 3 = 0x93. One in twenty is a system status instead, which has no
                    // channel in its low bits.
                    e = midiEvent (time, pick (0, 19) == 0 ? (std::uint8_t) pick (0xf0, 0xff) : status, data(), data());
                    break;
                }
                case 9:
                {
                    const auto& info = infos[(std::size_t) pick (0, (int) infos.size() - 1)];
                    const double span = info.max_value - info.min_value;
                    // Values overshoot by a tenth of the span at both ends: a range of 0 to 10
                    // gives -1 to 11. One event in twenty carries a fixed id in place of the one
                    // drawn from infos.
                    e = paramEvent (pick (0, 19) == 0 ? 0x7fff1234u : info.id, info.min_value + uniform (-0.1, 1.1) * span, time);
                    // A host may leave the cookie null, and the plug-in then has to find the
                    // parameter by its id alone.
                    if (pick (0, 1) == 0)
                        e.value.cookie = nullptr;
                    break;
                }
                case 10:
                {
                    const auto& info = infos[(std::size_t) pick (0, (int) infos.size() - 1)];
                    // Modulation is an offset to the value and not a value itself, so it runs from
                    // minus to plus the whole span. The four -1 leave note, port, channel and key
                    // open.
                    e.mod = { { sizeof (clap_event_param_mod_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 },
                              info.id, nullptr, -1, -1, -1, -1, uniform (-1.0, 1.0) * (info.max_value - info.min_value) };
                    break;
                }
                case 11:
                {
                    const auto& info = infos[(std::size_t) pick (0, (int) infos.size() - 1)];
                    // Begin and end are drawn independently, so an end may come without a begin
                    // and a begin may come twice.
                    e.gesture = { { sizeof (clap_event_param_gesture_t), time, CLAP_CORE_EVENT_SPACE_ID,
                                    (std::uint16_t) (pick (0, 1) == 0 ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), 0 }, info.id };
                    break;
                }
                case 12:
                    if (pick (0, 1) == 0)
                        e.sysex = { { sizeof (clap_event_midi_sysex_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI_SYSEX, 0 },
                                    0, sysex.data(), (std::uint32_t) sysex.size() };
                    else
                        e.midi2 = { { sizeof (clap_event_midi2_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI2, 0 },
                                    0, { (std::uint32_t) random(), (std::uint32_t) random(), 0, 0 } };
                    break;
                default:
                    if (pick (0, 1) == 0)
                    {
                        e.transport = {};
                        e.transport.header = { sizeof (clap_event_transport_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
                        e.transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
                        e.transport.tempo = uniform (20.0, 300.0);
                    }
                    else
                    {
                        // An event of another space: a plug-in that reads it as a core event misreads it.
                        e = noteEvent (CLAP_EVENT_NOTE_ON, time, 200, 99, -7, 1e9);
                        // Only the space id is changed; type and size still say core note-on. The
                        // plug-in must therefore look at the space before the type, or it would
                        // play key 200 at velocity 1e9.
                        e.header.space_id = 0x4242;
                    }
                    break;
            }
            return e;
        }
    };

    // Half the draws take any size, and a sixth each go to the two extremes and to blocks of up to
    // 16 frames, which an even draw would seldom give.
    std::uint32_t blockSize (EventMaker& m)
    {
        switch (m.pick (0, 5))
        {
            case 0:  return 1;
            case 1:  return 4096;
            case 2:  return (std::uint32_t) m.pick (1, 16);
            default: return (std::uint32_t) m.pick (1, 4096);
        }
    }

    // Times count from the start of the block, so the order is checked afresh on each call. Equal
    // times are allowed: 3, 3, 7 passes and 3, 7, 5 fails.
    void checkOutput (const OutputEvents& out, std::uint32_t frames, const std::vector<clap_param_info_t>& infos)
    {
        EXPECT_EQ (out.oversized, 0);
        std::uint32_t last = 0;
        for (const auto& e : out.events)
        {
            EXPECT_EQ (e.header.space_id, CLAP_CORE_EVENT_SPACE_ID);
            EXPECT_LT (e.header.time, frames);
            EXPECT_GE (e.header.time, last) << "output events out of order";
            last = e.header.time;
            if (e.header.type == CLAP_EVENT_PARAM_VALUE)
            {
                EXPECT_TRUE (std::any_of (infos.begin(), infos.end(), [&] (const clap_param_info_t& i) { return i.id == e.value.param_id; }))
                    << "a value for parameter id " << e.value.param_id;
            }
        }
    }
}

// The instance lives through all 120 blocks of a seed, so notes, modulation and open gestures
// carry over from block to block. A failing block number together with its seed is enough to
// repeat the case.
TEST (ClapProcess, RandomEventsInBlocksOfOneTo4096FramesGiveFiniteAudio)
{
    for (unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        Instance instance;
        EventMaker maker { std::mt19937 (seed), instance.paramInfos() };
        startAudio (instance, seed == 2 ? 44100.0 : 48000.0);

        for (int block = 0; block < 120; ++block)
        {
            const auto frames = blockSize (maker);
            InputEvents in;
            std::vector<std::uint32_t> times ((std::size_t) maker.pick (0, 24));
            for (auto& t : times)
                t = (std::uint32_t) maker.pick (0, (int) frames - 1);
            // CLAP wants the input list sorted by time. Sorting the times before the events are
            // made also lets note ids rise with time.
            std::sort (times.begin(), times.end());
            for (auto t : times)
                in.add (maker.make (t));

            clap_event_transport_t transport {};
            transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
            transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
            transport.tempo = 120.0;

            // Blocks 0, 7, 14 and so on build the list with 0 in place of 65536. As 7 is odd,
            // these blocks fall in turn on ones with and without a transport: block 0 has one,
            // block 7 has none.
            OutputEvents out (block % 7 == 0 ? 0 : 1 << 16);
            ASSERT_NE (instance.process (in, frames, &out, block % 2 == 0 ? &transport : nullptr), CLAP_PROCESS_ERROR) << "block " << block;
            ASSERT_EQ (badSamples (instance, frames), 0) << "block " << block << " of " << frames << " frames";
            checkOutput (out, frames, maker.infos);
            // Resets after blocks 39, 79 and 119; the first two are followed by more audio.
            if (block % 40 == 39)
                instance.reset();
        }
    }
}

// A note sounds from its own sample offset (within the latency the plug-in reports), in each
// dialect the note port takes, and not a sample earlier.
TEST (ClapProcess, ANoteSoundsFromItsSampleOffsetInEveryDialect)
{
    const std::pair<const char*, AnyEvent> notes[] {
        { "CLAP note", noteEvent (CLAP_EVENT_NOTE_ON, 300, 60, 0, 1, 1.0) },
        { "MIDI note", midiEvent (300, 0x90, 60, 127) },
        { "MIDI note on channel 2", midiEvent (300, 0x91, 60, 127) },
    };
    for (const auto& [what, note] : notes)
    {
        SCOPED_TRACE (what);
        Instance instance;
        startAudio (instance);
        // A block without events comes first, to show that the instance is silent by itself. The
        // first sound in the next block can then only come from the note.
        EXPECT_NE (instance.process (InputEvents(), 512), CLAP_PROCESS_ERROR);
        EXPECT_EQ (energy (instance, 512), 0.0) << "sound before any note";
        EXPECT_NE (instance.process (InputEvents { note }, 1024), CLAP_PROCESS_ERROR);
        // 1024 stands for "nothing heard". If the block stays silent the value remains, and the
        // upper bound below fails.
        std::uint32_t first = 1024;
        for (std::uint32_t i = 0; i < 1024 && first == 1024; ++i)
            if (instance.left[i] != 0.0f || instance.right[i] != 0.0f)
                first = i;
        // The output filter's response begins at once and peaks at the reported latency.
        EXPECT_GE (first, 300u);
        // The 8 samples are written here and not read from the plug-in, so a longer latency needs
        // a new bound.
        EXPECT_LE (first, 300u + 8u);
    }
}

TEST (ClapProcess, NothingIsAllocatedWhileProcessing)
{
    Instance instance;
    // Whether this program's counting operator new sees the plug-in's allocations at all: a
    // state save allocates.
    {
        testSupport::ScopedAllocationCount count;
        instance.save();
        // Without this check a count of zero would prove nothing, and the test would pass whatever
        // the plug-in did.
        if (count.count() == 0)
            GTEST_SKIP() << "the plug-in's allocations do not reach this program's operator new";
    }
    EventMaker maker { std::mt19937 (9), instance.paramInfos() };
    startAudio (instance);
    // Whatever is set up once in the first blocks happens here, outside the count.
    renderPhrase (instance, 4);
    for (int block = 0; block < 60; ++block)
    {
        const auto frames = blockSize (maker);
        InputEvents in;
        // The times rise by themselves and stay below the block's length: 16 frames give 0, 2, 4
        // up to 14, and a single frame gives 0 eight times.
        for (int i = 0; i < 8; ++i)
            in.add (maker.make ((std::uint32_t) i * frames / 8));
        OutputEvents out;
        // Room made beforehand, so that the host's own list does not grow during the counted call
        // and get blamed on the plug-in.
        out.events.reserve (4096);
        int allocations = 0;
        // The lambda holds locals by reference and its result is read right after, so this relies
        // on run returning only when the work is done.
        instance.audio.run ([&]
        {
            // Counted on the audio thread only, around the process call alone.
            testSupport::ScopedAllocationCount count;
            clap_process_t p {};
            clap_audio_buffer_t buffer {};
            float* channels[] { instance.left.data(), instance.right.data() };
            buffer.data32 = channels;
            buffer.channel_count = 2;
            // -1 tells the plug-in that the host has no steady sample clock.
            p.steady_time = -1;
            p.frames_count = frames;
            p.audio_outputs = &buffer;
            p.audio_outputs_count = 1;
            p.in_events = in.list();
            p.out_events = out.list();
            instance.plugin->process (instance.plugin, &p);
            allocations = count.count();
        });
        EXPECT_EQ (allocations, 0) << "block " << block << " of " << frames << " frames";
    }
}

/*
 * Drives the plug-in through its C interface as a host does: create, init, ask for extensions,
 * activate, process. Its sound is compared with the processor played directly and its state with
 * the processor's own bytes; stream helpers, editor sizes and program selection are held against
 * fixed results. Instance keeps one plug-in from init to destroy, while a test that needs a host
 * of its own makes and destroys the plug-in by hand. Activation is left to the tests and has to
 * come before play().
 */
#include "ClapEventList.h"
#include "ClapParams.h"
#include "ClapPlugin.h"
#include "ClapStreams.h"
#include "AllocationCounter.h"
#include "Presets.h"
#include "ProgramsExtension.h"

#include "ProcessorFixture.h"
#include "VemraProcessor.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/state.h>
#include <clap/plugin-features.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace clapTest;

namespace
{
    // A host with no extensions: what every host gives.
    const clap_host_t plainHost {
        CLAP_VERSION_INIT, nullptr, "test host", "Vemra Instruments", "", "1",
        [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
        [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {},
    };

    // Owns one plug-in for its lifetime. The plug-in is created by the member initialiser, so it
    // exists when the constructor calls init. The host struct must outlive it, which plainHost
    // does as a namespace constant.
    struct Instance
    {
        const clap_plugin_t* plugin = vemra::clap::createPlugin (&plainHost);
        // EXPECT and not ASSERT, because googletest's fatal assertions return from the function
        // they are in and cannot be used in a constructor.
        Instance() { EXPECT_TRUE (plugin->init (plugin)); }
        ~Instance() { plugin->destroy (plugin); }

        template <typename Extension>
        const Extension& extension (const char* id) const
        {
            // get_extension returns a plain void pointer, so nothing checks that Extension is the
            // struct belonging to id; the caller has to pass a matching pair.
            const auto* e = static_cast<const Extension*> (plugin->get_extension (plugin, id));
            EXPECT_NE (e, nullptr) << id;
            return *e;
        }

        std::vector<char> save() const
        {
            std::vector<char> bytes;
            clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
            {
                auto& b = *static_cast<std::vector<char>*> (s->ctx);
                // The return value tells the writer how far to advance. A state of 2500 bytes
                // would take three calls: 1000, 1000 and 500.
                const auto taken = std::min<uint64_t> (size, 1000);   // a host that takes a little at a time
                b.insert (b.end(), static_cast<const char*> (data), static_cast<const char*> (data) + taken);
                return (int64_t) taken;
            } };
            EXPECT_TRUE (extension<clap_plugin_state_t> (CLAP_EXT_STATE).save (plugin, &stream));
            return bytes;
        }

        bool load (const std::vector<char>& bytes) const
        {
            struct Reader { const std::vector<char>& bytes; std::size_t at = 0; } reader { bytes };
            clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
            {
                auto& r = *static_cast<Reader*> (s->ctx);
                // At most 333 bytes a call, so 1000 bytes arrive as 333, 333, 333 and 1. After
                // that the remainder is 0, and returning 0 is how a CLAP stream reports its end.
                const auto given = std::min<uint64_t> ({ size, 333, r.bytes.size() - r.at });
                std::memcpy (data, r.bytes.data() + r.at, given);
                r.at += given;
                return (int64_t) given;
            } };
            return extension<clap_plugin_state_t> (CLAP_EXT_STATE).load (plugin, &stream);
        }

        // Blocks of `frames`; `eventsOf (block)` gives each block's events.
        std::vector<float> play (int blocks, uint32_t frames, const std::function<void (int, InputEvents&)>& eventsOf) const
        {
            // Only the left channel is returned, blocks times frames samples long. The right one
            // is still needed, because the output port is stereo.
            std::vector<float> left, out (frames), right (frames);
            for (int block = 0; block < blocks; ++block)
            {
                // New lists for each block: event times count from the start of the block, so
                // block 1 with time 200 is sample frames + 200 of the result.
                InputEvents events;
                eventsOf (block, events);
                OutputEvents output;
                float* channels[] { out.data(), right.data() };
                // 32-bit channels, no 64-bit ones, two channels, then no latency and no channel
                // marked constant.
                clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };
                clap_process_t process {};
                // -1 says that this host has no steady sample counter to offer.
                process.steady_time = -1;
                process.frames_count = frames;
                process.audio_outputs = &buffer;
                process.audio_outputs_count = 1;
                process.in_events = events.list();
                process.out_events = output.list();
                EXPECT_EQ (plugin->process (plugin, &process), CLAP_PROCESS_CONTINUE);
                // The next block overwrites out, so its samples are kept before going on.
                left.insert (left.end(), out.begin(), out.end());
            }
            return left;
        }
    };

    // The processor played directly, as the VST3 and LV2 play it: MIDI at offsets in its block.
    std::vector<float> playDirectly (int blocks, int frames, const std::function<void (int, juce::MidiBuffer&)>& midiOf)
    {
        VemraProcessor processor;
        // Sets the rate and block size that the processor reports about itself; prepareToPlay
        // alone does not store them in JUCE's base class.
        processor.setRateAndBufferSizeDetails (48000.0, frames);
        processor.prepareToPlay (48000.0, frames);
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (2, frames);
        for (int block = 0; block < blocks; ++block)
        {
            juce::MidiBuffer midi;
            midiOf (block, midi);
            processor.processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + frames);
        }
        return left;
    }
}

TEST (ClapPlugin, DescribesItselfAndItsPorts)
{
    const auto& d = vemra::clap::descriptor();
    EXPECT_STREQ (d.id, "com.vemra-instruments.vemra-duru");
    EXPECT_STREQ (d.name, "Vemra Duru");
    EXPECT_STREQ (d.vendor, "Vemra Instruments");
    EXPECT_STREQ (d.version, JucePlugin_VersionString);
    std::vector<std::string> features;
    for (auto** f = d.features; *f != nullptr; ++f)
        features.emplace_back (*f);
    // Compares the order as well as the contents. The loop above relies on the null pointer that
    // ends CLAP's feature array.
    EXPECT_EQ (features, (std::vector<std::string> { CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER, CLAP_PLUGIN_FEATURE_STEREO }));

    Instance instance;
    const auto* p = instance.plugin;
    const auto& latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    // Asked before activation and again after it: the latency has to be known early and must not
    // change when the plug-in is activated.
    EXPECT_EQ (latency.get (p), 8u);

    const auto& audio = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    // The flag chooses the direction, true for inputs: an instrument with no audio input and one
    // stereo output, and for notes the other way round, one input and no output.
    EXPECT_EQ (audio.count (p, true), 0u);
    ASSERT_EQ (audio.count (p, false), 1u);
    clap_audio_port_info_t port {};
    ASSERT_TRUE (audio.get (p, 0, false, &port));
    EXPECT_EQ (port.channel_count, 2u);
    EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
    EXPECT_NE (port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);

    const auto& notes = instance.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    EXPECT_EQ (notes.count (p, false), 0u);
    ASSERT_EQ (notes.count (p, true), 1u);
    clap_note_port_info_t notePort {};
    ASSERT_TRUE (notes.get (p, 0, true, &notePort));
    // The whole mask is compared, so adding or losing a dialect fails here.
    EXPECT_EQ (notePort.supported_dialects, (uint32_t) (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE));
    EXPECT_EQ (notePort.preferred_dialect, (uint32_t) CLAP_NOTE_DIALECT_CLAP);

    ASSERT_TRUE (p->activate (p, 48000.0, 1, 512));
    EXPECT_EQ (latency.get (p), 8u);
    p->deactivate (p);
}

// Notes through CLAP sound as the same MIDI at the same offsets does through processBlock,
// sample for sample, in blocks cut anywhere.
TEST (ClapPlugin, PlaysNotesAtTheirSamplesAsProcessBlockDoes)
{
    Instance instance;
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 512));
    ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
    const auto clap = instance.play (6, 512, [] (int block, InputEvents& e)
    {
        // Velocity 100.0 / 127.0 has to come out as MIDI velocity 100 again for the two runs to
        // match.
        if (block == 0)
            e.add (note (CLAP_EVENT_NOTE_ON, 37, 11, 0, 60, 100.0 / 127.0)).add (note (CLAP_EVENT_NOTE_ON, 300, 12, 1, 67, 1.0));
        // The note-off gives an id and wildcards, so the plug-in must remember that id 11 was
        // channel 0, key 60. The raw message is a pitch wheel on the second channel with low byte
        // 0 and high byte 80.
        if (block == 2)
            e.add (note (CLAP_EVENT_NOTE_OFF, 5, 11, -1, -1)).add (midi (9, 0xe1, 0, 80));
        // Note 11 ended in block 2, so this choke on the block's last sample finds one note down
        // and matches a single note-off in the direct run.
        if (block == 4)
            e.add (note (CLAP_EVENT_NOTE_CHOKE, 511, -1, -1, -1));
    });
    const auto direct = playDirectly (6, 512, [] (int block, juce::MidiBuffer& m)
    {
        if (block == 0)
        {
            // JUCE numbers MIDI channels from 1, CLAP from 0, so channels 0 and 1 above are 1 and
            // 2 here.
            m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 37);
            m.addEvent (juce::MidiMessage::noteOn (2, 67, (juce::uint8) 127), 300);
        }
        if (block == 2)
        {
            m.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 5);
            // The wheel's 14-bit value is high byte times 128 plus low byte: 80 << 7 = 10240.
            m.addEvent (juce::MidiMessage::pitchWheel (2, 80 << 7), 9);
        }
        if (block == 4)
            m.addEvent (juce::MidiMessage::noteOff (2, 67, (juce::uint8) 0), 511);
    });
    // Exact equality of floats is meant: both runs put the same messages at the same offsets in
    // blocks of the same length, so even a shift by one sample would show.
    EXPECT_EQ (clap, direct);
    // Two silent runs would be equal as well, so this makes sure that something sounded.
    EXPECT_GT (*std::max_element (clap.begin(), clap.end()), 0.01f);
}

// A host's value in the middle of a block takes effect at its sample: what comes before it is
// what the old value plays.
TEST (ClapPlugin, AParameterValueActsFromItsSample)
{
    const auto cutoff = vemra::clap::parameterId ("cutoff");
    std::vector<float> runs[2];
    // Both runs play the same note on a new instance and differ in one event, so a difference in
    // the sound can come only from the cutoff change.
    for (int withChange = 0; withChange < 2; ++withChange)
    {
        Instance instance;
        instance.plugin->activate (instance.plugin, 48000.0, 1, 512);
        runs[withChange] = instance.play (2, 512, [&] (int block, InputEvents& e)
        {
            if (block == 0)
                e.add (note (CLAP_EVENT_NOTE_ON, 0, -1, 0, 48));
            if (block == 1 && withChange == 1)
                e.add (paramValue (200, cutoff, 20000.0));
        });
    }
    // The second block starts at 512 and the change is at 200 in it, so sample 712 is the first
    // that may differ. The note from block 0 is still held there, which gives the filter something
    // to act on.
    const auto changeAt = runs[0].begin() + 512 + 200;
    EXPECT_TRUE (std::equal (runs[0].begin(), changeAt, runs[1].begin()));
    // One differing sample is enough; how the sound changes is not tested.
    EXPECT_FALSE (std::equal (changeAt, runs[0].end(), runs[1].begin() + 512 + 200));
}

// The state is the processor's own bytes both ways, through streams that move a little at a
// time; a state from a fresh instance loads into a used one and gives it back its sound.
TEST (ClapPlugin, StateIsTheProcessorsOwnBytes)
{
    VemraProcessor reference;
    reference.parameterTree.getParameter ("cutoff")->setValueNotifyingHost (0.25f);
    reference.parameterTree.getParameter ("voiceMode")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock referenceState;
    reference.getStateInformation (referenceState);
    // Copied into a vector of char, so that it compares directly with what save() returns.
    const std::vector<char> edited (static_cast<const char*> (referenceState.getData()),
                                    static_cast<const char*> (referenceState.getData()) + referenceState.getSize());

    Instance fresh, used;
    const auto freshState = fresh.save();
    ASSERT_TRUE (used.load (edited));
    // Comparing bytes, not values, shows that the CLAP side adds no header or wrapping of its own
    // to the processor's state.
    EXPECT_EQ (used.save(), edited);

    const auto& params = used.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double cutoff = 0.0;
    ASSERT_TRUE (params.get_value (used.plugin, vemra::clap::parameterId ("cutoff"), &cutoff));
    // The parameter was set as a 0 to 1 position, while get_value answers in the parameter's own
    // units, so the position is converted before comparing.
    EXPECT_NEAR (cutoff, reference.parameterTree.getParameter ("cutoff")->convertFrom0to1 (0.25f), 0.01);

    // The used instance now holds the edited values, and loading the fresh state has to undo all
    // of them, not just add to them.
    ASSERT_TRUE (used.load (freshState));
    EXPECT_EQ (used.save(), freshState);

    // A stream that fails part-way loads nothing.
    clap_istream_t failing { nullptr, [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (used.extension<clap_plugin_state_t> (CLAP_EXT_STATE).load (used.plugin, &failing));
    // A false return alone would not show that the old state survived, so it is saved and compared
    // again.
    EXPECT_EQ (used.save(), freshState);
}

// CLAP's streams may move fewer bytes than asked; each call repeats until all has moved, and
// an error or a stream that takes nothing fails.
TEST (ClapPlugin, StreamsMoveEveryByteOrFail)
{
    // A positive answer is the most bytes taken in a call; zero or less is returned as it is, to
    // play a failing stream. With 3, the 29 bytes need ten calls: nine of 3 and one of 2.
    struct Sink { std::string bytes; int64_t answer = 3; } sink;
    clap_ostream_t out { &sink, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
    {
        auto& k = *static_cast<Sink*> (s->ctx);
        if (k.answer <= 0)
            return k.answer;
        const auto n = std::min<uint64_t> (size, (uint64_t) k.answer);
        k.bytes.append (static_cast<const char*> (data), n);
        return (int64_t) n;
    } };
    const std::string text = "a state of twenty-nine bytes.";
    EXPECT_TRUE (vemra::clap::writeWhole (&out, text.data(), text.size()));
    EXPECT_EQ (sink.bytes, text);
    // Zero has to count as a failure here: a writer that kept trying a stream that takes nothing
    // would never finish.
    for (const int64_t failure : { 0, -1 })
    {
        sink.answer = failure;
        EXPECT_FALSE (vemra::clap::writeWhole (&out, text.data(), text.size())) << failure;
    }

    // 40000 bytes at no more than 7000 a call need at least six reads. The call after the last
    // byte then answers 0 for a normal end, or -1 when failAtEnd is set.
    struct Source { std::string bytes; std::size_t at = 0; bool failAtEnd = false; } source { std::string (40000, 'x') };
    clap_istream_t in { &source, [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
    {
        auto& k = *static_cast<Source*> (s->ctx);
        if (k.at == k.bytes.size())
            return k.failAtEnd ? -1 : 0;
        const auto n = std::min<uint64_t> ({ size, 7000, k.bytes.size() - k.at });
        std::memcpy (data, k.bytes.data() + k.at, n);
        k.at += n;
        return (int64_t) n;
    } };
    juce::MemoryBlock data;
    EXPECT_TRUE (vemra::clap::readWhole (&in, data));
    EXPECT_EQ (data.toString().toStdString(), source.bytes);

    // The position is set back before each new read, or the stream would be at its end already.
    // With failAtEnd the error comes after all the bytes have arrived, and the read must still
    // fail: only 0 counts as the end.
    source.at = 0;
    source.failAtEnd = true;
    EXPECT_FALSE (vemra::clap::readWhole (&in, data));
    source.at = 0;
    source.failAtEnd = false;
    EXPECT_FALSE (vemra::clap::readWhole (&in, data, 1000));   // more than the limit
}

// The editor's sizes as a host sees them: its own size times the host's scale, and any size
// the host proposes brought to the editor's aspect within its 850 to 1500 wide limits.
TEST (ClapPlugin, EditorSizesKeepItsAspectAndLimits)
{
    Instance instance;
    const auto* p = instance.plugin;
    const auto& gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    EXPECT_TRUE (gui.is_api_supported (p, CLAP_WINDOW_API_X11, false));
    // The last argument asks for a floating window. Only an embedded X11 window is accepted, so
    // X11 fails with true and Wayland fails with false.
    EXPECT_FALSE (gui.is_api_supported (p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui.is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
    // A refused create must leave nothing open that would stop the next one, which has to succeed.
    EXPECT_FALSE (gui.create (p, CLAP_WINDOW_API_WAYLAND, false));
    ASSERT_TRUE (gui.create (p, CLAP_WINDOW_API_X11, false));

    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui.get_size (p, &w, &h));
    EXPECT_EQ (std::make_pair (w, h), std::make_pair (1000u, 700u));
    EXPECT_TRUE (gui.can_resize (p));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui.get_resize_hints (p, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    // Multiplied crosswise, so the ratio may be given in any terms: 10 to 7 passes, and so does
    // 1000 to 700.
    EXPECT_EQ (hints.aspect_ratio_width * 700u, hints.aspect_ratio_height * 1000u);

    struct Case { uint32_t w, h, expectedW, expectedH; };
    // The height is 0.7 of the width. For 2000 by 900 the height allows 900 / 0.7 = 1285.7,
    // rounded to 1286; for 1100 by 2000 the width gives 770. The limits follow the same ratio: 850
    // gives 595 and 1500 gives 1050.
    const Case cases[] {
        { 1200, 840, 1200, 840 },     // on the aspect already
        { 2000, 900, 1286, 900 },     // too wide for its height: the height decides
        { 1100, 2000, 1100, 770 },    // too tall: the width decides
        { 100, 100, 850, 595 },       // below the smallest
        { 5000, 5000, 1500, 1050 },   // beyond the largest
    };
    for (const auto& c : cases)
    {
        // adjust_size writes its answer over the proposal, so it works on copies and c still holds
        // the original for the failure message.
        uint32_t aw = c.w, ah = c.h;
        ASSERT_TRUE (gui.adjust_size (p, &aw, &ah));
        EXPECT_EQ (std::make_pair (aw, ah), std::make_pair (c.expectedW, c.expectedH)) << c.w << " by " << c.h;
    }

    ASSERT_TRUE (gui.set_size (p, 1200, 840));
    ASSERT_TRUE (gui.get_size (p, &w, &h));
    EXPECT_EQ (std::make_pair (w, h), std::make_pair (1200u, 840u));

    // The scale changes what the host sees, not the editor's own size: 1200 by 840 stays and is
    // reported doubled.
    ASSERT_TRUE (gui.set_scale (p, 2.0));
    ASSERT_TRUE (gui.get_size (p, &w, &h));
    EXPECT_EQ (std::make_pair (w, h), std::make_pair (2400u, 1680u));
    // At scale 2 this is 500 by 500 in the editor's own units, below the smallest size, so the
    // limits have to be applied before scaling back up.
    uint32_t aw = 1000, ah = 1000;
    ASSERT_TRUE (gui.adjust_size (p, &aw, &ah));
    EXPECT_EQ (std::make_pair (aw, ah), std::make_pair (1700u, 1190u));   // 850 by 595, scaled

    gui.destroy (p);
    // With the editor destroyed there is no size to report, and the call must say so by returning
    // false.
    EXPECT_FALSE (gui.get_size (p, &w, &h));
}

// Our programs extension chooses a factory program as a VST3 host's program change does: the
// values follow, and the host is told to read them all again.
TEST (ClapPlugin, ProgramsExtensionSelectsFactoryPrograms)
{
    // The host's callbacks are plain function pointers, so their lambdas cannot capture; what they
    // touch has to be static.
    static int rescans = 0;
    static const clap_host_params_t hostParams {
        [] (const clap_host_t*, clap_param_rescan_flags flags) { rescans += (flags & CLAP_PARAM_RESCAN_VALUES) != 0; },
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t*) {},
    };
    // Unlike plainHost, this host offers the params extension, through which the plug-in can ask
    // for a rescan. Other ids still get null.
    static const clap_host_t host {
        CLAP_VERSION_INIT, nullptr, "test host", "Vemra Instruments", "", "1",
        [] (const clap_host_t*, const char* id) -> const void* { return std::strcmp (id, CLAP_EXT_PARAMS) == 0 ? &hostParams : nullptr; },
        [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {},
    };
    const auto* p = vemra::clap::createPlugin (&host);
    ASSERT_TRUE (p->init (p));
    const auto* programs = static_cast<const vemra_clap_plugin_programs_t*> (p->get_extension (p, VEMRA_CLAP_EXT_PROGRAMS));
    const auto* params = static_cast<const clap_plugin_params_t*> (p->get_extension (p, CLAP_EXT_PARAMS));
    ASSERT_NE (programs, nullptr);

    ASSERT_EQ (programs->count (p), (uint32_t) vemra::numPresets);
    char name[64];
    ASSERT_TRUE (programs->get_name (p, 3, name, sizeof (name)));
    EXPECT_STREQ (name, vemra::presets()[3].name);
    // Indices start at 0, so the count itself is the first one out of range.
    EXPECT_FALSE (programs->get_name (p, programs->count (p), name, sizeof (name)));

    ASSERT_TRUE (programs->select (p, 3));
    EXPECT_EQ (programs->current (p), 3u);
    // At least one, since several rescan requests for a single program change would do no harm.
    EXPECT_GE (rescans, 1);
    double cutoff = 0.0;
    params->get_value (p, vemra::clap::parameterId ("cutoff"), &cutoff);
    EXPECT_NEAR (cutoff, vemra::presets()[3].values[vemra::param::cutoff], testSupport::roundTripTolerance (vemra::specs[vemra::param::cutoff]));

    EXPECT_FALSE (programs->select (p, programs->count (p)));
    // A refused selection must leave the earlier program current.
    EXPECT_EQ (programs->current (p), 3u);
    p->destroy (p);
}

// A block with notes, MIDI, host values and note expressions allocates nothing, nor do the
// host's value events' ways to JUCE's listeners (they wait for the main thread).
TEST (ClapPlugin, ProcessAllocatesNothing)
{
    Instance instance;
    const auto* p = instance.plugin;
    ASSERT_TRUE (p->activate (p, 48000.0, 1, 512));
    p->start_processing (p);
    InputEvents events;
    // Makes 64 rounds, 8 samples apart, with four events each and a choke in every eighth, 264
    // events in all. The expression uses the id of the note just added, so it reaches a note that
    // is down.
    for (uint32_t t = 0; t < 512; t += 8)
    {
        events.add (note (CLAP_EVENT_NOTE_ON, t, (int) t, (int) (t / 8) % 16, 40 + (int) (t / 8) % 40, 0.7));
        events.add (expression (t, CLAP_NOTE_EXPRESSION_TUNING, (int) t, -1, -1, 0.5));
        events.add (paramValue (t, vemra::clap::parameterId ("cutoff"), 200.0 + t));
        events.add (midi (t, 0xb0, 1, (unsigned char) (t % 128)));
        if (t % 64 == 0)
            events.add (note (CLAP_EVENT_NOTE_CHOKE, t, -1, -1, -1));
    }
    std::vector<float> left (512), right (512);
    float* channels[] { left.data(), right.data() };
    clap_audio_buffer_t buffer { channels, nullptr, 2, 0, 0 };
    // Events pushed here could grow the vectors during the counted call, so the result also
    // depends on host values not being sent back.
    OutputEvents output;
    clap_process_t process {};
    process.steady_time = -1;
    process.frames_count = 512;
    process.audio_outputs = &buffer;
    process.audio_outputs_count = 1;
    process.in_events = events.list();
    process.out_events = output.list();
    p->process (p, &process);   // the first block may set up what the engine keeps

    // Counting covers a second run over the same list, which is valid again because its times
    // count from the start of the block.
    testSupport::ScopedAllocationCount allocations;
    EXPECT_EQ (p->process (p, &process), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (allocations.count(), 0);
}

/*
 * Feeds arbitrary bytes to the CLAP plug-in's state extension and holds the outcome against a
 * plain processor given the same bytes. One fixture keeps the plug-in, that reference processor
 * and the starting state from one input to the next, so an input first puts both back to the
 * start. The plug-in's saved state is then compared with the reference's, loaded back and saved
 * again. A state that differs from the start is also played for a few blocks.
 */
#include "ClapMode.h"

#include "ClapPlugin.h"
#include "FuzzCheck.h"
#include "StateChecks.h"
#include "VemraProcessor.h"

#include "ProgramsExtension.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace stateChecks;

namespace
{
    // A host that answers every request and offers only thread-check: this one thread is the
    // main thread and, when the plug-in processes, the audio thread (CLAP allows a host that).
    const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*) { return true; },
    };

    const clap_host_t host {
        CLAP_VERSION_INIT, nullptr, "vemra-fuzz-state", "Vemra Instruments", "https://vemra-instruments.com", "1",
        [] (const clap_host_t*, const char* id) -> const void*
        {
            // The null test comes first because strcmp may not be given a null pointer. Any other
            // extension gets null, so the plug-in has to work without it.
            return id != nullptr && std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0 ? &threadCheck : nullptr;
        },
        [] (const clap_host_t*) {},
        [] (const clap_host_t*) {},
        [] (const clap_host_t*) {},
    };

    struct Reader
    {
        const std::uint8_t* data;
        // position never passes size, and step is at least 1: a read that returned 0 early would
        // tell the plug-in that the stream had ended.
        std::size_t size, position = 0, step;
    };

    // Gives back the plug-in's own verdict unchecked, because refusing fuzzed bytes is a valid
    // outcome; callers that need success check it themselves.
    bool load (const clap_plugin_t* plugin, const clap_plugin_state_t& state, const std::uint8_t* data, std::size_t size, std::size_t step)
    {
        Reader reader { data, size, 0, step == 0 ? SIZE_MAX : step };
        const clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* buffer, std::uint64_t wanted) -> std::int64_t
        {
            auto& r = *static_cast<Reader*> (s->ctx);
            // The smallest of what is asked for, the step and what is left. With 10 bytes, a step
            // of 4 and requests for 64, the reads give 4, 4, 2 and then 0, which is CLAP's end of
            // stream.
            const auto n = (std::size_t) std::min<std::uint64_t> ({ wanted, r.step, r.size - r.position });
            // An empty state may come with a null pointer, which memcpy may not take even for zero
            // bytes.
            if (n > 0)
                std::memcpy (buffer, r.data + r.position, n);
            r.position += n;
            return (std::int64_t) n;
        } };
        return state.load (plugin, &stream);
    }

    juce::MemoryBlock save (const clap_plugin_t* plugin, const clap_plugin_state_t& state)
    {
        juce::MemoryOutputStream out;
        const clap_ostream_t stream { &out, [] (const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t
        {
            static_cast<juce::MemoryOutputStream*> (s->ctx)->write (buffer, (std::size_t) size);
            return (std::int64_t) size;
        } };
        fuzzCheck (state.save (plugin, &stream), "the CLAP plug-in did not save its state", "save", 0.0f);
        return out.getMemoryBlock();
    }

    struct ClapFixture
    {
        const clap_plugin_t* plugin = vemra::clap::createPlugin (&host);
        const clap_plugin_state_t* state = nullptr;
        const clap_plugin_params_t* params = nullptr;
        VemraProcessor reference;
        juce::MemoryBlock start;

        ClapFixture()
        {
            fuzzCheck (plugin != nullptr && plugin->init (plugin), "the CLAP plug-in did not start", "init", 0.0f);
            state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
            params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
            const auto* programs = static_cast<const vemra_clap_plugin_programs_t*> (plugin->get_extension (plugin, VEMRA_CLAP_EXT_PROGRAMS));
            fuzzCheck (state != nullptr && params != nullptr && programs != nullptr, "the CLAP plug-in lacks an extension", "get_extension", 0.0f);
            // Both sides reach the same program by their own route, and the bytes kept as the
            // start are the processor's. The comparison below therefore also shows that CLAP adds
            // nothing around the state.
            programs->select (plugin, startingProgram);
            reference.setCurrentProgram (startingProgram);
            start = saved (reference);
            checkSameState (start, save (plugin, *state), "the CLAP plug-in's state is not the processor's");
        }

        void reset()
        {
            fuzzCheck (load (plugin, *state, static_cast<const std::uint8_t*> (start.getData()), start.getSize(), 0),
                       "the CLAP plug-in refused its own state", "load", 0.0f);
            // Saving again shows that nothing of the previous input is left in the state before
            // the next one is judged.
            checkSameState (start, save (plugin, *state), "the CLAP plug-in does not restore its own state exactly");
            reference.setStateInformation (start.getData(), (int) start.getSize());
        }

        // Every parameter the host sees finite and within the range it was told.
        void checkValues()
        {
            for (std::uint32_t i = 0; i < params->count (plugin); ++i)
            {
                clap_param_info_t info {};
                double value = 0.0;
                // get_info has to succeed first, since it fills in the id that get_value is asked
                // for.
                fuzzCheck (params->get_info (plugin, i, &info) && params->get_value (plugin, info.id, &value),
                           "a CLAP parameter cannot be read", "get_value", (float) i);
                fuzzCheck (std::isfinite (value) && value >= info.min_value && value <= info.max_value,
                           "a CLAP parameter is not finite or outside its range", info.name, (float) value);
            }
        }

        // A few blocks with notes across the keyboard, through the plug-in's own process call.
        void checkRendersFinite()
        {
            // CLAP wants activation before processing starts. The 64 is the largest block promised
            // here, and it matches the buffers and the frame count below.
            fuzzCheck (plugin->activate (plugin, 48000.0, 1, 64) && plugin->start_processing (plugin), "the CLAP plug-in did not activate", "activate", 0.0f);
            std::vector<float> left (64), right (64);
            float* channels[] { left.data(), right.data() };
            clap_audio_buffer_t output { channels, nullptr, 2, 0, 0 };
            std::vector<clap_event_note_t> notes;
            for (const int key : { 36, 48, 60, 67, 72, 84, 96, 108, 120 })
                notes.push_back ({ { sizeof (clap_event_note_t), (std::uint32_t) key % 64, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0 }, -1, 0, 0, (std::int16_t) key, 1.0 });
            // CLAP wants events in time order, and key % 64 breaks it: key 60 falls on frame 60
            // but key 67 on frame 3, so 67 is played first.
            std::sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.header.time < b.header.time; });
            for (int block = 0; block < 3; ++block)
            {
                // The notes go into the first block alone and no note-off follows in the other
                // two. A null context there makes the size callback report no events.
                const auto* list = block == 0 ? &notes : nullptr;
                const clap_input_events_t in { const_cast<std::vector<clap_event_note_t>*> (list),
                    [] (const clap_input_events_t* l) { return l->ctx != nullptr ? (std::uint32_t) static_cast<std::vector<clap_event_note_t>*> (l->ctx)->size() : 0u; },
                    [] (const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* { return &(*static_cast<std::vector<clap_event_note_t>*> (l->ctx))[i].header; } };
                const clap_output_events_t out { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };
                clap_process_t process { -1, 64, nullptr, nullptr, &output, 0, 1, &in, &out };
                fuzzCheck (plugin->process (plugin, &process) != CLAP_PROCESS_ERROR, "the CLAP plug-in failed a block", "process", (float) block);
                for (const auto* channel : { &left, &right })
                    for (float sample : *channel)
                        fuzzCheck (std::isfinite (sample) && std::abs (sample) <= 1.0f, "a CLAP sample is not finite or outside [-1, 1]", "output", sample);
            }
            // Undone in the reverse order, because the plug-in serves the next input as well and
            // may not be activated while active.
            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
        }
    };
}

namespace clapMode
{
    // Whatever the bytes, the plug-in ends in exactly the state the processor reaches from them
    // (CLAP's state is the processor's own, with no framing of its own): a refused state leaves
    // no trace, the values the host reads are in range, and what it saves then loads back
    // exactly and renders finite samples.
    void restoreThroughClap (const std::uint8_t* data, std::size_t size)
    {
        // Built on the first call, by which time LLVMFuzzerInitialize has started JUCE, and never
        // deleted.
        static auto* fixture = new ClapFixture();
        fixture->reset();

        const std::size_t step = size > 0 ? data[0] : 0;
        const auto* rest = data + std::min<std::size_t> (size, 1);
        // With no bytes at all the min keeps this at 0 instead of wrapping round; with 5 bytes,
        // one is the step and 4 are the state.
        const auto restSize = size - std::min<std::size_t> (size, 1);

        const bool loaded = load (fixture->plugin, *fixture->state, rest, restSize, step);
        const auto after = save (fixture->plugin, *fixture->state);
        // After a refusal the reference stays at the start, so the comparison below then demands
        // that the plug-in is still there too.
        if (loaded)
            fixture->reference.setStateInformation (rest, (int) restSize);
        checkParameters (fixture->reference);
        checkSameState (saved (fixture->reference), after, "the CLAP plug-in's state is not what the processor makes of the same bytes");
        fixture->checkValues();

        fuzzCheck (load (fixture->plugin, *fixture->state, static_cast<const std::uint8_t*> (after.getData()), after.getSize(), step),
                   "the CLAP plug-in refused the state it saved", "load", 0.0f);
        checkSameState (after, save (fixture->plugin, *fixture->state), "the CLAP plug-in's state does not restore exactly through it");

        if (! sameBytes (after, fixture->start))
            fixture->checkRendersFinite();
    }
}

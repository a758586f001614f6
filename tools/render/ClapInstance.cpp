/*
 * Loads the first instrument found in a CLAP module and drives it as a JUCE plug-in instance.
 * loadClapInstrument opens the module, picks a descriptor and calls start, which creates and
 * initialises the plug-in; prepareToPlay then activates it and processBlock feeds it. Parameter
 * values wait in the JUCE-side parameters until a process or flush call carries them over, and
 * come back through the output event list or a fresh read. Callback, latency and flush requests
 * from the plug-in only set atomic flags, which serviceMainThread acts on later.
 */
#include "ClapInstance.h"
#include "ClapEvents.h"
#include "ClapLog.h"
#include "ClapModule.h"
#include "ClapParameter.h"
#include "MessageText.h"

#include "ProgramsExtension.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace render
{
namespace
{
    // The feature list ends with a null pointer; a null list counts as having no features.
    bool hasFeature (const clap_plugin_descriptor_t& descriptor, const char* feature)
    {
        for (auto** f = descriptor.features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp (*f, feature) == 0)
                return true;
        return false;
    }

    juce::String text (const char* s) { return s != nullptr ? juce::String::fromUTF8 (s) : juce::String(); }

    // Which role the calling thread plays. The render tool processes on its main thread; while
    // it is inside process (or starting and stopping processing) it is the audio thread and not
    // the main thread, as the plug-in expects of a host.
    thread_local int audioCalls = 0;

    // Gives the calling thread the audio role for as long as the object lives. It counts instead
    // of setting a flag, so a nested scope ending early does not take the role from the outer one.
    struct AudioRole
    {
        AudioRole() { ++audioCalls; }
        ~AudioRole() { --audioCalls; }
        AudioRole (const AudioRole&) = delete;
        AudioRole& operator= (const AudioRole&) = delete;
    };

    // Owns the plug-in from creation to destroy, and shares ownership of the module the plug-in's
    // code comes from. Apart from start and the destructor, the methods assume that start has
    // succeeded and that `plugin` is not null. The thread that constructs the instance is the one
    // later reported to the plug-in as the main thread.
    class ClapInstance final : public juce::AudioPluginInstance, private juce::Timer
    {
    public:
        ClapInstance (std::shared_ptr<clap::Module> m, const juce::File& f)
            : AudioPluginInstance (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
              module (std::move (m)), file (f), output (&ClapInstance::received, this)
        {
            // The table is complete before start hands its address to the factory, because the
            // plug-in may call back into the host as early as its creation or init. Every callback
            // finds its instance again through host_data.
            host.clap_version = CLAP_VERSION;
            host.host_data = this;
            host.name = "vemra-render";
            host.vendor = "Vemra Instruments";
            host.url = "";
            host.version = "1";
            host.get_extension = &hostExtension;
            // Restart and process requests have no effect: the caller's prepareToPlay and
            // processBlock alone decide when the plug-in is activated and run.
            host.request_restart = [] (const clap_host_t*) {};
            host.request_process = [] (const clap_host_t*) {};
            host.request_callback = [] (const clap_host_t* h) { of (h).callbackRequested = true; };
        }

        ~ClapInstance() override
        {
            // The timer calls into the plug-in, so it stops first. CLAP also wants a plug-in
            // stopped and deactivated before it is destroyed.
            stopTimer();
            if (plugin == nullptr)
                return;
            deactivate();
            plugin->destroy (plugin);
        }

        // Creates and initialises the plug-in of this id; an error, or an empty string.
        juce::String start (const clap_plugin_factory_t& factory, const char* id)
        {
            const auto path = file.getFullPathName();
            plugin = factory.create_plugin != nullptr ? factory.create_plugin (&factory, &host, id) : nullptr;
            if (plugin == nullptr)
                return "cannot create the instrument of " + path + " (the factory gave no plug-in " + text (id) + ")";
            if (! plugin->init (plugin))
            {
                // Cleared after destroy, so that the destructor does not destroy the plug-in a
                // second time.
                plugin->destroy (plugin);
                plugin = nullptr;
                return "cannot create the instrument of " + path + ": the plug-in refused to initialise";
            }

            // CLAP allows extension queries only from init onward. A pointer stays null where the
            // plug-in lacks the extension, so each use has to test it first.
            params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
            state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
            latency = extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
            timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
            programs = extension<vemra_clap_plugin_programs_t> (VEMRA_CLAP_EXT_PROGRAMS);

            // From here on an error leaves `plugin` set; the caller drops the instance and its
            // destructor destroys the plug-in. The `false` asks for output ports, and only the
            // first one is used.
            if (const auto* ports = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
                ports == nullptr || ports->count (plugin, false) == 0)
                return path + " has no audio output";
            else
            {
                clap_audio_port_info_t port {};
                if (! ports->get (plugin, 0, false, &port) || port.channel_count == 0 || port.channel_count > 2)
                    return path + " has an output this host cannot take (only mono or stereo)";
                pluginChannels = port.channel_count;
            }

            addParameters();
            return {};
        }

        //==============================================================================
        const juce::String getName() const override { return text (plugin->desc->name); }

        void fillInPluginDescription (juce::PluginDescription& d) const override
        {
            const auto& descriptor = *plugin->desc;
            d.name = text (descriptor.name);
            d.descriptiveName = text (descriptor.description);
            d.pluginFormatName = clapFormatName;
            d.manufacturerName = text (descriptor.vendor);
            d.version = text (descriptor.version);
            d.fileOrIdentifier = file.getFullPathName();
            d.lastFileModTime = file.getLastModificationTime();
            // CLAP names plug-ins by a string while JUCE wants a number, so both number fields get
            // the hash of the id.
            d.uniqueId = d.deprecatedUid = text (descriptor.id).hashCode();
            d.isInstrument = hasFeature (descriptor, CLAP_PLUGIN_FEATURE_INSTRUMENT);
            juce::StringArray features;
            for (auto** f = descriptor.features; f != nullptr && *f != nullptr; ++f)
                features.add (text (*f));
            d.category = features.joinIntoString (" ");
            d.numInputChannels = 0;
            d.numOutputChannels = 2;
        }

        bool isBusesLayoutSupported (const BusesLayout& layout) const override
        {
            // The plug-in plays its own channels; a mono output is their average, as the
            // instrument itself makes it where a host asks it for one channel.
            return layout.inputBuses.isEmpty() && layout.outputBuses.size() == 1
                   && (layout.outputBuses[0] == juce::AudioChannelSet::mono() || layout.outputBuses[0] == juce::AudioChannelSet::stereo());
        }

        void prepareToPlay (double sampleRate, int maximumBlockSize) override
        {
            // A plug-in has to be inactive to be activated, so a repeated prepare first ends the
            // previous run. Servicing the requests right after lets a flush the plug-in asked for
            // happen while it is still inactive.
            deactivate();
            serviceMainThread();
            maxFrames = juce::jmax (1, maximumBlockSize);
            scratch.setSize ((int) pluginChannels, maxFrames);
            // Room for four events per frame, one value per parameter and some spare: 512 frames
            // and 100 parameters give 2048 + 100 + 64 = 2212 events before the list has to
            // allocate during processing.
            inputs.reserve ((std::size_t) maxFrames * 4 + parameters.size() + 64);

            // If activation fails, `processing` stays false: processBlock then gives silence and
            // isPlaying returns false.
            active = plugin->activate (plugin, sampleRate, 1, (std::uint32_t) maxFrames);
            if (! active)
                return;
            // Asked after activation, when the latency is settled for this sample rate, and before
            // the audio role begins, since CLAP makes this a main-thread call while
            // start_processing belongs to the audio thread.
            setLatencySamples (latency != nullptr ? (int) latency->get (plugin) : 0);
            AudioRole role;
            processing = plugin->start_processing (plugin);
            steadyTime = 0;
        }

        void releaseResources() override { deactivate(); }

        using AudioPluginInstance::processBlock;

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            AudioRole role;
            const int total = buffer.getNumSamples();
            const int channels = buffer.getNumChannels();
            if (! processing)
            {
                buffer.clear();
                midi.clear();
                return;
            }

            // The plug-in was activated for at most maxFrames, so a longer buffer is cut up: with
            // maxFrames 512, 1200 samples become pieces of 512, 512 and 176. Each piece gets its
            // own MIDI, with times counted from the start of that piece.
            for (int start = 0; start < total; start += maxFrames)
            {
                const int frames = juce::jmin (maxFrames, total - start);
                inputs.clear();
                // Waiting values go in with the first piece only and ahead of its MIDI, so that a
                // note on the very first sample already sounds with them.
                if (start == 0)
                    queuePendingValues();
                inputs.addMidi (midi, start, frames);

                // The plug-in writes straight into the caller's buffer only when it has two
                // channels and the buffer at least two. With a mono plug-in or a mono buffer it
                // writes to scratch, from index 0 for each piece, and copyFromScratch fits the
                // channels afterwards.
                const bool direct = channels >= 2 && pluginChannels == 2;
                float* outs[2] {};
                for (std::uint32_t c = 0; c < pluginChannels; ++c)
                    outs[c] = direct ? buffer.getWritePointer ((int) c, start) : scratch.getWritePointer ((int) c);
                clap_audio_buffer_t audio { outs, nullptr, pluginChannels, 0, 0 };

                clap_process_t process {};
                process.steady_time = steadyTime;
                process.frames_count = (std::uint32_t) frames;
                process.audio_outputs = &audio;
                process.audio_outputs_count = 1;
                process.in_events = inputs.list();
                process.out_events = output.list();
                // Parameter changes the plug-in makes while processing arrive in received() before
                // this call returns.
                const auto status = plugin->process (plugin, &process);
                steadyTime += frames;

                // After an error CLAP requires the output to be discarded, so this piece becomes
                // silence; the following pieces are still processed.
                if (status == CLAP_PROCESS_ERROR)
                    for (int c = 0; c < channels; ++c)
                        buffer.clear (c, start, frames);
                else if (! direct)
                    copyFromScratch (buffer, start, frames);
            }
            // Neither the direct path nor copyFromScratch writes beyond the second channel, so
            // whatever the caller left in the others is cleared here.
            for (int c = 2; c < channels; ++c)
                buffer.clear (c, 0, total);
            midi.clear();
        }

        bool isProcessing() const { return processing; }

        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }

        //==============================================================================
        int getNumPrograms() override { return programs != nullptr ? (int) programs->count (plugin) : 1; }
        int getCurrentProgram() override { return programs != nullptr ? (int) programs->current (plugin) : 0; }

        void setCurrentProgram (int index) override
        {
            if (programs == nullptr || index < 0)
                return;
            // The first service settles what the plug-in asked for earlier, the second what the
            // selection itself set off. Only then are the values read, so that the parameters show
            // the new program.
            serviceMainThread();
            programs->select (plugin, (std::uint32_t) index);
            serviceMainThread();
            readValues();
        }

        const juce::String getProgramName (int index) override
        {
            char name[CLAP_NAME_SIZE] {};
            if (programs == nullptr || index < 0 || ! programs->get_name (plugin, (std::uint32_t) index, name, sizeof (name)))
                return {};
            return juce::String::fromUTF8 (name);
        }

        void changeProgramName (int, const juce::String&) override {}

        // The plug-in's own bytes, nothing around them.
        void getStateInformation (juce::MemoryBlock& data) override
        {
            // Values set while the plug-in is inactive have not reached it yet; flushing them
            // first puts them into the saved bytes.
            serviceMainThread();
            flushWhileInactive();
            data.reset();
            if (state == nullptr)
                return;
            clap_ostream_t stream { &data, [] (const clap_ostream_t* s, const void* bytes, std::uint64_t size) -> std::int64_t
            {
                static_cast<juce::MemoryBlock*> (s->ctx)->append (bytes, (std::size_t) size);
                return (std::int64_t) size;
            } };
            // A failed save may already have written some bytes; they are dropped so that the
            // caller gets an empty block and not half a state.
            if (! state->save (plugin, &stream))
                data.reset();
        }

        void setStateInformation (const void* data, int size) override
        {
            if (state == nullptr || size < 0)
                return;
            serviceMainThread();
            // Values set before the state are replaced by it, never sent after it.
            for (auto* parameter : parameters)
                parameter->dropPending();

            struct Reader
            {
                const char* bytes;
                std::size_t size, position;
            } reader { static_cast<const char*> (data), (std::size_t) size, 0 };
            clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* buffer, std::uint64_t wanted) -> std::int64_t
            {
                auto& r = *static_cast<Reader*> (s->ctx);
                // The plug-in may read in pieces of any size. With 10 bytes left and 64 wanted it
                // gets 10, and the next read returns 0, which CLAP defines as the end of the
                // stream.
                const auto count = (std::size_t) std::min<std::uint64_t> (wanted, r.size - r.position);
                if (count > 0)
                    std::memcpy (buffer, r.bytes + r.position, count);
                r.position += count;
                return (std::int64_t) count;
            } };
            // The values are read back whatever load returns, so the parameters show what the
            // plug-in now holds.
            state->load (plugin, &stream);
            readValues();
        }

    private:
        static ClapInstance& of (const clap_host_t* h) { return *static_cast<ClapInstance*> (h->host_data); }

        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return plugin->get_extension != nullptr ? static_cast<const Extension*> (plugin->get_extension (plugin, id)) : nullptr;
        }

        void addParameters()
        {
            if (params == nullptr)
                return;
            const auto count = params->count (plugin);
            for (std::uint32_t i = 0; i < count; ++i)
            {
                clap_param_info_t info {};
                // Hidden parameters and those without readable information are left out, so a
                // position in `parameters` can differ from the plug-in's own index. Match
                // parameters by id, through byId, never by position.
                if (! params->get_info (plugin, i, &info) || (info.flags & CLAP_PARAM_IS_HIDDEN) != 0)
                    continue;
                // The default stands in if the plug-in cannot tell the current value.
                double value = info.default_value;
                params->get_value (plugin, info.id, &value);
                auto parameter = std::make_unique<clap::Parameter> (*plugin, *params, info, value);
                // JUCE takes ownership in addHostedParameter, so the raw pointers for both lookups
                // are taken before the move.
                parameters.push_back (parameter.get());
                byId[info.id] = parameter.get();
                addHostedParameter (std::move (parameter));
            }
        }

        void readValues()
        {
            if (params == nullptr)
                return;
            // A parameter whose value cannot be read keeps the one it has.
            for (auto* parameter : parameters)
                if (double value = 0.0; params->get_value (plugin, parameter->id(), &value))
                    parameter->received (value);
        }

        void queuePendingValues()
        {
            for (auto* parameter : parameters)
                if (double value = 0.0; parameter->takePending (value))
                    inputs.addParameterValue (parameter->id(), parameter->cookie(), value);
        }

        // Values set while the plug-in is inactive reach it through flush, on this thread.
        void flushWhileInactive()
        {
            // While the plug-in is active, waiting values travel with the next processBlock
            // instead, because CLAP does not allow flush to run alongside process.
            if (active || params == nullptr || params->flush == nullptr)
                return;
            inputs.clear();
            queuePendingValues();
            // With nothing to send, the flush still runs if the plug-in asked for one, since it
            // may have changes of its own to report through the output list.
            if (inputs.size() == 0 && ! flushRequested.exchange (false))
                return;
            params->flush (plugin, inputs.list(), output.list());
        }

        // Handler of the output list, called while the plug-in is inside process or flush. The
        // size is checked before the cast, because a shorter event would not hold all the fields
        // read below. Ids missing from byId, such as those of hidden parameters, are ignored.
        static void received (void* context, const clap_event_header_t& event)
        {
            auto& self = *static_cast<ClapInstance*> (context);
            if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
                || event.size < sizeof (clap_event_param_value_t))
                return;
            const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
            if (const auto found = self.byId.find (change.param_id); found != self.byId.end())
                found->second->received (change.value);
        }

        void copyFromScratch (juce::AudioBuffer<float>& buffer, int start, int frames)
        {
            const int channels = buffer.getNumChannels();
            const float* left = scratch.getReadPointer (0);
            // For a mono plug-in this index is 0, so left and right are the same data and a stereo
            // buffer gets the same signal on both sides.
            const float* right = scratch.getReadPointer ((int) pluginChannels - 1);
            if (channels == 1)
            {
                float* mono = buffer.getWritePointer (0, start);
                // Two channels are averaged, not added, so that the sum cannot exceed the louder
                // side: 0.8 and 0.4 give 0.6.
                for (int i = 0; i < frames; ++i)
                    mono[i] = pluginChannels == 2 ? (left[i] + right[i]) * 0.5f : left[i];
                return;
            }
            for (int c = 0; c < juce::jmin (channels, 2); ++c)
                buffer.copyFrom (c, start, c == 0 ? left : right, frames);
        }

        // Undoes prepareToPlay in reverse order. Each step depends on its own flag, so a call on
        // an inactive plug-in does nothing, and a plug-in that was activated but refused to start
        // processing is still deactivated.
        void deactivate()
        {
            if (processing)
            {
                // The role ends with this block: stop_processing belongs to the audio thread, but
                // the deactivate call below must see the main thread again.
                AudioRole role;
                plugin->stop_processing (plugin);
                processing = false;
            }
            if (active)
            {
                plugin->deactivate (plugin);
                active = false;
            }
        }

        // What the plug-in asked of the main thread since the last call.
        void serviceMainThread()
        {
            // The callback comes first because the plug-in may raise the other requests from
            // inside it, and they are then answered in the same pass. Each exchange clears its
            // flag before the work starts, so a request made during the work is kept for the next
            // pass.
            if (callbackRequested.exchange (false) && plugin->on_main_thread != nullptr)
                plugin->on_main_thread (plugin);
            if (rescanRequested.exchange (false))
                readValues();
            // While the plug-in is inactive the flag is simply cleared, since prepareToPlay asks
            // for the latency after the next activation anyway.
            if (latencyChanged.exchange (false) && active && latency != nullptr)
                setLatencySamples ((int) latency->get (plugin));
            if (flushRequested)
                flushWhileInactive();
        }

        bool isMainThread() const { return std::this_thread::get_id() == mainThread && audioCalls == 0; }

        //==============================================================================
        // The timers the plug-in registers run on the host's message loop, where there is one.
        void timerCallback() override
        {
            // The unsigned subtraction stays right when the millisecond counter wraps: from
            // 0xfffffff0 to 0x00000010 it gives 32.
            const auto now = juce::Time::getMillisecondCounter();
            for (auto& timer : timers)
                if (now - timer.lastRun >= timer.periodMs && timerSupport != nullptr)
                {
                    timer.lastRun = now;
                    timerSupport->on_timer (plugin, timer.id);
                }
            // Once a timer runs, the plug-in's requests are also answered on each tick and need
            // not wait for the next prepare, program or state call.
            serviceMainThread();
        }

        // A timer the plug-in registered; lastRun is the millisecond counter at registration or at
        // the latest call.
        struct Timer
        {
            clap_id id;
            std::uint32_t periodMs, lastRun;
        };

        // Answers the plug-in's question for a host extension with a table, or null for a name not
        // offered. The tables are static and shared by all instances, so they hold no state: each
        // callback that needs an instance gets it from the host pointer. A new extension needs
        // both its table and an entry in `offered`.
        static const void* hostExtension (const clap_host_t*, const char* id)
        {
            static const clap_host_thread_check_t threadCheck {
                [] (const clap_host_t* h) { return of (h).isMainThread(); },
                [] (const clap_host_t*) { return audioCalls > 0; } };

            static const clap_host_params_t hostParams {
                [] (const clap_host_t* h, clap_param_rescan_flags flags)
                {
                    auto& self = of (h);
                    // Only a change of values matters here; names, ranges and flags are read once,
                    // in addParameters.
                    if ((flags & (CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_ALL)) == 0)
                        return;
                    // The plug-in may ask before create_plugin has returned, when `plugin` is
                    // still null, or while the audio role is held. The request is then kept for
                    // serviceMainThread.
                    if (self.isMainThread() && self.plugin != nullptr)
                        self.readValues();
                    else
                        self.rescanRequested = true;
                },
                [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
                [] (const clap_host_t* h) { of (h).flushRequested = true; } };

            static const clap_host_state_t hostState { [] (const clap_host_t*) {} };
            static const clap_host_latency_t hostLatency { [] (const clap_host_t* h) { of (h).latencyChanged = true; } };

            static const clap_host_timer_support_t hostTimers {
                [] (const clap_host_t* h, std::uint32_t periodMs, clap_id* timerId)
                {
                    auto& self = of (h);
                    // Registering changes `timers` without a lock, so it is refused outside the
                    // main thread and also during processing.
                    if (timerId == nullptr || ! self.isMainThread())
                        return false;
                    *timerId = self.nextTimerId++;
                    self.timers.push_back ({ *timerId, juce::jmax (1u, periodMs), juce::Time::getMillisecondCounter() });
                    // One 10 ms tick serves all the registered timers, which sets their grain: a
                    // 25 ms timer is due on the third tick, after about 30 ms.
                    if (! self.isTimerRunning())
                        self.startTimer (10);
                    return true;
                },
                [] (const clap_host_t* h, clap_id timerId)
                {
                    auto& registered = of (h).timers;
                    // Comparing the sizes tells the plug-in whether the id was registered at all.
                    const auto before = registered.size();
                    registered.erase (std::remove_if (registered.begin(), registered.end(), [timerId] (const Timer& t) { return t.id == timerId; }),
                                      registered.end());
                    return registered.size() != before;
                } };

            // Both dialects are offered because InputEvents sends both: notes as CLAP note events,
            // other short messages as raw MIDI.
            static const clap_host_note_ports_t hostNotePorts {
                [] (const clap_host_t*) -> std::uint32_t { return CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI; },
                [] (const clap_host_t*, std::uint32_t) {} };

            // No kind of port rescan is supported, as the output port is examined only once, in
            // start.
            static const clap_host_audio_ports_t hostAudioPorts {
                [] (const clap_host_t*, std::uint32_t) { return false; },
                [] (const clap_host_t*, std::uint32_t) {} };

            // What the plug-in reports as going wrong goes to standard error; its chatter does not.
            static const clap_host_log_t hostLog {
                [] (const clap_host_t*, clap_log_severity severity, const char* message)
                {
                    if (severity >= CLAP_LOG_ERROR && message != nullptr)
                        std::fprintf (stderr, "vemra-render: the CLAP plug-in reports: %s\n", printable (text (message)).toRawUTF8());
                } };

            const std::pair<const char*, const void*> offered[] {
                { CLAP_EXT_THREAD_CHECK, &threadCheck }, { CLAP_EXT_PARAMS, &hostParams },
                { CLAP_EXT_STATE, &hostState },          { CLAP_EXT_LATENCY, &hostLatency },
                { CLAP_EXT_TIMER_SUPPORT, &hostTimers }, { CLAP_EXT_NOTE_PORTS, &hostNotePorts },
                { CLAP_EXT_AUDIO_PORTS, &hostAudioPorts }, { CLAP_EXT_LOG, &hostLog },
            };
            for (const auto& [name, table] : offered)
                if (id != nullptr && std::strcmp (id, name) == 0)
                    return table;
            return nullptr;
        }

        std::shared_ptr<clap::Module> module;
        const juce::File file;
        clap_host_t host {};
        const clap_plugin_t* plugin = nullptr;
        const std::thread::id mainThread = std::this_thread::get_id();

        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
        const clap_plugin_latency_t* latency = nullptr;
        const clap_plugin_timer_support_t* timerSupport = nullptr;
        const vemra_clap_plugin_programs_t* programs = nullptr;

        // Not owned: the JUCE base class holds the parameters, and these pointers serve to walk
        // them and to find them by id.
        std::vector<clap::Parameter*> parameters;
        std::unordered_map<clap_id, clap::Parameter*> byId;

        // Channels of the first output port, 1 or 2 once start has succeeded. It sizes scratch and
        // the channel list given to process.
        std::uint32_t pluginChannels = 2;
        // The largest block the plug-in was activated for. It must stay at least 1, or the loop in
        // processBlock would not advance.
        int maxFrames = 1;
        // `processing` is true only while `active` is: it is set after a successful activation and
        // cleared before deactivation.
        bool active = false, processing = false;
        // Frames handed to the plug-in since the last successful activation; it counts on across
        // blocks and pieces.
        std::int64_t steadyTime = 0;
        juce::AudioBuffer<float> scratch;
        clap::InputEvents inputs;
        clap::OutputEvents output;

        // Atomic because the plug-in may raise some of these requests from threads of its own,
        // while serviceMainThread reads and clears them.
        std::atomic<bool> callbackRequested { false }, rescanRequested { false }, flushRequested { false }, latencyChanged { false };
        std::vector<Timer> timers;
        clap_id nextTimerId = 1;

        JUCE_DECLARE_NON_COPYABLE (ClapInstance)
    };
}

// On success the result holds the instance and its description; on failure the instance is null
// and the error says why. Nothing is activated yet: the caller still has to call prepareToPlay
// before the instrument sounds.
LoadedInstrument loadClapInstrument (const juce::File& file, double sampleRate, int blockSize)
{
    const auto path = file.getFullPathName();
    LoadedInstrument result;

    auto module = clap::Module::open (file, result.error);
    if (module == nullptr)
        return result;

    const auto* factory = module->factory();
    if (factory == nullptr)
        return { nullptr, {}, path + " has no CLAP plug-in factory" };
    const auto count = factory->get_plugin_count != nullptr ? factory->get_plugin_count (factory) : 0u;
    if (count == 0)
        return { nullptr, {}, path + " holds no CLAP plug-in" };

    const clap_plugin_descriptor_t* instrument = nullptr;
    // The search stops at the first descriptor with the instrument feature, so in a module with an
    // effect followed by two instruments, the first of the two is taken.
    for (std::uint32_t i = 0; i < count && instrument == nullptr; ++i)
        if (const auto* descriptor = factory->get_plugin_descriptor (factory, i);
            descriptor != nullptr && descriptor->id != nullptr && hasFeature (*descriptor, CLAP_PLUGIN_FEATURE_INSTRUMENT))
            instrument = descriptor;
    if (instrument == nullptr)
    {
        const auto* first = factory->get_plugin_descriptor (factory, 0);
        return { nullptr, {}, path + " is not an instrument (" + (first != nullptr ? text (first->name) : juce::String ("no descriptor")) + ")" };
    }

    // The instance takes over the module and keeps it open, which keeps `factory` and `instrument`
    // usable in the start call below, as both point into it.
    auto instance = std::make_unique<ClapInstance> (std::move (module), file);
    if (auto error = instance->start (*factory, instrument->id); error.isNotEmpty())
        return { nullptr, {}, error };

    // This only records the rate and block size in the JUCE base class; the plug-in learns them in
    // prepareToPlay.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    result.description = instance->getPluginDescription();
    result.instance = std::move (instance);
    return result;
}

bool isClap (const juce::AudioPluginInstance& instance)
{
    return dynamic_cast<const ClapInstance*> (&instance) != nullptr;
}

bool isPlaying (const juce::AudioPluginInstance& instance)
{
    const auto* clap = dynamic_cast<const ClapInstance*> (&instance);
    // Only a CLAP instance can tell that activation or the start of processing failed; an instance
    // of any other format counts as playing.
    return clap == nullptr || clap->isProcessing();
}

} // namespace render

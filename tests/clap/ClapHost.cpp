/*
 * Drives a CLAP plug-in from the host side and records where the plug-in breaks the rules for
 * calling back. An Instance creates the plug-in with its Host's clap_host_t, and the callbacks in
 * that table find the Host again through host_data, check thread role and life cycle, then bump
 * counters or set pending flags. Host::pump later acts on those flags and on the timers, on the
 * thread that calls it. Calls that belong to the audio thread go through AudioThread::run, which
 * blocks until they finish. The usual order is construct, activate, startProcessing, process, and
 * destroy undoes whatever is still running.
 */
#include "ClapHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits>

namespace clapHost
{
    namespace
    {
        // Kept per thread, so a new thread answers as neither main nor audio until setThreadRole
        // is called on it. The thread that makes the main-thread calls must therefore take
        // Role::main first, or the plug-in's legitimate calls are listed as problems.
        thread_local Role role = Role::other;

        // Read from the steady clock, so that a change of the system's time cannot make a timer
        // fire early or stall pump. The value has meaning only as a difference from another one.
        double nowMs()
        {
            using namespace std::chrono;
            return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
        }

        // Relies on Host::Host having stored its own address in host_data, so a Host has to stay
        // at one address for as long as the plug-in holds the table.
        Host& hostOf (const clap_host_t* host) { return *static_cast<Host*> (host->host_data); }

        // Hosts whose instance is gone stay here to the end of the program, so that a call the
        // plug-in makes after its destruction is seen instead of touching freed memory.
        std::mutex deadHostsLock;
        std::vector<std::shared_ptr<Host>> deadHosts;
    }

    void setThreadRole (Role r) { role = r; }
    Role threadRole() { return role; }

    // The static is filled by a lambda that runs on the first call, and the language makes other
    // threads wait for it. The entry's init has to succeed before get_factory may be asked. A
    // failure aborts the program, since no test can run without the plug-in.
    Library& Library::get()
    {
        static Library library = []
        {
            Library l;
            // RTLD_NOW resolves the functions at load, so a missing symbol fails here with a
            // message instead of in the middle of a test. RTLD_LOCAL keeps the plug-in's symbols
            // from serving libraries loaded later.
            l.handle = dlopen (VEMRA_CLAP_BINARY, RTLD_NOW | RTLD_LOCAL);
            if (l.handle == nullptr)
            {
                std::fprintf (stderr, "cannot load %s: %s\n", VEMRA_CLAP_BINARY, dlerror());
                std::abort();
            }
            l.entry = static_cast<const clap_plugin_entry_t*> (dlsym (l.handle, "clap_entry"));
            if (l.entry == nullptr || ! l.entry->init (VEMRA_CLAP_BINARY))
            {
                std::fprintf (stderr, "%s: no clap_entry, or its init failed\n", VEMRA_CLAP_BINARY);
                std::abort();
            }
            l.factory = static_cast<const clap_plugin_factory_t*> (l.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
            return l;
        }();
        return library;
    }

    // Must come after the last instance is destroyed: get() goes on returning the same entry and
    // factory afterwards and does not initialise them again.
    void Library::close()
    {
        // The entry is deinitialised but the library stays mapped: a sanitizer's report of a leak
        // then names the plug-in's functions.
        get().entry->deinit();
    }

    // The CLAP struct takes the note id, port, channel, key and velocity in that order, so channel
    // and key swap places against the parameters here. The port is fixed at 0, and a note id of -1
    // means none was given.
    AnyEvent noteEvent (std::uint16_t type, std::uint32_t time, int key, int channel, int noteId, double velocity)
    {
        AnyEvent e {};
        e.note = { { sizeof (clap_event_note_t), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 },
                   noteId, 0, (std::int16_t) channel, (std::int16_t) key, velocity };
        return e;
    }

    // The four -1 values are note id, port, channel and key, CLAP's wildcards, so the change
    // applies to the whole plug-in and not to one voice. The null cookie makes the plug-in find
    // the parameter by its id.
    AnyEvent paramEvent (clap_id id, double value, std::uint32_t time)
    {
        AnyEvent e {};
        e.value = { { sizeof (clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 },
                    id, nullptr, -1, -1, -1, -1, value };
        return e;
    }

    AnyEvent midiEvent (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        AnyEvent e {};
        e.midi = { { sizeof (clap_event_midi_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 }, 0, { status, data1, data2 } };
        return e;
    }

    // ---- event lists and streams ---------------------------------------------------------------

    InputEvents::InputEvents()
    {
        // The callbacks reach the vector through this pointer, so the object has to stay where it
        // was built while the plug-in uses the list.
        clapList.ctx = this;
        clapList.size = [] (const clap_input_events_t* l) { return (std::uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); };
        clapList.get = [] (const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t*
        {
            auto& events = static_cast<InputEvents*> (l->ctx)->events;
            // An index past the end gives null. A returned pointer aims into the vector and holds
            // until events is next changed.
            return i < events.size() ? &events[i].header : nullptr;
        };
    }

    // Delegates first so that the callbacks and ctx are in place. The list is taken in the order
    // given and is not sorted.
    InputEvents::InputEvents (std::initializer_list<AnyEvent> list) : InputEvents() { events = list; }

    OutputEvents::OutputEvents (std::size_t c) : capacity (c)
    {
        clapList.ctx = this;
        clapList.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* event)
        {
            auto& self = *static_cast<OutputEvents*> (l->ctx);
            // Fullness is tested before the size, so a push to a full list does not count as
            // oversized. With a capacity of 2, the third push is refused and the first two events
            // stay.
            if (event == nullptr || self.events.size() >= self.capacity)
                return false;
            // The copy below trusts the size the event states, so it must cover at least a header
            // and fit in the union. Sizes outside either bound are refused and counted in
            // oversized.
            if (event->size > sizeof (AnyEvent) || event->size < sizeof (clap_event_header_t))
            {
                ++self.oversized;
                return false;
            }
            AnyEvent copy {};
            // Copies just the stated bytes over a zeroed record. A sysex event carries a pointer
            // to its data, so the data itself is not copied.
            std::memcpy (&copy, event, event->size);
            self.events.push_back (copy);
            return true;
        };
    }

    OutStream::OutStream (std::size_t m) : maxPerCall (m)
    {
        clapStream.ctx = this;
        clapStream.write = [] (const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<OutStream*> (s->ctx);
            // A short write is not an error: with maxPerCall 4, a plug-in saving 10 bytes has to
            // call three times, for 4, 4 and 2. One that ignores the returned count loses the
            // rest.
            const auto n = (std::size_t) std::min<std::uint64_t> (size, self.maxPerCall);
            const auto* bytes = static_cast<const std::uint8_t*> (data);
            self.bytes.insert (self.bytes.end(), bytes, bytes + n);
            return (std::int64_t) n;
        };
    }

    InStream::InStream (std::vector<std::uint8_t> b, std::size_t m, std::int64_t f)
        : bytes (std::move (b)), maxPerCall (m), failAfter (f)
    {
        clapStream.ctx = this;
        clapStream.read = [] (const clap_istream_t* s, void* data, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<InStream*> (s->ctx);
            // Tested before the end of the data, so a failAfter equal to the length ends in -1,
            // where a stream without it would return 0 for end of file.
            if (self.failAfter >= 0 && self.position >= (std::size_t) self.failAfter)
                return -1;
            // Position cannot pass the end of bytes, so the subtraction does not wrap.
            auto n = (std::size_t) std::min<std::uint64_t> ({ size, self.maxPerCall, self.bytes.size() - self.position });
            // Stops exactly at the failure point: with failAfter 10 and maxPerCall 4, the reads
            // give 4, 4 and 2 bytes, and the next one returns -1.
            if (self.failAfter >= 0)
                n = std::min (n, (std::size_t) self.failAfter - self.position);
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (n > 0)
                std::memcpy (data, self.bytes.data() + self.position, n);
            self.position += n;
            return (std::int64_t) n;
        };
    }

    // ---- the audio thread ------------------------------------------------------------------------

    AudioThread::AudioThread() : thread ([this] { loop(); }) {}

    // The flag is set under the mutex so that the loop cannot miss it between testing its
    // condition and going to sleep. The join makes sure that the thread has left the members
    // before they are destroyed.
    AudioThread::~AudioThread()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_one();
        thread.join();
    }

    // Holds callers for the whole call, so a second caller waits for the first one's job to end.
    // The job is passed by address without a copy, which works because this function does not
    // return before it has run. Calling run from inside a job would deadlock, as the outer caller
    // still holds callers.
    void AudioThread::run (const std::function<void()>& j)
    {
        std::lock_guard<std::mutex> one (callers);
        std::unique_lock<std::mutex> lock (mutex);
        job = &j;
        done = false;
        wake.notify_one();
        // Waiting releases the mutex, which lets the loop pick the job up. The condition guards
        // against spurious wake-ups.
        doneSignal.wait (lock, [this] { return done; });
    }

    // Takes the audio role before any job, so that thread-check answers rightly from the first
    // call. It then sleeps until run posts a job or the destructor asks it to quit.
    void AudioThread::loop()
    {
        setThreadRole (Role::audio);
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return quit || job != nullptr; });
            if (quit)
                return;
            const auto* current = job;
            // The job runs without the mutex, so a long plug-in call does not hold it. The caller
            // is still blocked, because done is false until the job is over.
            lock.unlock();
            (*current)();
            lock.lock();
            // Cleared before the lock is released, or the loop would run the same job again on its
            // next turn.
            job = nullptr;
            done = true;
            doneSignal.notify_one();
        }
    }

    // ---- the host's side of the plug-in's calls --------------------------------------------------

    void Host::problem (const std::string& what)
    {
        std::lock_guard<std::mutex> lock (problemsLock);
        problemList.push_back (what);
    }

    std::vector<std::string> Host::problems() const
    {
        std::lock_guard<std::mutex> lock (problemsLock);
        return problemList;
    }

    // Both checks run, so one late call from a wrong thread adds two entries.
    void Host::expectMainThread (const char* call)
    {
        expectAlive (call);
        if (threadRole() != Role::main)
            problem (std::string (call) + " called off the main thread");
    }

    // Reports calls made before create_plugin has returned or after destroy has. It records and
    // returns, so the callback still does its work.
    void Host::expectAlive (const char* call)
    {
        if (creating)
            problem (std::string (call) + " called inside create_plugin");
        if (destroyed)
            problem (std::string (call) + " called after the plug-in was destroyed");
    }

    // Holds the extension tables as static constants, so the pointers getExtension hands out stay
    // valid for the rest of the program. As a friend of Host it can reach nextTimer.
    struct HostCalls
    {
        // A thread with Role::other gets false from both functions: it is neither main nor audio.
        static constexpr clap_host_thread_check_t threadCheck {
            [] (const clap_host_t*) { return threadRole() == Role::main; },
            [] (const clap_host_t*) { return threadRole() == Role::audio; },
        };

        static constexpr clap_host_params_t params {
            [] (const clap_host_t* h, clap_param_rescan_flags flags)
            {
                auto& host = hostOf (h);
                host.expectMainThread ("params.rescan");
                // CLAP allows a full rescan only while the plug-in is inactive, because parameters
                // may appear or vanish in it.
                if ((flags & CLAP_PARAM_RESCAN_ALL) != 0 && host.active)
                    host.problem ("params.rescan (CLAP_PARAM_RESCAN_ALL) while active");
                ++host.rescans;
            },
            [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { hostOf (h).expectMainThread ("params.clear"); },
            [] (const clap_host_t* h)
            {
                auto& host = hostOf (h);
                host.expectAlive ("params.request_flush");
                if (threadRole() == Role::audio)
                    host.problem ("params.request_flush called on the audio thread");
                ++host.flushRequests;
                // Only marks the request, since this may be called off the main thread. Host::pump
                // makes the flush.
                host.flushPending = true;
            },
        };

        static constexpr clap_host_state_t state {
            [] (const clap_host_t* h) { hostOf (h).expectMainThread ("state.mark_dirty"); ++hostOf (h).dirtyMarks; },
        };

        static constexpr clap_host_latency_t latency {
            [] (const clap_host_t* h)
            {
                auto& host = hostOf (h);
                host.expectMainThread ("latency.changed");
                // Calls made inside the plug-in's activate pass, because Instance::activate sets
                // active after that call has returned.
                if (host.active)
                    host.problem ("latency.changed while active");
                ++host.latencyChanges;
            },
        };

        static constexpr clap_host_timer_support_t timers {
            [] (const clap_host_t* h, std::uint32_t period, clap_id* id)
            {
                auto& host = hostOf (h);
                host.expectMainThread ("timer_support.register_timer");
                if (id == nullptr)
                    return false;
                *id = host.nextTimer++;
                // The period used for repeats is at least 5 ms, so a plug-in asking for 1 gets 5.
                // The list has no lock, which is why registering is held to the main thread.
                host.timers.push_back ({ *id, std::max<std::uint32_t> (period, 5), nowMs() + period });
                return true;
            },
            [] (const clap_host_t* h, clap_id id)
            {
                auto& host = hostOf (h);
                host.expectMainThread ("timer_support.unregister_timer");
                const auto found = std::find_if (host.timers.begin(), host.timers.end(), [id] (const Host::Timer& t) { return t.id == id; });
                if (found == host.timers.end())
                {
                    host.problem ("timer_support.unregister_timer of a timer that is not registered");
                    return false;
                }
                host.timers.erase (found);
                return true;
            },
        };

        // These need a living instance but no particular thread. A resize request is recorded and
        // granted without any call back into the plug-in's gui.
        static constexpr clap_host_gui_t gui {
            [] (const clap_host_t* h) { hostOf (h).expectAlive ("gui.resize_hints_changed"); },
            [] (const clap_host_t* h, std::uint32_t width, std::uint32_t height)
            {
                auto& host = hostOf (h);
                host.expectAlive ("gui.request_resize");
                host.requestedWidth = width;
                host.requestedHeight = height;
                ++host.resizeRequests;
                return true;
            },
            [] (const clap_host_t* h) { hostOf (h).expectAlive ("gui.request_show"); return true; },
            [] (const clap_host_t* h) { hostOf (h).expectAlive ("gui.request_hide"); return true; },
            [] (const clap_host_t* h, bool) { hostOf (h).expectAlive ("gui.closed"); },
        };

        static constexpr HostLog log {
            [] (const clap_host_t* h, std::int32_t severity, const char* message)
            {
                auto& host = hostOf (h);
                host.expectAlive ("log.log");
                std::fprintf (stderr, "[plug-in log %d] %s\n", (int) severity, message != nullptr ? message : "(null)");
                // A complaint about the host is counted apart, so it does not fail the test by
                // itself. Plug-in misbehaviour and fatal messages become problems, and the other
                // severities are just printed.
                if (severity == logHostMisbehaving)
                    ++host.hostMisbehaving;
                else if (severity == logPluginMisbehaving || severity == logFatal)
                    host.problem (std::string ("the plug-in logged: ") + (message != nullptr ? message : ""));
            },
        };

        // Identifiers are compared by their text, as the plug-in has its own copies of the
        // strings. An unknown one gives null, which tells the plug-in that the host lacks the
        // extension.
        static const void* getExtension (const clap_host_t* h, const char* id)
        {
            hostOf (h).expectAlive ("get_extension");
            if (id == nullptr)
                return nullptr;
            const std::string name (id);
            if (name == CLAP_EXT_THREAD_CHECK) return &threadCheck;
            if (name == CLAP_EXT_PARAMS) return &params;
            if (name == CLAP_EXT_STATE) return &state;
            if (name == CLAP_EXT_LATENCY) return &latency;
            if (name == CLAP_EXT_TIMER_SUPPORT) return &timers;
            if (name == CLAP_EXT_GUI) return &gui;
            if (name == hostLogExtension) return &log;
            return nullptr;
        }
    };

    Host::Host()
    {
        clapHost.clap_version = CLAP_VERSION;
        clapHost.host_data = this;
        clapHost.name = "vemra-clap-tests";
        clapHost.vendor = "Vemra Instruments";
        clapHost.url = "https://vemra-instruments.com";
        clapHost.version = "1";
        clapHost.get_extension = HostCalls::getExtension;
        // Restart and process requests are counted without being acted on, so a test has to carry
        // them out itself.
        clapHost.request_restart = [] (const clap_host_t* h) { hostOf (h).expectAlive ("request_restart"); ++hostOf (h).restartRequests; };
        clapHost.request_process = [] (const clap_host_t* h) { hostOf (h).expectAlive ("request_process"); ++hostOf (h).processRequests; };
        clapHost.request_callback = [] (const clap_host_t* h)
        {
            hostOf (h).expectAlive ("request_callback");
            ++hostOf (h).callbackRequests;
            hostOf (h).callbackPending = true;
        };
    }

    // Runs at least one pass, even for 0 milliseconds. The plug-in is called on the calling
    // thread, so that thread should have the main role.
    void Host::pump (double milliseconds)
    {
        const double end = nowMs() + milliseconds;
        do
        {
            // A copy: a timer's callback may register or unregister timers.
            const auto due = timers;
            for (const auto& timer : due)
            {
                const double now = nowMs();
                if (timer.due > now)
                    continue;
                // The due time is moved before the callback and looked up by id in the live list,
                // as the copy is thrown away. It counts from now, so delays build no backlog: a 20
                // ms timer due at 100 but reached at 150 fires once and is next due at 170.
                for (auto& t : timers)
                    if (t.id == timer.id)
                        t.due = now + t.periodMs;
                if (auto* support = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT)))
                    support->on_timer (plugin, timer.id);
            }
            // The flag is cleared before the call, so a request made inside on_main_thread is kept
            // for the next pass.
            if (callbackPending.exchange (false))
                plugin->on_main_thread (plugin);
            // While processing, the flag is not even read, so the request stays pending until
            // processing has stopped.
            if (! processing && flushPending.exchange (false))
            {
                // CLAP puts flush on the audio thread when the plug-in is active and on the main
                // thread when it is not. The host knows no audio thread, so the instance supplies
                // the first way.
                if (active)
                    flushWhileActive();
                else if (auto* p = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS)))
                {
                    InputEvents in;
                    OutputEvents out;
                    p->flush (plugin, in.list(), out.list());
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        while (nowMs() < end);
    }

    // ---- an instance ---------------------------------------------------------------------------

    Instance::Instance()
        : host (std::make_shared<Host>()), left (4096), right (4096)
    {
        auto& library = Library::get();
        // Raised just around create_plugin, so that expectAlive reports a plug-in that uses its
        // host too early.
        host->creating = true;
        plugin = library.factory->create_plugin (library.factory, host->clap(), "com.vemra-instruments.vemra-duru");
        host->creating = false;
        if (plugin == nullptr)
        {
            ADD_FAILURE() << "create_plugin gave no instance";
            std::abort();
        }
        host->plugin = plugin;
        host->flushWhileActive = [this] { flush (InputEvents()); };
        // A failed init is recorded as a test failure but does not stop the constructor.
        // Extensions are asked for afterwards because CLAP forbids get_extension before init.
        initialised = plugin->init (plugin);
        EXPECT_TRUE (initialised) << "init failed";
        params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
        gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
        programs = extension<vemra_clap_plugin_programs_t> (VEMRA_CLAP_EXT_PROGRAMS);
        channels[0] = left.data();
        channels[1] = right.data();
        output.data32 = channels;
        output.channel_count = 2;
    }

    Instance::~Instance()
    {
        // Comes before the problems are read, since stopping, deactivating and destroying can add
        // some.
        destroy();
        for (const auto& p : host->problems())
            ADD_FAILURE() << "the host saw: " << p;
        std::lock_guard<std::mutex> lock (deadHostsLock);
        deadHosts.push_back (host);
    }

    // Unwinds in the order CLAP demands: stop processing, deactivate, destroy. The pointer is null
    // afterwards, so the destructor's call does nothing after an early one.
    void Instance::destroy()
    {
        if (plugin == nullptr)
            return;
        if (host->processing)
            stopProcessing();
        if (host->active)
            deactivate();
        plugin->destroy (plugin);
        // Set after the plug-in's destroy has returned, so calls it makes while tearing down, such
        // as unregistering its timers, are still accepted.
        host->destroyed = true;
        if (! host->timers.empty())
            host->problem ("timers left registered after destroy");
        plugin = nullptr;
    }

    bool Instance::activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
    {
        const bool ok = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
        if (ok)
        {
            host->active = true;
            // Holds at least 4096 frames even for a smaller maxFrames. The resize may move the
            // memory, so the channel pointers are taken again below.
            left.assign (std::max<std::uint32_t> (maxFrames, 4096), 0.0f);
            right.assign (left.size(), 0.0f);
            channels[0] = left.data();
            channels[1] = right.data();
        }
        return ok;
    }

    void Instance::deactivate()
    {
        plugin->deactivate (plugin);
        // Cleared after the call, so the plug-in still counts as active while it deactivates.
        host->active = false;
    }

    bool Instance::startProcessing()
    {
        bool ok = false;
        audio.run ([&] { ok = plugin->start_processing (plugin); });
        // A failed start leaves an earlier successful one standing, so destroy still stops it.
        host->processing = ok || host->processing;
        return ok;
    }

    void Instance::stopProcessing()
    {
        audio.run ([&] { plugin->stop_processing (plugin); });
        host->processing = false;
    }

    void Instance::reset()
    {
        audio.run ([&] { plugin->reset (plugin); });
    }

    // Passes no audio inputs, one stereo output and a steady time that grows by the frames run:
    // three blocks of 512 start at 0, 512 and 1024. Output events go to a throwaway list when the
    // caller gives none.
    clap_process_status Instance::process (const InputEvents& in, std::uint32_t frames, OutputEvents* out,
                                           const clap_event_transport_t* transport)
    {
        OutputEvents ignored;
        // Keeps the block within the buffers. This limit is the buffer size, not the maxFrames
        // given to activate: after activating with 64, a block of 100 still goes through.
        if (frames > left.size())
            frames = (std::uint32_t) left.size();
        std::fill (left.begin(), left.begin() + frames, std::numeric_limits<float>::quiet_NaN());
        std::fill (right.begin(), right.begin() + frames, std::numeric_limits<float>::quiet_NaN());
        clap_process_t p {};
        p.steady_time = steadyTime;
        p.frames_count = frames;
        p.transport = transport;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = in.list();
        p.out_events = (out != nullptr ? out : &ignored)->list();
        clap_process_status status = CLAP_PROCESS_ERROR;
        audio.run ([&] { status = plugin->process (plugin, &p); });
        steadyTime += frames;
        return status;
    }

    // The choice of thread follows active, not processing, so an active plug-in is flushed on the
    // audio thread even when its processing is stopped.
    void Instance::flush (const InputEvents& in, OutputEvents* out)
    {
        OutputEvents ignored;
        auto call = [&] { params->flush (plugin, in.list(), (out != nullptr ? out : &ignored)->list()); };
        if (host->active)
            audio.run (call);
        else
            call();
    }

    std::vector<clap_param_info_t> Instance::paramInfos() const
    {
        // The entries start zeroed, so a failing get_info fails the test and leaves its entry in
        // place, with indices still matching the plug-in's.
        std::vector<clap_param_info_t> infos (params->count (plugin));
        for (std::uint32_t i = 0; i < infos.size(); ++i)
            EXPECT_TRUE (params->get_info (plugin, i, &infos[i])) << "get_info " << i;
        return infos;
    }

    // Empty when the plug-in refuses the id, which keeps an unknown parameter apart from one whose
    // value is 0.
    std::optional<double> Instance::value (clap_id id) const
    {
        double v = 0.0;
        if (! params->get_value (plugin, id, &v))
            return {};
        return v;
    }

    // A small maxPerCall checks that the plug-in goes on after short writes. Bytes written before
    // a failure are dropped.
    std::optional<std::vector<std::uint8_t>> Instance::save (std::size_t maxPerCall) const
    {
        OutStream out (maxPerCall);
        if (! state->save (plugin, out.stream()))
            return {};
        return out.bytes;
    }

    // Reads from a copy of the bytes, so the same saved state can be loaded again.
    bool Instance::load (const std::vector<std::uint8_t>& bytes, std::size_t maxPerCall)
    {
        InStream in (bytes, maxPerCall);
        return state->load (plugin, in.stream());
    }
}

#pragma once

// A small CLAP host of the conformance tests' own, over nothing but the CLAP headers: it loads
// the built plug-in with dlopen, offers the host extensions a plug-in may ask for (thread-check,
// params, state, latency, timer-support, gui, log), runs the audio-thread calls on a thread of
// their own, and holds the plug-in to the rules CLAP sets for its calls into the host (which
// thread, in which state). What it saw go wrong is listed in Host::problems(); every Instance
// fails its test when that list is not empty at the end.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include "ProgramsExtension.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The log extension of the published CLAP interface, which the headers here lack: only what a
// host implements.
static const char hostLogExtension[] = "clap.log";
enum : std::int32_t
{
    logDebug, logInfo, logWarning, logError, logFatal, logHostMisbehaving, logPluginMisbehaving
};
struct HostLog
{
    void (*log) (const clap_host_t* host, std::int32_t severity, const char* message);
};

namespace clapHost
{
    // The symbolic threads of CLAP, as the host assigns them; thread-check answers from them.
    enum class Role { other, main, audio };
    void setThreadRole (Role role);
    Role threadRole();

    // The built plug-in, loaded and its entry initialised once for the program's run.
    struct Library
    {
        static Library& get();
        static void close();   // the entry's deinit, at the end of the program

        void* handle = nullptr;
        const clap_plugin_entry_t* entry = nullptr;
        const clap_plugin_factory_t* factory = nullptr;
    };

    // Every event type a host may send, in one record, so that an event list is a plain vector.
    union AnyEvent
    {
        clap_event_header_t header;
        clap_event_note_t note;
        clap_event_note_expression_t expression;
        clap_event_param_value_t value;
        clap_event_param_mod_t mod;
        clap_event_param_gesture_t gesture;
        clap_event_transport_t transport;
        clap_event_midi_t midi;
        clap_event_midi_sysex_t sysex;
        clap_event_midi2_t midi2;
    };

    AnyEvent noteEvent (std::uint16_t type, std::uint32_t time, int key, int channel = 0, int noteId = -1, double velocity = 0.8);
    AnyEvent paramEvent (clap_id id, double value, std::uint32_t time = 0);
    AnyEvent midiEvent (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    // The host's input list (events in the order added: add them sorted by time).
    class InputEvents
    {
    public:
        InputEvents();
        InputEvents (std::initializer_list<AnyEvent> events);
        void add (const AnyEvent& event) { events.push_back (event); }
        void clear() { events.clear(); }
        const clap_input_events_t* list() const { return &clapList; }

        std::vector<AnyEvent> events;

    private:
        clap_input_events_t clapList;
    };

    // Collects what the plug-in pushes; refuses everything after `capacity` events, as a full
    // host queue does.
    class OutputEvents
    {
    public:
        explicit OutputEvents (std::size_t capacity = 1 << 16);
        const clap_output_events_t* list() const { return &clapList; }

        std::vector<AnyEvent> events;
        int oversized = 0;   // pushed events larger than any event CLAP defines

    private:
        std::size_t capacity;
        clap_output_events_t clapList;
    };

    // A host's streams, which may take or give fewer bytes than asked per call (as a host
    // reading a file in pieces does), and may fail after some bytes.
    struct OutStream
    {
        explicit OutStream (std::size_t maxPerCall = SIZE_MAX);
        const clap_ostream_t* stream() const { return &clapStream; }

        std::vector<std::uint8_t> bytes;
        std::size_t maxPerCall;
        clap_ostream_t clapStream;
    };

    struct InStream
    {
        InStream (std::vector<std::uint8_t> bytes, std::size_t maxPerCall = SIZE_MAX, std::int64_t failAfter = -1);
        const clap_istream_t* stream() const { return &clapStream; }

        std::vector<std::uint8_t> bytes;
        std::size_t position = 0, maxPerCall;
        std::int64_t failAfter;   // bytes given before the stream reports an error; -1: never
        clap_istream_t clapStream;
    };

    // Runs the audio-thread calls of one instance, one at a time, on a thread of its own.
    class AudioThread
    {
    public:
        AudioThread();
        ~AudioThread();
        void run (const std::function<void()>& job);   // returns when the job has run

    private:
        void loop();
        std::mutex callers;   // one job at a time, whichever thread asks: CLAP's audio calls never overlap
        std::mutex mutex;
        std::condition_variable wake, doneSignal;
        const std::function<void()>* job = nullptr;
        bool done = false, quit = false;
        std::thread thread;
    };

    // The host side of one plug-in instance.
    class Host
    {
    public:
        Host();
        const clap_host_t* clap() const { return &clapHost; }

        void problem (const std::string& what);
        std::vector<std::string> problems() const;

        // Runs the host's main loop for a while: due timers, requested main-thread callbacks
        // and flushes, as a host's event loop does between other work.
        void pump (double milliseconds);

        const clap_plugin_t* plugin = nullptr;
        std::atomic<bool> creating { false }, active { false }, processing { false }, destroyed { false };
        std::function<void()> flushWhileActive;   // how the instance flushes on its audio thread

        std::atomic<int> restartRequests { 0 }, processRequests { 0 }, callbackRequests { 0 }, flushRequests { 0 };
        std::atomic<int> rescans { 0 }, dirtyMarks { 0 }, latencyChanges { 0 }, resizeRequests { 0 }, hostMisbehaving { 0 };
        std::atomic<std::uint32_t> requestedWidth { 0 }, requestedHeight { 0 };

        struct Timer
        {
            clap_id id;
            std::uint32_t periodMs;
            double due;
        };
        std::vector<Timer> timers;   // main thread only
        std::atomic<bool> callbackPending { false }, flushPending { false };

        // Checks of the plug-in's calls into the host.
        void expectMainThread (const char* call);
        void expectAlive (const char* call);

    private:
        clap_host_t clapHost;
        mutable std::mutex problemsLock;
        std::vector<std::string> problemList;
        clap_id nextTimer = 1;
        friend struct HostCalls;
    };

    // One plug-in instance: created and initialised on construction, deactivated (stopping its
    // processing first) and destroyed at the end, when the test also fails for any problem
    // its host saw.
    class Instance
    {
    public:
        Instance();
        ~Instance();
        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool activate (double sampleRate = 48000.0, std::uint32_t minFrames = 1, std::uint32_t maxFrames = 4096);
        void deactivate();
        bool startProcessing();
        void stopProcessing();
        void reset();
        // One block on the audio thread; the output goes to `left` and `right`, which start as
        // NaN so that a sample the plug-in did not write shows.
        clap_process_status process (const InputEvents& in, std::uint32_t frames, OutputEvents* out = nullptr,
                                     const clap_event_transport_t* transport = nullptr);
        void flush (const InputEvents& in, OutputEvents* out = nullptr);   // on the thread CLAP assigns it
        void destroy();   // early, for tests of what a destroyed instance leaves behind

        std::vector<clap_param_info_t> paramInfos() const;
        std::optional<double> value (clap_id id) const;
        std::optional<std::vector<std::uint8_t>> save (std::size_t maxPerCall = SIZE_MAX) const;
        bool load (const std::vector<std::uint8_t>& bytes, std::size_t maxPerCall = SIZE_MAX);

        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return static_cast<const Extension*> (plugin->get_extension (plugin, id));
        }

        std::shared_ptr<Host> host;   // shared with the record of dead hosts, which catches late calls
        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
        const clap_plugin_gui_t* gui = nullptr;
        const vemra_clap_plugin_programs_t* programs = nullptr;
        AudioThread audio;
        std::vector<float> left, right;
        std::int64_t steadyTime = 0;
        bool initialised = false;

    private:
        float* channels[2];
        clap_audio_buffer_t output {};
    };
}

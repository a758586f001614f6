// The instrument as a CLAP plug-in: the same VemraProcessor and editor as the VST3 and the LV2,
// behind CLAP's C interface. This file holds the plug-in object and its extension table; the
// parameters (ClapParams), the events of a block (ClapEvents), the editor (ClapGui), JUCE's
// message loop (MessageLoop) and the state streams (ClapStreams) have files of their own.
//
// Threads, as CLAP assigns them:
// - main thread (the host's; it is JUCE's message thread for every instance): init, destroy,
//   activate, deactivate, get_extension, on_main_thread, every call of the params (but flush),
//   state, gui, latency, audio-ports, note-ports, timer-support and posix-fd-support
//   extensions and of our programs extension. The editor, JUCE's timers and the processor's
//   message-thread work run here, from the host's timer and descriptor callbacks.
// - audio thread (only while active): start_processing, stop_processing, reset, process, and
//   params' flush while active. Nothing there allocates, locks or waits: the MIDI buffer is
//   sized in activate, a host's parameter value is stored at once and reaches JUCE's
//   listeners from the main thread (request_callback), and the processor's changes for the
//   host wait in a lock-free queue that process and flush empty.
// - any thread: the host's request_callback, request_flush and request_resize, which we call.
// Debug builds assert these (ThreadCheck.h), through the host's thread-check where it has one.

#include "ClapPlugin.h"

#include "ClapEvents.h"
#include "ClapGui.h"
#include "ClapParams.h"
#include "ClapStreams.h"
#include "MessageLoop.h"
#include "PosixFdSupport.h"
#include "ProgramsExtension.h"
#include "ThreadCheck.h"
#include "VemraProcessor.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/state.h>
#include <clap/plugin-features.h>
#include <clap/version.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace vemra::clap
{
namespace
{
    const char* features[] {
        CLAP_PLUGIN_FEATURE_INSTRUMENT,
        CLAP_PLUGIN_FEATURE_SYNTHESIZER,
        CLAP_PLUGIN_FEATURE_STEREO,
        nullptr,
    };

    const clap_plugin_descriptor_t pluginDescriptor {
        CLAP_VERSION_INIT,
        "com.vemra-instruments.vemra-duru",
        "Vemra Duru",
        "Vemra Instruments",
        "https://vemra-instruments.com",
        "https://vemra-instruments.com",
        "https://vemra-instruments.com",
        VEMRA_VERSION,
        "A polyphonic analogue-style synthesizer",
        features,
    };

    constexpr clap_id outputPortId = 0;
    constexpr clap_id notePortId = 0;
    constexpr int stereo = 2;
}

class Plugin final : private EventTarget
{
public:
    explicit Plugin (const clap_host_t* h) : host (h)
    {
        clap.desc = &pluginDescriptor;
        clap.plugin_data = this;
        clap.init = [] (const clap_plugin_t* p) { return self (p).init(); };
        clap.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
        clap.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames) { return self (p).activate (rate, minFrames, maxFrames); };
        clap.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
        clap.start_processing = [] (const clap_plugin_t* p) { return self (p).startProcessing(); };
        clap.stop_processing = [] (const clap_plugin_t* p) { self (p).stopProcessing(); };
        clap.reset = [] (const clap_plugin_t* p) { self (p).reset(); };
        clap.process = [] (const clap_plugin_t* p, const clap_process_t* process) { return self (p).process (*process); };
        clap.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).extension (id); };
        clap.on_main_thread = [] (const clap_plugin_t* p) { self (p).onMainThread(); };
        threads.host = host;
    }

    ~Plugin() override
    {
        if (juceLibrary != nullptr)   // a host may destroy an instance it never initialised
            VEMRA_CLAP_MAIN_THREAD (threads);
        if (active)
            deactivate();
        // The editor goes before the processor it shows, JUCE's loop before JUCE.
        gui.reset();
        params.reset();
        processor.reset();
        loop.reset();
        juceLibrary.reset();
    }

    const clap_plugin_t* handle() const { return &clap; }

private:
    static Plugin& self (const clap_plugin_t* p) { return *static_cast<Plugin*> (p->plugin_data); }

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return static_cast<const Extension*> (host->get_extension (host, id));
    }

    //==================================================================================
    bool init()
    {
        threads.check = hostExtension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);
        hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);

        // The host's main thread is JUCE's message thread, for this instance and every other.
        juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        VEMRA_CLAP_MAIN_THREAD (threads);
        loop = std::make_unique<MessageLoop> (host);

        processor.reset (static_cast<VemraProcessor*> (createPluginFilter()));
        if (processor == nullptr)
            return false;
        params = std::make_unique<Params> (*processor,
                                           [this] { host->request_callback (host); },
                                           [this] { requestFlush(); });
        return true;
    }

    bool activate (double rate, uint32_t, uint32_t maxFrames)
    {
        VEMRA_CLAP_MAIN_THREAD (threads);
        if (active || rate <= 0.0 || maxFrames == 0)
            return false;
        processor->setRateAndBufferSizeDetails (rate, (int) maxFrames);
        processor->prepareToPlay (rate, (int) maxFrames);
        translator.prepare();
        silentOutput.setSize (stereo, (int) maxFrames);
        translator.clearNotes();
        active = true;
        return true;
    }

    void deactivate()
    {
        VEMRA_CLAP_MAIN_THREAD (threads);
        if (! active)
            return;
        active = false;
        processing.store (false);
        processor->releaseResources();
    }

    bool startProcessing()
    {
        VEMRA_CLAP_AUDIO_THREAD (threads);
        // Only an active instance processes.
        if (! active)
            return false;
        processing.store (true);
        return true;
    }

    void stopProcessing()
    {
        VEMRA_CLAP_AUDIO_THREAD (threads);
        processing.store (false);
    }

    void reset()
    {
        VEMRA_CLAP_AUDIO_THREAD (threads);
        // The next block starts from silence: every voice, pedal and wheel back at rest.
        processor->panicRequested.store (true);
        translator.clearNotes();
    }

    clap_process_status process (const clap_process_t& block)
    {
        VEMRA_CLAP_AUDIO_THREAD (threads);
        if (! active)
            return CLAP_PROCESS_ERROR;
        const auto frames = std::min<uint32_t> (block.frames_count, (uint32_t) silentOutput.getNumSamples());
        clap_audio_buffer_t* out = block.audio_outputs_count > 0 ? block.audio_outputs : nullptr;
        if (out != nullptr && out->data32 != nullptr && out->channel_count >= 1)
        {
            outputChannels[0] = out->data32[0];
            outputChannels[1] = out->channel_count >= 2 ? out->data32[1] : nullptr;
            outputCount = out->channel_count >= 2 ? stereo : 1;
            out->constant_mask = 0;
            // More frames than activate allowed for (which CLAP rules out) are left silent.
            for (int channel = 0; channel < outputCount; ++channel)
                std::fill (outputChannels[channel] + frames, outputChannels[channel] + block.frames_count, 0.0f);
        }
        else
        {
            // No buffer to play into: the events still play, into a buffer of ours.
            outputChannels[0] = silentOutput.getWritePointer (0);
            outputChannels[1] = silentOutput.getWritePointer (1);
            outputCount = stereo;
        }

        blockPeak = 0.0f;
        translator.process (block.in_events, frames, *this);
        // The editor's meter shows the block's peak, not that of its last stretch.
        processor->outputPeak.store (blockPeak);
        params->writeOutput (block.out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    // EventTarget: the translator's stretches of the block, and what falls between them.
    void render (uint32_t start, uint32_t length, juce::MidiBuffer& midi) override
    {
        juce::AudioBuffer<float> stretch (outputChannels, outputCount, (int) start, (int) length);
        processor->processBlock (stretch, midi);
        const float peak = processor->outputPeak.load();
        blockPeak = peak > blockPeak ? peak : blockPeak;
    }

    void parameterValue (const clap_event_param_value_t& event) override
    {
        params->applyHostValue (event);
    }

    void noteExpression (Engine::NoteExpression kind, int key, int channel, float value) override
    {
        processor->engine.noteExpression (kind, key, channel, value);
    }

    void onMainThread()
    {
        VEMRA_CLAP_MAIN_THREAD (threads);
        params->deliverHostValues();
        if (params->takeOverflow())
            rescanValues();
    }

    void requestFlush()
    {
        if (! processing.load() && hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (host);
    }

    void rescanValues()
    {
        if (hostParams != nullptr && hostParams->rescan != nullptr)
            hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    }

    //==================================================================================
    const void* extension (const char* id)
    {
        if (id == nullptr)
            return nullptr;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)            return &paramsExtension;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)             return &stateExtension;
        if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)       return &audioPortsExtension;
        if (std::strcmp (id, CLAP_EXT_NOTE_PORTS) == 0)        return &notePortsExtension;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)           return &latencyExtension;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)               return &guiExtension;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)     return &timerExtension;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)  return &fdExtension;
        if (std::strcmp (id, VEMRA_CLAP_EXT_PROGRAMS) == 0)    return &programsExtension;
        return nullptr;
    }

    // params
    static const clap_plugin_params_t paramsExtension;

    // [active ? audio-thread : main-thread] The host's values and ours, without a block.
    void flush (const clap_input_events_t* in, const clap_output_events_t* out)
    {
        const uint32_t count = in != nullptr ? in->size (in) : 0;
        for (uint32_t i = 0; i < count; ++i)
            if (const auto* header = in->get (in, i); header != nullptr && header->space_id == CLAP_CORE_EVENT_SPACE_ID
                                                       && header->type == CLAP_EVENT_PARAM_VALUE
                                                       && header->size >= sizeof (clap_event_param_value_t))
                params->applyHostValue (*reinterpret_cast<const clap_event_param_value_t*> (header));
        params->writeOutput (out);
    }

    // state
    static const clap_plugin_state_t stateExtension;

    bool save (const clap_ostream_t* stream)
    {
        VEMRA_CLAP_MAIN_THREAD (threads);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return writeWhole (stream, state.getData(), state.getSize());
    }

    bool load (const clap_istream_t* stream)
    {
        VEMRA_CLAP_MAIN_THREAD (threads);
        juce::MemoryBlock state;
        if (! readWhole (stream, state))
            return false;
        // The host reads every value again afterwards instead of hearing each one change.
        // Bytes that are no state of ours change nothing, and the host hears so.
        params->setQuiet (true);
        const bool restored = processor->restoreState (state.getData(), (int) state.getSize());
        params->setQuiet (false);
        if (restored)
            rescanValues();
        return restored;
    }

    // audio-ports: one stereo output, no inputs.
    static const clap_plugin_audio_ports_t audioPortsExtension;

    // note-ports: one input, CLAP's notes preferred, MIDI and MPE taken.
    static const clap_plugin_note_ports_t notePortsExtension;

    // latency: the decimation filter's delay, the same before and after activation.
    static const clap_plugin_latency_t latencyExtension;

    // gui: X11, embedded.
    static bool isX11 (const char* api, bool floating) { return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating; }

    static const clap_plugin_gui_t guiExtension;

    bool createGui (const char* api, bool floating)
    {
        VEMRA_CLAP_MAIN_THREAD (threads);
        if (! isX11 (api, floating) || gui != nullptr)
            return false;
        gui = std::make_unique<Gui> (*processor, host);
        if (! gui->created())
            gui.reset();
        return gui != nullptr;
    }

    // timer-support and posix-fd-support: JUCE's message loop.
    static const clap_plugin_timer_support_t timerExtension;

    static const clap_plugin_posix_fd_support_t fdExtension;

    // Our programs extension: the factory programs, as a VST3 host's program change takes them.
    static const vemra_clap_plugin_programs_t programsExtension;

    //==================================================================================
    clap_plugin_t clap {};
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    ThreadCheck threads;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;   // JUCE itself, counted across instances
    std::unique_ptr<MessageLoop> loop;
    std::unique_ptr<VemraProcessor> processor;
    std::unique_ptr<Params> params;
    std::unique_ptr<Gui> gui;

    EventTranslator translator;
    juce::AudioBuffer<float> silentOutput;
    float* outputChannels[stereo] {};
    int outputCount = stereo;
    float blockPeak = 0.0f;   // audio thread: the highest of the block's stretches
    std::atomic<bool> active { false };   // set on the main thread while nothing processes
    std::atomic<bool> processing { false };
};

// The extension tables: each call finds its instance through the plug-in handle.
const clap_plugin_params_t Plugin::paramsExtension {
    [] (const clap_plugin_t* p) { return self (p).params->count(); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) { return info != nullptr && self (p).params->info (index, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* value) { return value != nullptr && self (p).params->value (id, *value); },
    [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size) { return self (p).params->valueToText (id, value, display, size); },
    [] (const clap_plugin_t* p, clap_id id, const char* display, double* value) { return value != nullptr && self (p).params->textToValue (id, display, *value); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { self (p).flush (in, out); },
};

const clap_plugin_state_t Plugin::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return self (p).save (stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { return self (p).load (stream); },
};

const clap_plugin_audio_ports_t Plugin::audioPortsExtension {
    [] (const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 0 : 1; },
    [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (isInput || index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = outputPortId;
        std::strncpy (info->name, "Output", sizeof (info->name) - 1);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = stereo;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    },
};

const clap_plugin_note_ports_t Plugin::notePortsExtension {
    [] (const clap_plugin_t*, bool isInput) -> uint32_t { return isInput ? 1 : 0; },
    [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info)
    {
        if (! isInput || index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = notePortId;
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE;
        info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
        std::strncpy (info->name, "Notes", sizeof (info->name) - 1);
        return true;
    },
};

const clap_plugin_latency_t Plugin::latencyExtension {
    [] (const clap_plugin_t* p) { return (uint32_t) self (p).processor->getLatencySamples(); },
};

const clap_plugin_gui_t Plugin::guiExtension {
    [] (const clap_plugin_t*, const char* api, bool floating) { return isX11 (api, floating); },
    [] (const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool floating) { return self (p).createGui (api, floating); },
    [] (const clap_plugin_t* p) { self (p).gui.reset(); },
    [] (const clap_plugin_t* p, double scale) { return self (p).gui != nullptr && self (p).gui->setScale (scale); },
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return w != nullptr && h != nullptr && self (p).gui != nullptr && self (p).gui->size (*w, *h); },
    [] (const clap_plugin_t* p) { return self (p).gui != nullptr; },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) { return hints != nullptr && self (p).gui != nullptr && self (p).gui->resizeHints (*hints); },
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { return w != nullptr && h != nullptr && self (p).gui != nullptr && self (p).gui->adjustSize (*w, *h); },
    [] (const clap_plugin_t* p, uint32_t w, uint32_t h) { return self (p).gui != nullptr && self (p).gui->setSize (w, h); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { return window != nullptr && isX11 (window->api, false) && self (p).gui != nullptr && self (p).gui->setParent (*window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },   // no floating window
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return self (p).gui != nullptr && self (p).gui->show(); },
    [] (const clap_plugin_t* p) { return self (p).gui != nullptr && self (p).gui->hide(); },
};

const clap_plugin_timer_support_t Plugin::timerExtension {
    [] (const clap_plugin_t* p, clap_id timer) { self (p).loop->onTimer (timer); },
};

const clap_plugin_posix_fd_support_t Plugin::fdExtension {
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) { self (p).loop->onFd (fd); },
};

const vemra_clap_plugin_programs_t Plugin::programsExtension {
    [] (const clap_plugin_t* p) { return (uint32_t) self (p).processor->getNumPrograms(); },
    [] (const clap_plugin_t* p, uint32_t index, char* name, uint32_t capacity)
    {
        auto& instrument = *self (p).processor;
        if (index >= (uint32_t) instrument.getNumPrograms() || name == nullptr || capacity == 0)
            return false;
        const auto text = instrument.getProgramName ((int) index).toStdString();
        const auto length = std::min<std::size_t> (text.size(), capacity - 1);
        std::memcpy (name, text.data(), length);
        name[length] = 0;
        return true;
    },
    [] (const clap_plugin_t* p, uint32_t index)
    {
        auto& plugin = self (p);
        if (index >= (uint32_t) plugin.processor->getNumPrograms())
            return false;
        plugin.processor->setCurrentProgram ((int) index);
        plugin.rescanValues();
        return true;
    },
    [] (const clap_plugin_t* p) { return (uint32_t) self (p).processor->getCurrentProgram(); },
};

const clap_plugin_descriptor_t& descriptor() { return pluginDescriptor; }

const clap_plugin_t* createPlugin (const clap_host_t* host)
{
    if (host == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;
    return (new Plugin (host))->handle();
}

} // namespace vemra::clap

#pragma once

// The plug-in as the two formats' hosts hold it, through JUCE's own wrappers compiled into this
// program: what a host calls to save and restore a session, and nothing more. Each is made once
// and kept for the whole run (making a wrapper's instance costs far more than a restore), so
// every call starts from whatever the last restore left: the fuzzer puts a known state back
// before each input.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzzHosts
{
    // Takes JUCE's message thread for the calling thread and keeps it, as a host that runs its
    // own event loop does: the wrappers start a thread of their own that would otherwise run
    // JUCE's messages and timers beside the fuzzer's calls. Call it before making any plug-in.
    void attachEventLoop();
    // Runs the JUCE messages the calls have posted, as the host's event loop would.
    void runPendingEvents();

    // The component of the VST3 module: GetPluginFactory(), the factory's audio class, made and
    // initialised.
    class Vst3Component
    {
    public:
        Vst3Component();
        ~Vst3Component();

        // IComponent::setState with the bytes in a memory stream; `sizeable` says whether the
        // stream tells its size (most hosts' do; without it JUCE reads it in blocks).
        bool setState (const void* data, std::size_t size, bool sizeable);
        // IComponent::getState into a memory stream.
        juce::MemoryBlock getState();

    private:
        struct Module;
        std::unique_ptr<Module> module;
    };

    // An LV2 instance: lv2_descriptor (0) instantiated with the features JUCE's client needs,
    // and its state interface.
    class Lv2Instance
    {
    public:
        // What the host's retrieve function hands back: a state string of a given type, or a
        // program number (JUCE's client looks for that property first).
        struct Saved
        {
            enum class Kind { stateString, stateStringOfWrongType, program };
            Kind kind = Kind::stateString;
            const void* data = nullptr;
            std::size_t size = 0;
            std::int32_t program = 0;
        };

        Lv2Instance();
        ~Lv2Instance();

        // The state interface's restore; true when it reports success.
        bool restore (const Saved& saved);
        // The state interface's save: the state string exactly as handed to the store
        // function (with its terminating zero), or an empty block if it stored none.
        juce::MemoryBlock store();

    private:
        struct Plugin;
        std::unique_ptr<Plugin> plugin;
    };
}

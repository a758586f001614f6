#pragma once

#include <juce_core/juce_core.h>

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <memory>

namespace render::clap
{

// One loaded shared object. CLAP allows its entry to be initialised once per load, so every
// instance of one file shares it; the last one to go deinitialises and unloads it.
class Module
{
public:
    // The module of this file, loaded and initialised, or none with a one-line error.
    static std::shared_ptr<Module> open (const juce::File& file, juce::String& error);

    ~Module();

    // The plug-in factory, or null.
    const clap_plugin_factory_t* factory() const;

private:
    Module (void* h, const clap_plugin_entry_t* e) : handle (h), entry (e) {}

    void* handle;
    const clap_plugin_entry_t* entry;
};

} // namespace render::clap

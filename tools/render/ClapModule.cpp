/*
 * Loads a CLAP shared object, checks and initialises its entry, and gives callers asking for the
 * same path one shared Module while any of them holds it. A step that fails after loading unloads
 * the object again and returns null with the reason in error. What factory() returns belongs to
 * the loaded object, so callers must hold the Module while using it.
 */
#include "ClapModule.h"
#include "MessageText.h"

#include <dlfcn.h>
#include <map>

namespace render::clap
{
namespace
{
    juce::String text (const char* s) { return s != nullptr ? juce::String::fromUTF8 (s) : juce::String(); }
}

std::shared_ptr<Module> Module::open (const juce::File& file, juce::String& error)
{
    static std::map<std::string, std::weak_ptr<Module>> opened;
    const auto path = file.getFullPathName();
    // A failed load leaves this slot empty, so the next call tries again.
    auto& known = opened[path.toStdString()];
    if (auto module = known.lock())
        return module;

    void* handle = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // The loader's message starts with the path again.
        auto why = text (dlerror());
        // With path "/a.clap" (7 characters), "/a.clap: no such file" is kept from index 9.
        if (why.startsWith (path + ": "))
            why = why.substring (path.length() + 2);
        error = "cannot load the CLAP plug-in " + path + (why.isNotEmpty() ? ": " + printable (why) : juce::String());
        return {};
    }
    const auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entry == nullptr)
    {
        dlclose (handle);
        error = path + " is not a CLAP plug-in (it has no clap_entry)";
        return {};
    }
    if (! clap_version_is_compatible (entry->clap_version))
    {
        dlclose (handle);
        error = path + " is a CLAP plug-in of version " + juce::String (entry->clap_version.major) + "."
                + juce::String (entry->clap_version.minor) + ", which this host cannot play";
        return {};
    }
    // No Module exists yet, so a failed init is not followed by deinit.
    if (entry->init == nullptr || ! entry->init (path.toRawUTF8()))
    {
        dlclose (handle);
        error = "the CLAP plug-in " + path + " refused to start (its entry's init failed)";
        return {};
    }
    // The private constructor is out of make_shared's reach.
    auto module = std::shared_ptr<Module> (new Module (handle, entry));
    known = module;
    return module;
}

Module::~Module()
{
    // Must precede dlclose, which can unmap deinit's code.
    if (entry->deinit != nullptr)
        entry->deinit();
    dlclose (handle);
}

const clap_plugin_factory_t* Module::factory() const
{
    return entry->get_factory != nullptr ? static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID))
                                         : nullptr;
}

} // namespace render::clap

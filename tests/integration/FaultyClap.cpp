// A CLAP plug-in that fails in the one way its build names (FAULT_<name>), for the render tool's
// messages: an entry that refuses to start, no factory, a factory with nothing in it, an
// effect where an instrument is wanted, a factory that creates nothing, a plug-in that refuses
// to initialise, one that initialises but refuses to activate.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
    const char* instrumentFeatures[] = { CLAP_PLUGIN_FEATURE_INSTRUMENT, nullptr };
    const char* effectFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

#if defined(FAULT_notInstrument)
    const char** features = effectFeatures;
#else
    const char** features = instrumentFeatures;
#endif

    const clap_plugin_descriptor_t descriptor {
        CLAP_VERSION_INIT, "com.vemra-instruments.faulty", "Faulty", "Vemra Instruments", "", "", "", "1.0", "", features
    };

    clap_plugin_t plugin {};

    const clap_plugin_t* create (const clap_plugin_factory_t*, const clap_host_t*, const char* id)
    {
#if defined(FAULT_noPlugin)
        (void) id;
        return nullptr;
#else
        if (std::strcmp (id, descriptor.id) != 0)
            return nullptr;
        plugin.desc = &descriptor;
        plugin.destroy = [] (const clap_plugin_t*) {};
#if defined(FAULT_activateRefuses)
        // A stereo instrument in every other way.
        plugin.init = [] (const clap_plugin_t*) { return true; };
        plugin.activate = [] (const clap_plugin_t*, double, uint32_t, uint32_t) { return false; };
        plugin.get_extension = [] (const clap_plugin_t*, const char* extension) -> const void*
        {
            static const clap_plugin_audio_ports_t ports {
                [] (const clap_plugin_t*, bool input) -> uint32_t { return input ? 0 : 1; },
                [] (const clap_plugin_t*, uint32_t, bool, clap_audio_port_info_t* info)
                {
                    *info = { 0, "Output", CLAP_AUDIO_PORT_IS_MAIN, 2, CLAP_PORT_STEREO, CLAP_INVALID_ID };
                    return true;
                } };
            return std::strcmp (extension, CLAP_EXT_AUDIO_PORTS) == 0 ? &ports : nullptr;
        };
#else
        // Only the build whose plug-in refuses to initialise gets this far.
        plugin.init = [] (const clap_plugin_t*) { return false; };
#endif
        return &plugin;
#endif
    }

    const clap_plugin_factory_t factory {
#if defined(FAULT_emptyFactory)
        [] (const clap_plugin_factory_t*) -> uint32_t { return 0; },
#else
        [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
#endif
        [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
        create
    };
}

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
#if defined(FAULT_entryRefuses)
    [] (const char*) { return false; },
#else
    [] (const char*) { return true; },
#endif
    [] () {},
    [] (const char* id) -> const void*
    {
#if defined(FAULT_noFactory)
        (void) id;
        return nullptr;
#else
        return std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
#endif
    }
};

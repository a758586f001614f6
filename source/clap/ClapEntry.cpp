// The shared object's one exported symbol: CLAP's entry with a factory of one plug-in.

#include "ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
    // The members are set by position, in the order CLAP's struct declares them: count, descriptor
    // by index, creation by id. The count must agree with the one index the second accepts.
    const clap_plugin_factory_t factory {
        [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
        [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
        {
            return index == 0 ? &vemra::clap::descriptor() : nullptr;
        },
        [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
        {
            // Null is tested first because strcmp may not be given one; an id that is not this
            // plug-in's creates nothing.
            if (id == nullptr || std::strcmp (id, vemra::clap::descriptor().id) != 0)
                return nullptr;
            return vemra::clap::createPlugin (host);
        },
    };
}

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* factoryId) -> const void*
    {
        // Hosts ask for factories by id, so an unknown id gets null.
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    },
};

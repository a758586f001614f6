#pragma once

#include <clap/plugin.h>

namespace vemra::clap
{

// The plug-in's descriptor (the factory's one plug-in) and a new instance for a host.
const clap_plugin_descriptor_t& descriptor();
const clap_plugin_t* createPlugin (const clap_host_t* host);

} // namespace vemra::clap

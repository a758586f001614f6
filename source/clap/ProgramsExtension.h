#pragma once

// A CLAP extension of our own: the factory programs, as VST3 hosts and LV2 hosts reach them.
// CLAP 1.1 has no program list of its own, and its hosts keep sounds as whole states; our render
// tool and tests use this to choose program N exactly as a VST3 host's program change does.
// Other hosts never ask for it. Plain C, as every CLAP interface is, so that a host of ours can
// include it without the plug-in's code.

#include <stdbool.h>
#include <stdint.h>

#include <clap/plugin.h>

static const char VEMRA_CLAP_EXT_PROGRAMS[] = "com.vemra-instruments.vemra-duru.programs/1";

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vemra_clap_plugin_programs
{
    // [main-thread] How many factory programs there are.
    uint32_t (*count) (const clap_plugin_t* plugin);

    // [main-thread] Writes the program's name, NUL-terminated, into `name` (at most `capacity`
    // bytes with the NUL). False for an index out of range.
    bool (*get_name) (const clap_plugin_t* plugin, uint32_t index, char* name, uint32_t capacity);

    // [main-thread] Makes the program the current sound, as a host's program change does: the
    // values reach the host as parameter changes (a rescan of values). False for an index out of
    // range, which changes nothing.
    bool (*select) (const clap_plugin_t* plugin, uint32_t index);

    // [main-thread] The program last chosen.
    uint32_t (*current) (const clap_plugin_t* plugin);
} vemra_clap_plugin_programs_t;

#ifdef __cplusplus
}
#endif

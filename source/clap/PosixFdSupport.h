#pragma once

// The host extension "clap.posix-fd-support" of the CLAP interface, which the 1.1.1 headers we
// build against do not carry: the host watches file descriptors for the plug-in on its main
// thread and calls on_fd when one is ready. Declared here as the published interface has it
// (the same names, layout and flags), and only that: the plug-in side's on_fd and the host's
// register_fd, modify_fd and unregister_fd. We use it to hand JUCE's event loop descriptors (the
// X display and the message queue) to the host, so that the editor answers at once instead of
// at the next timer tick.

#include <clap/plugin.h>

static const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support
{
    // [main-thread] A descriptor the plug-in registered is ready.
    void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    // [main-thread] Each returns false if the host could not do it.
    bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

#ifdef __cplusplus
}
#endif

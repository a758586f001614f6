#pragma once

// The host's log extension of CLAP 1.x, which the headers Debian packages do not carry: only
// what our host offers, written from the published interface (the extension's id, its
// severities and its one call).

#include <clap/host.h>

#include <stdint.h>

static const char CLAP_EXT_LOG[] = "clap.log";

enum
{
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log
{
    // [thread-safe]
    void (*log) (const clap_host_t* host, clap_log_severity severity, const char* message);
} clap_host_log_t;

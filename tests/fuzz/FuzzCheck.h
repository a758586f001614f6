#pragma once

// What the fuzz programs share: JUCE's runtime, and a check that stops the run with a message
// libFuzzer shows beside the input that broke it.

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points, which each program defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fuzzSupport
{
    // The parameter tree and the keyboard state expect JUCE's message manager. It lives to the
    // end of the run: libFuzzer leaves through exit(), and tearing JUCE down there gains nothing.
    inline void startJuce()
    {
        // Every instance reads the controller mappings saved as default; the fuzzers' instances
        // look in a folder that does not exist instead of the user's.
        setenv ("XDG_CONFIG_HOME", "/nonexistent/vemra-fuzz-config", 1);
        static auto* runtime = new juce::ScopedJuceInitialiser_GUI();
        (void) runtime;
    }
}

inline void fuzzCheck (bool holds, const char* what, const char* name, float value)
{
    if (holds)
        return;
    std::fprintf (stderr, "\nFUZZ CHECK FAILED: %s (%s = %.9g)\n", what, name, (double) value);
    std::abort();
}

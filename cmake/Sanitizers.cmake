# Sanitizer and fuzzing configurations. Each lives in a build directory of its own and compiles
# everything in it, JUCE's modules included, with the chosen instrumentation:
#
#   -DVEMRA_SANITIZE=address   AddressSanitizer and UndefinedBehaviorSanitizer; any report ends
#                              the program with a failure, so a test that triggers one fails
#   -DVEMRA_SANITIZE=thread    ThreadSanitizer, for the thread test
#   -DVEMRA_FUZZ=ON            with address: the libFuzzer programs of tests/fuzz (clang only)
#
# Use them with CMAKE_BUILD_TYPE=RelWithDebInfo: that configuration's flags are replaced below by
# a light optimisation with line tables, which keeps the reports' stack traces exact and JUCE's
# release behaviour (NDEBUG, no assertions), and JUCE adds no flags of its own to it.

set (VEMRA_SANITIZE "" CACHE STRING "Instrument the whole build: address (ASan with UBSan) or thread (TSan)")
set_property (CACHE VEMRA_SANITIZE PROPERTY STRINGS "" address thread)
option (VEMRA_FUZZ "Build the libFuzzer programs in tests/fuzz (clang, with VEMRA_SANITIZE=address)" OFF)

if (VEMRA_SANITIZE STREQUAL "")
    if (VEMRA_FUZZ)
        message (FATAL_ERROR "VEMRA_FUZZ needs -DVEMRA_SANITIZE=address")
    endif()
    return()
endif()

if (NOT VEMRA_SANITIZE MATCHES "^(address|thread)$")
    message (FATAL_ERROR "VEMRA_SANITIZE is address or thread, not '${VEMRA_SANITIZE}'")
endif()

if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message (FATAL_ERROR "The sanitizer configurations need clang (CC=clang CXX=clang++)")
endif()

# -O1 is what the sanitizers are tuned for: JUCE compiles markedly faster than at -O2 and the
# instrumented tests still run at a usable speed.
foreach (lang C CXX)
    set (CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG")
endforeach()

add_compile_options (-fno-omit-frame-pointer)

if (VEMRA_SANITIZE STREQUAL "address")
    # -fno-sanitize-recover: UBSan's reports are fatal like ASan's, or a test would pass with one.
    set (vemra_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    if (VEMRA_FUZZ)
        # The libraries get libFuzzer's coverage instrumentation but not its main(); the fuzz
        # programs alone link -fsanitize=fuzzer. The other programs run unchanged: the runtime
        # of AddressSanitizer holds empty versions of the coverage callbacks.
        list (APPEND vemra_sanitizer_flags -fsanitize=fuzzer-no-link)
    endif()
else()
    if (VEMRA_FUZZ)
        message (FATAL_ERROR "VEMRA_FUZZ goes with VEMRA_SANITIZE=address")
    endif()
    set (vemra_sanitizer_flags -fsanitize=thread)
endif()

add_compile_options (${vemra_sanitizer_flags})
add_link_options (${vemra_sanitizer_flags})

# JUCE links a plug-in module with --no-undefined, but clang puts the sanitizers' runtimes into
# executables only: the module's calls into them are resolved when a host built with the same
# sanitizers loads it (the renderer and the integration tests). Deferred to the end of the
# top-level file, so that it follows JUCE's own option on the module target.
function (vemra_let_module_find_sanitizer_runtime)
    foreach (module VemraDuru_VST3 VemraDuru_LV2 VemraDuru_CLAP)
        if (TARGET ${module})
            target_link_options (${module} PRIVATE -Wl,-z,undefs)
        endif()
    endforeach()

    # The LV2 host inside JUCE's hosting module (its bundled serd and sord) calls C callbacks
    # through pointers of a slightly different type, which is harmless in C and which UBSan's
    # function check reports; the check stays on for everything else.
    if (VEMRA_SANITIZE STREQUAL "address" AND TARGET vemra_host)
        target_compile_options (vemra_host PRIVATE -fno-sanitize=function)
    endif()
endfunction()
cmake_language (DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vemra_let_module_find_sanitizer_runtime)

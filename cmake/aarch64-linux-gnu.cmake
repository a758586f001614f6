# Cross-building for arm64 (aarch64) on an x86-64 Debian machine, with Debian's cross compiler
# (g++-aarch64-linux-gnu) and the :arm64 multiarch development packages; the programs it builds
# run here under qemu-user, which CTest and gtest_discover_tests call through the emulator below.
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)
set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The programs run with the :arm64 packages' own loader and C library (/lib/ld-linux-aarch64.so.1),
# which the :arm64 libraries they load were built against. No `-L /usr/aarch64-linux-gnu`: the
# cross package's loader with the multiarch libc.so.6 mixes two builds of glibc, and then the
# first thread a program starts hangs in pthread_create.
set (CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Libraries, CMake packages and pkg-config files come from the multiarch folders of the target
# (/usr/lib/aarch64-linux-gnu, through CMAKE_LIBRARY_ARCHITECTURE); programs such as JUCE's
# juceaide from the build machine.
set (ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# JUCE's CMake files come with the build machine's juce-modules-source (its juceaide runs there);
# the modules are sources, compiled for the target like the rest.
file (GLOB vemra_host_juce "/usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake")
if (vemra_host_juce)
    list (GET vemra_host_juce 0 vemra_host_juce)
    get_filename_component (vemra_host_juce "${vemra_host_juce}" DIRECTORY)
    set (JUCE_DIR "${vemra_host_juce}" CACHE PATH "JUCE's CMake package of the build machine")
endif()

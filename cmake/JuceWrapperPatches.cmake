# JUCE's VST3 and LV2 wrappers are compiled into the plug-in from Debian's JUCE sources. Their
# state paths read sizes from a saved state without checking them, in the host, before the
# plug-in's own reader runs, and the VST3 one sends a host's program change back to it in a way
# that overtakes a later state restore; each reason is at the top of its patch in
# cmake/juce-wrappers/. The build compiles a patched copy of each wrapper from the build folder
# instead of the installed file; the installed sources stay untouched, and a JUCE whose wrapper
# no longer matches a patch stops the configuration instead of building unchecked.

find_program (VEMRA_PATCH_PROGRAM patch REQUIRED)

# Replaces `entry` (the wrapper's source for `format`, e.g. juce_audio_plugin_client_VST3.cpp) in
# JUCE's wrapper library with a copy that includes `wrapper` with the patches after it applied in
# their order.
function (vemra_patch_juce_wrapper format entry wrapper)
    set (library juce_audio_plugin_client_${format})
    set (original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/${wrapper}")
    set (folder "${CMAKE_BINARY_DIR}/juce-wrappers/${format}")
    get_filename_component (wrapper_name "${wrapper}" NAME)
    set (patched "${folder}/${wrapper_name}")
    set (patched_entry "${folder}/${entry}")

    file (MAKE_DIRECTORY "${folder}")
    file (COPY_FILE "${original}" "${patched}.new")
    foreach (patch_file ${ARGN})
        execute_process (
            COMMAND "${VEMRA_PATCH_PROGRAM}" --quiet --force --no-backup-if-mismatch --reject-file=- "${patched}.new" "${patch_file}"
            RESULT_VARIABLE failed
            OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if (failed)
            message (FATAL_ERROR "${patch_file} does not apply to ${original}:\n${output}")
        endif()
        set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()
    # Rewritten only when it changed, so that a new configuration rebuilds nothing.
    file (COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
    file (REMOVE "${patched}.new")
    file (CONFIGURE OUTPUT "${patched_entry}" CONTENT "#include \"${wrapper_name}\"\n")
    set_property (DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    get_target_property (sources ${library} INTERFACE_SOURCES)
    list (FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client/${entry}$")
    set_target_properties (${library} PROPERTIES INTERFACE_SOURCES "${sources};${patched_entry}")
    # The wrapper's own relative includes ("../utility/...") resolve from its installed folder.
    get_filename_component (wrapper_folder "${original}" DIRECTORY)
    target_include_directories (${library} INTERFACE "${wrapper_folder}")
endfunction()

vemra_patch_juce_wrapper (VST3 juce_audio_plugin_client_VST3.cpp VST3/juce_VST3_Wrapper.cpp
                          "${CMAKE_CURRENT_LIST_DIR}/juce-wrappers/vst3-component-state.patch"
                          "${CMAKE_CURRENT_LIST_DIR}/juce-wrappers/vst3-host-program-change.patch")
vemra_patch_juce_wrapper (LV2 juce_audio_plugin_client_LV2.cpp LV2/juce_LV2_Client.cpp
                          "${CMAKE_CURRENT_LIST_DIR}/juce-wrappers/lv2-state-string.patch")

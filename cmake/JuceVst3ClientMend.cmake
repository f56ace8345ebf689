# JUCE 7.0.5's VST3 client copies each input bus's channel mapping, a std::vector, on every block
# (ClientBufferMapperData::setUpInputChannels in juce_VST3Common.h, reached from
# JuceVST3Component::processAudio): one heap allocation per block on the audio thread. The VST3 build
# compiles a copy of that header, made here at configure time and mended by the patch beside this
# script, which takes the mapping by reference. The framework's installed files stay as they are.
#
# Only for 7.0.5: later versions fix this themselves, and any other version compiles its own header
# unchanged, so updating the framework drops the mend without further work.
#
# juce_mend_vst3_client (<VST3 target>)

set (juce_vst3_client_patch "${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-channel-mapping.patch")

function (juce_mend_vst3_client target)
    if (NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
        message (STATUS "JUCE ${JUCE_VERSION}: the VST3 client is compiled as the framework ships it")
        return ()
    endif ()

    set (header "juce_audio_processors/format_types/juce_VST3Common.h")
    set (original "${JUCE_MODULES_DIR}/${header}")
    set (mended_root "${CMAKE_BINARY_DIR}/juce_mended")
    set (mended "${mended_root}/${header}")

    get_filename_component (mended_dir "${mended}" DIRECTORY)
    file (MAKE_DIRECTORY "${mended_dir}")

    find_program (PATCH_PROGRAM patch REQUIRED)
    execute_process (
        COMMAND "${PATCH_PROGRAM}" --quiet --forward --output=${mended}.new "${original}" "${juce_vst3_client_patch}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)

    if (NOT patch_result EQUAL 0)
        message (FATAL_ERROR "${juce_vst3_client_patch} does not apply to ${original}:\n${patch_output}")
    endif ()

    # Rewritten only when it changes, so that a new configure does not rebuild the VST3 client.
    file (COPY_FILE "${mended}.new" "${mended}" ONLY_IF_DIFFERENT)
    file (REMOVE "${mended}.new")

    # The client includes the header as <juce_audio_processors/format_types/juce_VST3Common.h>; the
    # mended copy comes first on the include path of this target only.
    target_include_directories (${target} BEFORE PRIVATE "${mended_root}")
    set_property (DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${juce_vst3_client_patch}" "${original}")
endfunction ()

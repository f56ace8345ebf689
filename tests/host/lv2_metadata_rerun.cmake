# Runs the metadata step once more over a copy of the built bundle's description and fails unless
# the text stays exactly as it is: the step must leave mended metadata alone.
#
# cmake -D BUNDLE=<bundle folder> -D SCRATCH=<folder> -D STEP=<Lv2Metadata.cmake>
#       -D PLUGIN_URI=<uri> -D VERSION=<x.y.z> -D PRESET_NAME=<name> -P lv2_metadata_rerun.cmake
cmake_minimum_required (VERSION 3.22)

file (REMOVE_RECURSE "${SCRATCH}")
file (MAKE_DIRECTORY "${SCRATCH}")
file (COPY "${BUNDLE}/dsp.ttl" "${BUNDLE}/manifest.ttl" DESTINATION "${SCRATCH}")

execute_process (
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${SCRATCH}" "-DPLUGIN_URI=${PLUGIN_URI}" "-DVERSION=${VERSION}"
            "-DPRESET_NAME=${PRESET_NAME}" -P "${STEP}"
    RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "the metadata step failed on its own output")
endif ()

foreach (name dsp.ttl manifest.ttl)
    file (SHA256 "${BUNDLE}/${name}" built)
    file (SHA256 "${SCRATCH}/${name}" again)

    if (NOT built STREQUAL again)
        message (FATAL_ERROR "a second run changed ${name}")
    endif ()
endforeach ()

message (STATUS "a second run leaves dsp.ttl and manifest.ttl as they are")

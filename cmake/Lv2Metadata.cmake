# Mends the LV2 metadata that the framework writes next to the plug-in binary after every link
# (juce_lv2_helper: manifest.ttl and dsp.ttl), until the framework writes it right by itself:
#
# - each choice's labels sit at their own index (the framework writes index / (items - 1), while
#   the range and the values a host sends run from 0 to items - 1);
# - the plug-in is filed as an equaliser, and as the project that its name, maintainer and release
#   describe;
# - frequencies, levels and times carry their units;
# - the LV2 version is the product's (the framework turns 1.0.0 into 0.0, which LV2 reserves for
#   experimental plug-ins that hosts hide);
# - the maker's e-mail entry is left out while there is no address (an empty <> resolves to the
#   description file itself);
# - the one program's preset has a name, and the state property it stores is described;
# - the block-length features are optional: the entry point in source/formats/Lv2Entry.cpp supplies
#   what a host with a variable period leaves out (bounded block length, maximum block length,
#   options), and the plug-in reads the nominal block length when the host gives it.
#
# Run as a script after the framework's own step; every change leaves text that is already mended
# as it is, so a second run, or a run after the framework wrote the files again, ends the same.
#
# cmake -D BUNDLE=<bundle folder> -D PLUGIN_URI=<uri> -D VERSION=<x.y.z> -D PRESET_NAME=<name>
#       -P Lv2Metadata.cmake

cmake_minimum_required (VERSION 3.22)

foreach (argument BUNDLE PLUGIN_URI VERSION PRESET_NAME)
    if (NOT DEFINED ${argument})
        message (FATAL_ERROR "Lv2Metadata.cmake needs -D ${argument}=...")
    endif ()
endforeach ()

set (dsp_file "${BUNDLE}/dsp.ttl")
set (manifest_file "${BUNDLE}/manifest.ttl")

foreach (file "${dsp_file}" "${manifest_file}")
    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "no ${file}: the framework's metadata step has not run")
    endif ()
endforeach ()

# The unit of each parameter, by the end of its ID (IDs look like "output" or "b3_freq").
set (unit_hz "(^|_)freq$")
set (unit_db "(^output|_gain|_range|_thresh)$")
set (unit_ms "_(attack|release)$")

# Writes the numbers of the scale points of one statement at their positions 0, 1, 2, ...
# The framework writes them in index order, so a point's position is its index.
function (number_scale_points statement out_var)
    set (result "")
    set (rest "${statement}")
    set (index 0)

    while (TRUE)
        string (FIND "${rest}" "rdf:value " at)
        if (at EQUAL -1)
            break ()
        endif ()

        math (EXPR after "${at} + 10")
        string (SUBSTRING "${rest}" 0 ${after} head)
        string (SUBSTRING "${rest}" ${after} -1 rest)
        string (REGEX REPLACE "^[-+0-9.eE]+" "${index}" rest "${rest}")
        string (APPEND result "${head}")
        math (EXPR index "${index} + 1")
    endwhile ()

    string (APPEND result "${rest}")
    set (${out_var} "${result}" PARENT_SCOPE)
endfunction ()

# Mends one statement of dsp.ttl (the text between two blank lines).
function (mend_parameter statement out_var)
    if (NOT statement MATCHES "^plug:([A-Za-z0-9_]+)\n\ta lv2:Parameter ;")
        set (${out_var} "${statement}" PARENT_SCOPE)
        return ()
    endif ()

    set (id "${CMAKE_MATCH_1}")

    # A switch runs from 0 to 1, so its points are right as written.
    if (statement MATCHES "lv2:scalePoint" AND NOT statement MATCHES "lv2:toggled")
        number_scale_points ("${statement}" statement)
    endif ()

    if (NOT statement MATCHES "units:unit")
        foreach (unit hz db ms)
            if (id MATCHES "${unit_${unit}}")
                string (REPLACE "\trdfs:range atom:Float ;\n"
                                "\trdfs:range atom:Float ;\n\tunits:unit units:${unit} ;\n"
                                statement "${statement}")
            endif ()
        endforeach ()
    endif ()

    set (${out_var} "${statement}" PARENT_SCOPE)
endfunction ()

# LV2 has no major version (the URI plays that part) and reads an odd minor or micro version, or a
# minor version of 0, as a development version. So the product's major and minor numbers together
# make the LV2 minor version and the patch number the micro version: 1.0.0 is 100.0, 1.2.4 is 102.4.
# A release keeps its minor and patch numbers even.
string (REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" version_parts "${VERSION}")
if (NOT version_parts)
    message (FATAL_ERROR "VERSION must read major.minor.patch, not '${VERSION}'")
endif ()
math (EXPR lv2_minor "${CMAKE_MATCH_1} * 100 + ${CMAKE_MATCH_2}")
set (lv2_micro "${CMAKE_MATCH_3}")

#---------------------------------------------------------------------------------------------------
file (READ "${dsp_file}" dsp)
set (mended "")

# Statements are separated by blank lines; the ttl holds no blank line inside a statement.
while (TRUE)
    string (FIND "${dsp}" "\n\n" at)
    if (at EQUAL -1)
        mend_parameter ("${dsp}" statement)
        string (APPEND mended "${statement}")
        break ()
    endif ()

    math (EXPR after "${at} + 2")
    string (SUBSTRING "${dsp}" 0 ${after} statement)
    string (SUBSTRING "${dsp}" ${after} -1 dsp)
    mend_parameter ("${statement}" statement)
    string (APPEND mended "${statement}")
endwhile ()

set (plugin_subject "<${PLUGIN_URI}>\n")
string (FIND "${mended}" "${plugin_subject}" plugin_at)
if (plugin_at EQUAL -1)
    message (FATAL_ERROR "dsp.ttl does not describe ${PLUGIN_URI}")
endif ()

string (SUBSTRING "${mended}" 0 ${plugin_at} parameters)
string (SUBSTRING "${mended}" ${plugin_at} -1 plugin)
string (REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:ParaEQPlugin , doap:Project ;\n" plugin "${plugin}")
string (REGEX REPLACE "\tlv2:minorVersion [0-9]+ ;" "\tlv2:minorVersion ${lv2_minor} ;" plugin "${plugin}")
string (REGEX REPLACE "\tlv2:microVersion [0-9]+ ;" "\tlv2:microVersion ${lv2_micro} ;" plugin "${plugin}")
string (REPLACE "\t\tfoaf:mbox <> ;\n" "" plugin "${plugin}")
string (REPLACE "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n"
                "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"
                plugin "${plugin}")
string (REPLACE "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"
                "\tlv2:requiredFeature\n\t\turid:map ;\n" plugin "${plugin}")
string (REPLACE "\topts:supportedOption\n\t\tbufs:maxBlockLength .\n"
                "\topts:supportedOption\n\t\tbufs:maxBlockLength ,\n\t\tbufs:nominalBlockLength .\n"
                plugin "${plugin}")
if (plugin MATCHES "lv2:requiredFeature[^;.]*(bufs:boundedBlockLength|opts:options)")
    message (FATAL_ERROR "dsp.ttl still requires a block-length feature; the framework's text has changed")
endif ()
set (mended "${parameters}${plugin}")

# The presets store the program number under this property; it was never described.
set (program_property "<${PLUGIN_URI}:Program>")
string (FIND "${mended}" "\n${program_property}\n" described_at)
if (described_at EQUAL -1)
    string (APPEND mended "\n${program_property}\n"
                          "\ta rdf:Property ;\n"
                          "\trdfs:label \"Programm\" ;\n"
                          "\trdfs:range xsd:int .\n")
endif ()

file (READ "${dsp_file}" original)
if (NOT mended STREQUAL original)
    file (WRITE "${dsp_file}" "${mended}")
endif ()

#---------------------------------------------------------------------------------------------------
file (READ "${manifest_file}" manifest)
set (original "${manifest}")
string (REPLACE "\ta pset:Preset ;\n\tlv2:appliesTo <${PLUGIN_URI}> ;\n\trdfs:label \"\" ;\n"
                "\ta pset:Preset ;\n\tlv2:appliesTo <${PLUGIN_URI}> ;\n\trdfs:label \"${PRESET_NAME}\" ;\n"
                manifest "${manifest}")

if (NOT manifest STREQUAL original)
    file (WRITE "${manifest_file}" "${manifest}")
endif ()

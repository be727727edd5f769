# quorlane_add_product(<target>
#     PRODUCT_NAME "Quorlane Ravik" PLUGIN_CODE Rvik
#     [IS_SYNTH] [NEEDS_MIDI_INPUT] [NEEDS_MIDI_OUTPUT]
#     [VST3_CATEGORIES Instrument Synth]
#     SOURCES ... LINK ...)
#
# Builds one product as a standalone program and a VST3 plug-in from the same code, against the
# shared JUCE library. The manufacturer is always Quorlane ("Qrln").
function(quorlane_add_product target)
    cmake_parse_arguments(ARG "IS_SYNTH;NEEDS_MIDI_INPUT;NEEDS_MIDI_OUTPUT"
        "PRODUCT_NAME;PLUGIN_CODE;VERSION;BUNDLE_ID"
        "VST3_CATEGORIES;SOURCES;LINK" ${ARGN})

    if(NOT ARG_VERSION)
        set(ARG_VERSION "${PROJECT_VERSION}")
    endif()
    string(REPLACE " " "" bundle_suffix "${ARG_PRODUCT_NAME}")
    if(NOT ARG_BUNDLE_ID)
        set(ARG_BUNDLE_ID "com.quorlane.${bundle_suffix}")
    endif()

    set(synth FALSE)
    if(ARG_IS_SYNTH)
        set(synth TRUE)
    endif()
    set(midi_in FALSE)
    if(ARG_NEEDS_MIDI_INPUT)
        set(midi_in TRUE)
    endif()
    set(midi_out FALSE)
    if(ARG_NEEDS_MIDI_OUTPUT)
        set(midi_out TRUE)
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "Quorlane"
        BUNDLE_ID "${ARG_BUNDLE_ID}"
        VERSION "${ARG_VERSION}"
        PLUGIN_MANUFACTURER_CODE Qrln
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        FORMATS Standalone VST3
        IS_SYNTH ${synth}
        NEEDS_MIDI_INPUT ${midi_in}
        NEEDS_MIDI_OUTPUT ${midi_out}
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources(${target} PRIVATE ${ARG_SOURCES})
    # No VST2 SDK here, so the VST3 does not claim to replace a VST2 version.
    target_compile_definitions(${target} PUBLIC JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=0 JUCE_VST3_CAN_REPLACE_VST2=0)
    target_link_libraries(${target} PUBLIC quorlane_juce ${ARG_LINK} PRIVATE quorlane_warnings)
endfunction()

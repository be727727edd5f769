# The JUCE modules, each compiled once for the whole suite, in two static libraries:
#
#   quorlane_juce_core  core, events, data structures, audio basics, audio formats and dsp: all that
#                       DSP code, engines and the preset model need. Links no GUI module.
#   quorlane_juce       graphics, GUI, devices, plug-in hosting and the rest, above the core library
#                       (linked PUBLIC, so a target that links quorlane_juce gets both).
#
# A JUCE module target carries its sources as interface sources, and every module that depends on
# it passes them on; linked naively, the upper library would compile the core modules a second
# time. So each module's sources are moved into the one library that owns it and taken off the
# module target, which keeps only its include path, definitions and system libraries. The include
# paths and definitions are re-exported so that consumers see the same configuration.

# qrl_take_module_sources(<library> <module>...): compiles the modules' sources in <library> and
# links the (now source-free) module targets privately for their settings and system libraries.
function(qrl_take_module_sources library)
    foreach(module IN LISTS ARGN)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            target_sources(${library} PRIVATE ${sources})
        endif()
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
        target_link_libraries(${library} PRIVATE juce::${module})
    endforeach()
endfunction()

function(qrl_reexport_settings library)
    target_include_directories(${library} INTERFACE
        $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${library} INTERFACE
        $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    set_target_properties(${library} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

#==================================================================================================
add_library(quorlane_juce_core STATIC)

qrl_take_module_sources(quorlane_juce_core
    juce_core
    juce_events
    juce_data_structures
    juce_audio_basics
    juce_audio_formats
    juce_dsp)

target_link_libraries(quorlane_juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)

# Debian's JUCE builds against the system codecs but does not link them.
pkg_check_modules(QRL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
target_link_libraries(quorlane_juce_core PUBLIC PkgConfig::QRL_CODECS)

target_compile_definitions(quorlane_juce_core
    PUBLIC
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

qrl_reexport_settings(quorlane_juce_core)

#==================================================================================================
add_library(quorlane_juce STATIC)

qrl_take_module_sources(quorlane_juce
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_devices
    juce_audio_processors
    juce_audio_utils
    juce_cryptography
    juce_analytics)

target_link_libraries(quorlane_juce
    PUBLIC
        quorlane_juce_core
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

target_compile_definitions(quorlane_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1)

qrl_reexport_settings(quorlane_juce)

# Our own code builds with warnings on; JUCE's sources do not see these flags.
add_library(quorlane_warnings INTERFACE)
target_compile_options(quorlane_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# The JUCE modules compiled once into one static library that every product, test and benchmark
# links. Module sources are linked PRIVATE so they are compiled here only; the include paths and
# definitions are re-exported so that consumers see the same configuration.

add_library(quorlane_juce STATIC)

target_link_libraries(quorlane_juce
    PRIVATE
        juce::juce_analytics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_core
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)

# Debian's JUCE builds against the system codecs but does not link them.
pkg_check_modules(QRL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
target_link_libraries(quorlane_juce PUBLIC PkgConfig::QRL_CODECS)

target_compile_definitions(quorlane_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_include_directories(quorlane_juce INTERFACE
    $<TARGET_PROPERTY:quorlane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorlane_juce INTERFACE
    $<TARGET_PROPERTY:quorlane_juce,COMPILE_DEFINITIONS>)

set_target_properties(quorlane_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# Our own code builds with warnings on; JUCE's sources do not see these flags.
add_library(quorlane_warnings INTERFACE)
target_compile_options(quorlane_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

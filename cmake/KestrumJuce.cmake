# The JUCE modules the system uses, compiled once into one static library.
find_package(JUCE CONFIG REQUIRED)

add_library(kestrum_juce STATIC)
target_link_libraries(kestrum_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra juce::juce_opengl
    juce::juce_audio_basics juce::juce_audio_formats juce::juce_audio_processors
    juce::juce_recommended_config_flags
  PUBLIC
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

target_compile_definitions(kestrum_juce
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_LOG_ASSERTIONS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

# Re-export what the modules need so our targets can include <juce_*/juce_*.h>.
foreach(prop INTERFACE_COMPILE_DEFINITIONS INTERFACE_INCLUDE_DIRECTORIES)
  foreach(mod juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
              juce_gui_extra juce_opengl juce_audio_basics juce_audio_formats juce_audio_processors)
    get_target_property(values juce::${mod} ${prop})
    if(values)
      set_property(TARGET kestrum_juce APPEND PROPERTY ${prop} ${values})
    endif()
  endforeach()
endforeach()

find_package(PkgConfig REQUIRED)
pkg_check_modules(KESTRUM_X11 REQUIRED IMPORTED_TARGET x11 xext xinerama xrandr xcursor freetype2 gl libcurl)
find_package(Threads REQUIRED)
target_link_libraries(kestrum_juce PUBLIC PkgConfig::KESTRUM_X11 Threads::Threads ${CMAKE_DL_LIBS})

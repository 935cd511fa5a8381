# JUCE comes from Debian's juce-modules-source. Its module targets compile the module sources into every
# consumer, so instead the modules are compiled here once per build tree into two static libraries: one
# without anything graphical for the core, the command-line tool, tests and benchmarks, and one with the
# graphics and GUI modules for the desktop application.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

set(CLOPWRIGHT_JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "Folder holding the JUCE modules")
if(NOT EXISTS "${CLOPWRIGHT_JUCE_MODULES_DIR}/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE modules not found in ${CLOPWRIGHT_JUCE_MODULES_DIR}; run tools/setup.sh")
endif()

# Debian removes JUCE's bundled codecs and builds against the system's libraries instead.
pkg_check_modules(CLOPWRIGHT_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib alsa)
pkg_check_modules(CLOPWRIGHT_JUCE_GUI_LIBS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
find_package(Threads REQUIRED)

set(CLOPWRIGHT_JUCE_CORE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_audio_devices)
set(CLOPWRIGHT_JUCE_GUI_MODULES juce_graphics juce_gui_basics)

function(clopwright_add_juce_library target)
    set(modules ${ARGN})
    set(sources "")
    foreach(module IN LISTS modules)
        list(APPEND sources "${CLOPWRIGHT_JUCE_MODULES_DIR}/${module}/${module}.cpp")
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} SYSTEM PUBLIC "${CLOPWRIGHT_JUCE_MODULES_DIR}")
    foreach(module IN LISTS modules)
        target_compile_definitions(${target} PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_compile_definitions(${target} PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
        $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
    # JUCE's own code is not ours to lint or warn about.
    target_compile_options(${target} PRIVATE -w)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

clopwright_add_juce_library(clopwright_juce_core ${CLOPWRIGHT_JUCE_CORE_MODULES})
target_link_libraries(clopwright_juce_core PUBLIC PkgConfig::CLOPWRIGHT_JUCE_SYSTEM_LIBS Threads::Threads
    ${CMAKE_DL_LIBS} rt)

# Called only when there is a desktop application to build.
function(clopwright_add_juce_gui_library)
    clopwright_add_juce_library(clopwright_juce_gui ${CLOPWRIGHT_JUCE_GUI_MODULES})
    # The GUI modules see the core modules as available too.
    foreach(module IN LISTS CLOPWRIGHT_JUCE_CORE_MODULES)
        target_compile_definitions(clopwright_juce_gui PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_link_libraries(clopwright_juce_gui PUBLIC clopwright_juce_core PkgConfig::CLOPWRIGHT_JUCE_GUI_LIBS)
endfunction()

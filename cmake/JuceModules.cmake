# JUCE comes from Debian's juce-modules-source. Its module targets compile the module sources into every
# consumer, so instead the modules are compiled here once per build tree into two static libraries: one
# without anything graphical for the core, the command-line tool, tests and benchmarks, and one with the
# graphics and GUI modules for the desktop application.
find_package(JUCE CONFIG REQUIRED)

# Third-party code (JUCE, QuickJS) is never instrumented and is compiled with the same definitions in every
# non-debug build, so a sanitizer build may link the libraries another build folder has already compiled
# (tools/test.sh points the sanitize build at the release build's) instead of compiling them a second time.
set(CLOPWRIGHT_PREBUILT_DIR "" CACHE PATH "A build folder whose JUCE and QuickJS libraries to link instead of compiling them")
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

# Defines the library, compiled here or taken from CLOPWRIGHT_PREBUILT_DIR; sets CLOPWRIGHT_JUCE_SCOPE
# in the caller to the keyword that adds usage requirements to it (PUBLIC, or INTERFACE when imported).
function(clopwright_add_juce_library target)
    set(modules ${ARGN})
    set(prebuilt "${CLOPWRIGHT_PREBUILT_DIR}/lib${target}.a")
    # ThreadSanitizer only sees the framework's thread joins, static initialisers and atomics when they are
    # instrumented too; uninstrumented, each reads as a race. So that build compiles JUCE itself.
    if(CLOPWRIGHT_PREBUILT_DIR AND EXISTS "${prebuilt}" AND NOT CLOPWRIGHT_TSAN)
        message(STATUS "${target}: linking ${prebuilt}")
        add_library(${target} STATIC IMPORTED GLOBAL)
        set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${prebuilt}")
        set(scope INTERFACE)
    else()
        set(sources "")
        foreach(module IN LISTS modules)
            list(APPEND sources "${CLOPWRIGHT_JUCE_MODULES_DIR}/${module}/${module}.cpp")
        endforeach()
        add_library(${target} STATIC ${sources})
        # JUCE's own code is not ours to lint or warn about.
        target_compile_options(${target} PRIVATE -w)
        if(CLOPWRIGHT_TSAN)
            target_compile_options(${target} PRIVATE -fsanitize=thread)
        endif()
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        set(scope PUBLIC)
    endif()
    target_include_directories(${target} SYSTEM ${scope} "${CLOPWRIGHT_JUCE_MODULES_DIR}")
    foreach(module IN LISTS modules)
        target_compile_definitions(${target} ${scope} JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_compile_definitions(${target} ${scope}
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
    set(CLOPWRIGHT_JUCE_SCOPE ${scope} PARENT_SCOPE)
endfunction()

clopwright_add_juce_library(clopwright_juce_core ${CLOPWRIGHT_JUCE_CORE_MODULES})
target_link_libraries(clopwright_juce_core ${CLOPWRIGHT_JUCE_SCOPE} PkgConfig::CLOPWRIGHT_JUCE_SYSTEM_LIBS Threads::Threads
    ${CMAKE_DL_LIBS} rt)

# Called only when there is a desktop application to build.
function(clopwright_add_juce_gui_library)
    clopwright_add_juce_library(clopwright_juce_gui ${CLOPWRIGHT_JUCE_GUI_MODULES})
    # The GUI modules see the core modules as available too.
    foreach(module IN LISTS CLOPWRIGHT_JUCE_CORE_MODULES)
        target_compile_definitions(clopwright_juce_gui ${CLOPWRIGHT_JUCE_SCOPE} JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_link_libraries(clopwright_juce_gui ${CLOPWRIGHT_JUCE_SCOPE} clopwright_juce_core PkgConfig::CLOPWRIGHT_JUCE_GUI_LIBS)
endfunction()

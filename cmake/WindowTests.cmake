# Tests that drive the real program on a private virtual X screen (Xvfb, xdotool, ImageMagick, libX11 through
# python3, openbox for the drag tests), and the install layout. Each test has a screen and a hand-over folder
# of its own; they still run one at a time, as together they would starve a two-core machine.
find_program(CLOPWRIGHT_XVFB Xvfb)
find_program(CLOPWRIGHT_XDOTOOL xdotool)
find_program(CLOPWRIGHT_IMPORT import)
find_program(CLOPWRIGHT_PYTHON3 python3)
if(NOT TARGET Clopwright)
    return()
endif()

add_test(NAME install_layout
         COMMAND bash "${CMAKE_SOURCE_DIR}/tests/window/install_layout.sh" "${CMAKE_BINARY_DIR}")
set_tests_properties(install_layout PROPERTIES TIMEOUT 120)

if(NOT CLOPWRIGHT_XVFB OR NOT CLOPWRIGHT_XDOTOOL OR NOT CLOPWRIGHT_IMPORT OR NOT CLOPWRIGHT_PYTHON3)
    message(STATUS "Window tests left out: they need Xvfb, xdotool, ImageMagick and python3 (tools/setup.sh)")
    return()
endif()

# A sanitizer build runs several times slower; every bounded wait stretches with it.
if(CLOPWRIGHT_SANITIZE)
    set(clopwright_wait_scale 4)
else()
    set(clopwright_wait_scale 1)
endif()

# The other end of the window tests' file drags: a small window that offers a file or prints what it receives.
find_package(X11 REQUIRED)
file(GLOB clopwright_droptool_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/droptool/*.cpp")
add_executable(clopwright_droptool ${clopwright_droptool_sources})
target_link_libraries(clopwright_droptool PRIVATE clopwright_juce_gui X11::X11 clopwright_build_options)
target_include_directories(clopwright_droptool PRIVATE "${CMAKE_SOURCE_DIR}")

set(clopwright_bin "$<TARGET_FILE_DIR:Clopwright>")
add_test(NAME window_close_during_render
         COMMAND bash "${CMAKE_SOURCE_DIR}/tests/window/close_during_render.sh" "${clopwright_bin}")
set(clopwright_window_tests window_close_during_render)
# The tour and the hand-over test the interface, not memory: the release build runs them, which keeps a
# two-core CI run short; the sanitizer build runs the close-during-render test, which is about memory.
if(NOT CLOPWRIGHT_SANITIZE)
    add_test(NAME window_tour
             COMMAND bash "${CMAKE_SOURCE_DIR}/tools/tour.sh" "${clopwright_bin}" "${CMAKE_BINARY_DIR}/tour")
    add_test(NAME window_second_instance
             COMMAND bash "${CMAKE_SOURCE_DIR}/tests/window/second_instance.sh" "${clopwright_bin}")
    add_test(NAME window_daily_use
             COMMAND bash "${CMAKE_SOURCE_DIR}/tests/window/daily_use.sh" "${clopwright_bin}"
                     "${CMAKE_BINARY_DIR}/daily_use")
    add_test(NAME window_drag_answers
             COMMAND bash "${CMAKE_SOURCE_DIR}/tests/window/drag_answers.sh" "${clopwright_bin}")
    list(APPEND clopwright_window_tests window_tour window_second_instance window_daily_use window_drag_answers)
endif()
set_tests_properties(${clopwright_window_tests} PROPERTIES
    RESOURCE_LOCK clopwright_instance
    TIMEOUT 900
    ENVIRONMENT "CLOP_WAIT_SCALE=${clopwright_wait_scale}")

# The embedded pictures (gait silhouettes, header picture, icon), drawn by tools/artgen from the sources in
# assets/ at build time. The icon PNGs also land in ${CMAKE_BINARY_DIR}/artwork/ for the installer.
file(GLOB CLOPWRIGHT_ARTGEN_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/artgen/*.cpp")
add_executable(clopwright_artgen ${CLOPWRIGHT_ARTGEN_SOURCES})
target_include_directories(clopwright_artgen PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(clopwright_artgen PRIVATE clopwright_juce_gui clopwright_build_options)

file(GLOB CLOPWRIGHT_ARTWORK_ASSETS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
set(CLOPWRIGHT_ARTWORK_DIR "${CMAKE_BINARY_DIR}/artwork")
set(CLOPWRIGHT_ARTWORK_PNGS "")
foreach(name gait-walk gait-trot gait-canter gait-gallop header
        icon-16 icon-24 icon-32 icon-48 icon-64 icon-128 icon-256)
    list(APPEND CLOPWRIGHT_ARTWORK_PNGS "${CLOPWRIGHT_ARTWORK_DIR}/${name}.png")
endforeach()
set(CLOPWRIGHT_ARTWORK_SOURCES "${CMAKE_BINARY_DIR}/generated/Artwork.cpp")
add_custom_command(
    OUTPUT ${CLOPWRIGHT_ARTWORK_SOURCES} ${CLOPWRIGHT_ARTWORK_PNGS}
    COMMAND clopwright_artgen "${CMAKE_SOURCE_DIR}/assets" "${CLOPWRIGHT_ARTWORK_DIR}"
            ${CLOPWRIGHT_ARTWORK_SOURCES}
    DEPENDS clopwright_artgen ${CLOPWRIGHT_ARTWORK_ASSETS}
    COMMENT "Drawing the artwork")

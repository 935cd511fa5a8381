# cmake --install <build> --prefix <p>: the program with the sound bank beside it (it looks for sounds.bin
# next to its own executable), the desktop entry and the icon at every size the artwork build draws.
include(GNUInstallDirs)

install(TARGETS Clopwright clopwright-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/sounds.bin" DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/clopwright.desktop"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications")
foreach(size 16 24 32 48 64 128 256)
    install(FILES "${CLOPWRIGHT_ARTWORK_DIR}/icon-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps"
            RENAME clopwright.png)
endforeach()

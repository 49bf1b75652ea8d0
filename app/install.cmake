# cmake --install: the program in bin/, the project's own libmtp beside it in lib/ferrily/ (the
# system's libmtp.so.9 lacks the calls Ferrily binds at start-up), the resources where the bundle
# looks for them, and what a Linux desktop reads: the desktop entry, the metainfo, the icons and
# the man page.
include(GNUInstallDirs)

set(_ferrily_private_libs "${CMAKE_INSTALL_LIBDIR}/ferrily")
file(RELATIVE_PATH _ferrily_bin_to_libs "/${CMAKE_INSTALL_BINDIR}" "/${_ferrily_private_libs}")
set_target_properties(ferrily PROPERTIES INSTALL_RPATH "$ORIGIN/${_ferrily_bin_to_libs}")

install(TARGETS ferrily RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The library is built while configuring, so its files are known here.
file(GLOB _ferrily_libmtp "${FERRILY_LIBMTP_DIR}/install/lib/libmtp.so.9*")
install(FILES ${_ferrily_libmtp} DESTINATION "${_ferrily_private_libs}")
# install(FILES) never strips; the package asks for stripped binaries (install/strip).
foreach(_file IN LISTS _ferrily_libmtp)
    if(NOT IS_SYMLINK "${_file}")
        get_filename_component(_name "${_file}" NAME)
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_ferrily_private_libs}/${_name}\"
                    COMMAND_ERROR_IS_FATAL ANY)
            endif()")
    endif()
endforeach()

# Bundle::resources() looks in ../share/ferrily/resources from the program's folder.
install(DIRECTORY resources/ DESTINATION "${CMAKE_INSTALL_DATADIR}/ferrily/resources")

set(FERRILY_SCREENSHOT_URL "${PROJECT_HOMEPAGE_URL}docs/screenshot.png")
configure_file(desktop/${FERRILY_APP_ID}.metainfo.xml.in
    "${FERRILY_DESKTOP_OUT}/${FERRILY_APP_ID}.metainfo.xml" @ONLY)
configure_file(desktop/ferrily.1.in "${FERRILY_DESKTOP_OUT}/ferrily.1" @ONLY)

install(FILES desktop/${FERRILY_APP_ID}.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${FERRILY_DESKTOP_OUT}/${FERRILY_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 16 24 32 48 64 128 256 512)
    install(FILES desktop/icons/${size}.png
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME ${FERRILY_APP_ID}.png)
endforeach()
install(FILES art/app_icon.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME ${FERRILY_APP_ID}.svg)

# Debian wants manual pages compressed, and reproducibly (no name or time in the gzip header).
find_program(FERRILY_GZIP gzip REQUIRED)
execute_process(COMMAND date -u -R -d "${FERRILY_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE FERRILY_RELEASE_STAMP OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(FERRILY_CONTACT "ferrily@orvel.example")
configure_file(desktop/changelog.in "${FERRILY_DESKTOP_OUT}/changelog" @ONLY)
foreach(page ferrily.1 changelog)
    add_custom_command(OUTPUT "${FERRILY_DESKTOP_OUT}/${page}.gz"
        COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$1.gz\"" "${FERRILY_GZIP}"
            "${FERRILY_DESKTOP_OUT}/${page}"
        DEPENDS "${FERRILY_DESKTOP_OUT}/${page}"
        VERBATIM)
endforeach()
add_custom_target(ferrily_docs ALL
    DEPENDS "${FERRILY_DESKTOP_OUT}/ferrily.1.gz" "${FERRILY_DESKTOP_OUT}/changelog.gz")
install(FILES "${FERRILY_DESKTOP_OUT}/ferrily.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${FERRILY_DESKTOP_OUT}/changelog.gz" desktop/copyright
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/ferrily")

# cmake --install: the program in bin/, the project's own libmtp beside it in lib/ferrily/ (the
# system's libmtp.so.9 lacks the calls Ferrily binds at start-up), the resources where the bundle
# looks for them, and the desktop entry with its icon.
include(GNUInstallDirs)

set(_ferrily_private_libs "${CMAKE_INSTALL_LIBDIR}/ferrily")
file(RELATIVE_PATH _ferrily_bin_to_libs "/${CMAKE_INSTALL_BINDIR}" "/${_ferrily_private_libs}")
set_target_properties(ferrily PROPERTIES INSTALL_RPATH "$ORIGIN/${_ferrily_bin_to_libs}")

install(TARGETS ferrily RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The library is built while configuring, so its files are known here.
file(GLOB _ferrily_libmtp "${FERRILY_LIBMTP_DIR}/install/lib/libmtp.so.9*")
install(FILES ${_ferrily_libmtp} DESTINATION "${_ferrily_private_libs}")

# Bundle::resources() looks in ../share/ferrily/resources from the program's folder.
install(DIRECTORY resources/ DESTINATION "${CMAKE_INSTALL_DATADIR}/ferrily/resources")

install(FILES desktop/org.ferrily.Ferrily.desktop
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES resources/AppIcon.png
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps"
        RENAME org.ferrily.Ferrily.png)

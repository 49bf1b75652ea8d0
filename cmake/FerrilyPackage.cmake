# tools/package: one Debian package made by CPack from the install rules (app/install.cmake), so
# the package holds exactly what cmake --install puts on a machine. dpkg-shlibdeps works out the
# library dependencies from the binaries; the private libmtp is searched where it was built.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ferrily")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Ferrily <ferrily@orvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Ferrily moves files between a Linux computer and an Android phone over a USB
cable, with no network, through the phone's file transfer (MTP) mode. It shows
the phone's storage in one window, copies files and folders both ways without
ever overwriting, and receives files shared from the phone's companion app.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${FERRILY_LIBMTP_DIR}/install/lib")
# The udev rules that let a user open the phone, and the tools' device list, come from Debian's
# libmtp packages even though the library itself is the program's own build.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmtp-common, libmtp-runtime")
# Qt's own translations give the standard dialogs' buttons the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

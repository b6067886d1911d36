# The Debian package: `cpack -G DEB` in the build directory. It holds what
# `cmake --install` puts under the prefix, placed under /usr; dpkg-shlibdeps
# finds the libraries it needs at run time.
set(CPACK_PACKAGE_NAME dorvek)
set(CPACK_PACKAGE_VENDOR "The Dorvek developers")
# DORVEK_MAINTAINER is set with the change log (install.cmake).
set(CPACK_PACKAGE_CONTACT "${DORVEK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "graphical program menu on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION
    "Dorvek is a graphical program menu: two menus of 42 entries each, chosen by
letter or mouse, ten tasks on F1 to F10, an entry editor, help pages and a
documentation viewer, on an emulated PC of its own shown in an SDL2 window.")
# A Debian package installs into /usr whatever prefix the build directory
# was configured with; the loader finds its files relative to itself.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is opened only when a window is (dlopen of libSDL2-2.0.so.0), so
# dpkg-shlibdeps cannot see it: named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
# The sample entries' batch files run in the shell; free, top and w come
# from procps (df from coreutils, which every system has).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "procps")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox")
# Packaged binaries carry no symbols; the build keeps DV0594.EXE's debug
# information beside it (DV0594.EXE.debug).
set(CPACK_STRIP_FILES ON)
include(CPack)

# The Debian package, made by cpack -G DEB in a build folder:
# tlfunc_<version>_<arch>.deb with the library, the desktop plugins, the
# manual page, the README and the examples. scripts/package.sh builds it
# with the prefix /usr, so that the library lands in the system's own
# library folder, where Regina finds the module by name.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tlfunc)
set(CPACK_PACKAGE_CONTACT "TLFUNC developers <tlfunc@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "REXX functions for the window list, the text console, a pause and a beep")
set(CPACK_PACKAGE_DESCRIPTION "TLFUNC is a REXX external function package for the Regina interpreter:
34 functions for the desktop's window list, the text console (colours,
cursor, clearing, writing with wrap and scroll, text modes), a pause
and a beep. See tlfunc(7).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_STRIP_FILES ON)
# The library sits in a folder of the dynamic linker's cache.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends and Recommends come from the built libraries, at packaging time.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian_depends.cmake)
set(CPACK_TLFUNC_LIBRARY ${CMAKE_BINARY_DIR}/libtlfunc.so)
set(CPACK_TLFUNC_PLUGINS ${CMAKE_BINARY_DIR}/libtlfunc-x11.so)
if(TLFUNC_WAYLAND)
  list(APPEND CPACK_TLFUNC_PLUGINS ${CMAKE_BINARY_DIR}/libtlfunc-wayland.so)
endif()
set(CPACK_TLFUNC_WORK ${CMAKE_BINARY_DIR}/shlibdeps)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

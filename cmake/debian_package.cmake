# The Debian package, made by cpack -G DEB in a build folder:
# tlfunc_<version>_<arch>.deb with the library, the desktop plugins, the
# manual page, the README and the examples. scripts/package.sh builds it
# with the prefix /usr, so that the library lands in the system's own
# library folder, where Regina finds the module by name.
set(TLFUNC_MAINTAINER "TLFUNC developers <tlfunc@users.noreply.github.com>" CACHE STRING
  "The package's maintainer: name <address>")

# The licence in Debian's machine-readable form, and CHANGES.md as the
# changelog in Debian's form, both beside the README (after cmake --install
# too).
set(copyright ${CMAKE_BINARY_DIR}/copyright)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${copyright} @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
set(changelog ${CMAKE_BINARY_DIR}/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND awk -v package=tlfunc -v maintainer=${TLFUNC_MAINTAINER} -v out=${changelog}
          -f ${CMAKE_SOURCE_DIR}/doc/changelog.awk ${CMAKE_SOURCE_DIR}/CHANGES.md
          ${CMAKE_SOURCE_DIR}/CHANGES.md
  COMMAND gzip -9nf ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGES.md ${CMAKE_SOURCE_DIR}/doc/changelog.awk VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${copyright} ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian asks of a shared library that does not hold for a module
# that interpreters dlopen by name, said once with the reasons (only where
# the package's prefix puts it in lintian's own folder).
# The library names that lintian finds are the ones built, sorted as it
# lists them.
set(sonames libtlfunc)
foreach(plugin ${TLFUNC_PLUGINS})
  get_target_property(name ${plugin} OUTPUT_NAME)
  list(APPEND sonames lib${name})
endforeach()
list(SORT sonames)
list(JOIN sonames " " TLFUNC_SONAMES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides.in ${CMAKE_BINARY_DIR}/lintian-overrides @ONLY)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${CMAKE_BINARY_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tlfunc)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tlfunc)
set(CPACK_PACKAGE_CONTACT "${TLFUNC_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "REXX functions for the window list, the text console, a pause and a beep")
set(CPACK_PACKAGE_DESCRIPTION "TLFUNC is a REXX external function package for the Regina and Open
Object Rexx 5 interpreters: 34 functions for the desktop's window list,
the text console (colours, cursor, clearing, writing with wrap and
scroll, text modes), a pause and a beep. Regina and ooRexx load it by
RxFuncAdd; ooRexx also as a native package, by ::requires 'tlfunc'
LIBRARY. See tlfunc(7).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_STRIP_FILES ON)
# strip leaves the compilers' .comment, which lintian counts as unneeded.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/strip_comments.cmake)
# The library sits in a folder of the dynamic linker's cache.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends and Recommends come from the built libraries, at packaging time.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/debian_depends.cmake)
set(CPACK_TLFUNC_LIBRARY ${CMAKE_BINARY_DIR}/libtlfunc.so)
set(CPACK_TLFUNC_PLUGINS "")
foreach(plugin ${TLFUNC_PLUGINS})
  get_target_property(name ${plugin} OUTPUT_NAME)
  list(APPEND CPACK_TLFUNC_PLUGINS ${CMAKE_BINARY_DIR}/lib${name}.so)
endforeach()
set(CPACK_TLFUNC_WORK ${CMAKE_BINARY_DIR}/shlibdeps)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

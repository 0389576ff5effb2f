# Read by cpack: the package's relations, from the shared libraries that the
# built files need, as dpkg-shlibdeps names them. The library's own are
# Depends. The desktop plugins' (xcb, libwayland-client) and ALSA (loaded at the first tone)
# are Recommends: without them the package still works, with an empty
# window list and the terminal bell. So is Regina, Debian's REXX
# interpreter: the library runs under whichever loads it (ooRexx, which
# Debian lacks, too), but a user needs one.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

function(needed_packages file result)
  file(MAKE_DIRECTORY ${CPACK_TLFUNC_WORK}/debian)
  file(TOUCH ${CPACK_TLFUNC_WORK}/debian/control)
  execute_process(COMMAND dpkg-shlibdeps -O -e ${file}
    WORKING_DIRECTORY ${CPACK_TLFUNC_WORK}
    OUTPUT_VARIABLE found ERROR_VARIABLE complaint RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${file} (is dpkg-dev installed?): ${complaint}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
  string(REPLACE ", " ";" found "${found}")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

needed_packages(${CPACK_TLFUNC_LIBRARY} depends)
set(plugins)
foreach(plugin IN LISTS CPACK_TLFUNC_PLUGINS)
  needed_packages(${plugin} needed)
  list(APPEND plugins ${needed})
endforeach()
list(REMOVE_DUPLICATES plugins)
set(recommends)
foreach(relation IN LISTS plugins)
  string(REGEX REPLACE " .*" "" name "${relation}")
  if(NOT depends MATCHES "(^|;)${name}( |;|$)")
    list(APPEND recommends "${relation}")
  endif()
endforeach()
list(APPEND recommends libasound2 regina-rexx)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommends}")

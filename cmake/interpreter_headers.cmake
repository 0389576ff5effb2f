# The interpreters' own headers, which only tests and benchmarks use: the
# layout test sets the library's declarations of the SAA API and of ooRexx's
# native package interface beside them, and ooRexx's typed-routine peer is
# built with them. Each is left out, saying so, where its header is absent.
find_path(REGINA_INCLUDE_DIR rexxsaa.h)
if(REGINA_INCLUDE_DIR)
  message(STATUS "Regina's rexxsaa.h, for the layout test: ${REGINA_INCLUDE_DIR}")
else()
  message(STATUS "Regina's rexxsaa.h not found (libregina3-dev): its layout test skips")
endif()
set(OOREXX_INCLUDE_DIR "" CACHE PATH "ooRexx's include folder (oorexxapi.h), if not OOREXX_HOME/include")
set(oorexx_api_include "")
foreach(folder "${OOREXX_INCLUDE_DIR}" "${OOREXX_HOME}/include")
  if(NOT oorexx_api_include AND folder AND EXISTS "${folder}/oorexxapi.h")
    set(oorexx_api_include ${folder})
  endif()
endforeach()
if(oorexx_api_include)
  message(STATUS "ooRexx's oorexxapi.h, for the layout test and a benchmark peer: ${oorexx_api_include}")
else()
  message(STATUS "ooRexx's oorexxapi.h not found (set OOREXX_HOME): its layout test skips")
endif()

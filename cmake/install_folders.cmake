# Run by cmake --install before anything is copied: appends to RECORD the
# folders of FOLDERS (relative to the prefix) and their parents up to the
# prefix that do not exist yet, so that the uninstall target removes again
# what the install made, and only that, once it is empty.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()   # a staging folder (cpack), not an install
endif()
set(made)
foreach(folder IN LISTS FOLDERS)
  set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
  while(NOT EXISTS "${path}")
    list(APPEND made "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
foreach(path IN LISTS made)
  file(APPEND "${RECORD}" "${path}\n")
endforeach()

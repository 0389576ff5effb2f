# Run by cpack on the staged files: the libraries without the .comment
# section (compiler versions), as Debian's own packages are stripped.
file(GLOB_RECURSE libraries "${CPACK_TEMPORARY_DIRECTORY}/*.so")
foreach(library IN LISTS libraries)
  execute_process(COMMAND objcopy --remove-section=.comment ${library} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# GNOME Shell extensions in both of their forms: GNOME 45 and later load ES
# modules, GNOME 43 and 44 the older imports form, and neither loads the
# other. Each extension is kept as an ES module; the older form is made from
# it by platform/linux/gnome/extension/older_form.awk.

# Which form an install ships: that of the gnome-shell found here, else that
# of this Debian release (13 has GNOME 48, 12 has GNOME 43).
set(gnome_form_default modules)
find_program(GNOME_SHELL_PROGRAM gnome-shell)
if(GNOME_SHELL_PROGRAM)
  execute_process(COMMAND ${GNOME_SHELL_PROGRAM} --version OUTPUT_VARIABLE gnome_shell_version
                  ERROR_QUIET TIMEOUT 20)
  if(gnome_shell_version MATCHES "GNOME Shell ([0-9]+)" AND CMAKE_MATCH_1 LESS 45)
    set(gnome_form_default imports)
  endif()
elseif(EXISTS /etc/debian_version)
  file(READ /etc/debian_version debian_version)
  if(debian_version MATCHES "^([0-9]+)" AND CMAKE_MATCH_1 LESS 13)
    set(gnome_form_default imports)
  endif()
endif()
set(TLFUNC_GNOME_EXTENSION_FORM ${gnome_form_default} CACHE STRING
    "The form of the GNOME Shell extension that is installed: modules (GNOME 45 and later) or imports (43 and 44)")
set_property(CACHE TLFUNC_GNOME_EXTENSION_FORM PROPERTY STRINGS modules imports)
if(NOT TLFUNC_GNOME_EXTENSION_FORM MATCHES "^(modules|imports)$")
  message(FATAL_ERROR "TLFUNC_GNOME_EXTENSION_FORM is modules or imports, not ${TLFUNC_GNOME_EXTENSION_FORM}")
endif()

# The releases each form declares in shell-version: strings, compared by
# their major number; a release not named is refused as out of date.
set(gnome_versions_imports [["43", "44"]])
set(gnome_versions_modules [["45", "46", "47", "48", "49"]])

# tlfunc_gnome_extension(TARGET UUID FOLDER OUT): the extension in FOLDER
# (extension.js, an ES module, and metadata.json.in) made in both forms, as
# OUT/modules/UUID/ and OUT/imports/UUID/, by the target TARGET (built by
# default). The metadata's @TLFUNC_GNOME_UUID@ and
# @TLFUNC_GNOME_SHELL_VERSIONS@ are filled in for each form.
function(tlfunc_gnome_extension target uuid folder out)
  set(outputs)
  set(TLFUNC_GNOME_UUID ${uuid})
  set(TLFUNC_GNOME_EXTENSION_VERSION ${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR})
  foreach(form modules imports)
    set(dir ${out}/${form}/${uuid})
    set(TLFUNC_GNOME_SHELL_VERSIONS ${gnome_versions_${form}})
    configure_file(${folder}/metadata.json.in ${dir}/metadata.json @ONLY)
    list(APPEND outputs ${dir}/extension.js)
  endforeach()
  add_custom_command(OUTPUT ${out}/modules/${uuid}/extension.js
    COMMAND ${CMAKE_COMMAND} -E copy ${folder}/extension.js ${out}/modules/${uuid}/extension.js
    DEPENDS ${folder}/extension.js VERBATIM)
  # Written under another name first, so that a failed run leaves nothing
  # that looks made.
  set(older ${out}/imports/${uuid}/extension.js)
  set(converter ${CMAKE_SOURCE_DIR}/platform/linux/gnome/extension/older_form.awk)
  add_custom_command(OUTPUT ${older}
    COMMAND sh -c "awk -f \"$0\" \"$1\" > \"$2.new\"" ${converter} ${folder}/extension.js ${older}
    COMMAND ${CMAKE_COMMAND} -E rename ${older}.new ${older}
    DEPENDS ${folder}/extension.js ${converter} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

set(TLFUNC_GNOME_UUID switch-list@tlfunc)
set(gnome_extensions ${CMAKE_BINARY_DIR}/gnome-extension)
tlfunc_gnome_extension(gnome_extension ${TLFUNC_GNOME_UUID}
  ${CMAKE_SOURCE_DIR}/platform/linux/gnome/extension ${gnome_extensions})
message(STATUS "GNOME Shell extension: installed in its ${TLFUNC_GNOME_EXTENSION_FORM} form "
               "(TLFUNC_GNOME_EXTENSION_FORM=modules for GNOME 45 and later, imports for 43 and 44)")

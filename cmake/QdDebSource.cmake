# Prepares a dependency's source tree in the build folder: a clean copy of the
# Debian source package unpacked by scripts/fetch-sources, our patch series
# applied in order, then our added files laid over it.  The copy is redone
# whenever the series, a patch or an added file changes.
#
#   qd_prepare_source(<package> <our folder> <out var>)
#     <package>     Debian source package name (lua5.1, luabind, irrlicht)
#     <our folder>  third_party/<x>: may hold patches/series + patches and files/
#     <out var>     receives the prepared tree's path

set(QD_DEPS_SRC "$ENV{HOME}/.cache/qd-deps/src" CACHE PATH
    "Folder where scripts/fetch-sources unpacks Debian source packages")
if(DEFINED ENV{QD_DEPS_CACHE})
  set(QD_DEPS_SRC "$ENV{QD_DEPS_CACHE}/src" CACHE PATH "" FORCE)
endif()

find_program(QD_PATCH_PROGRAM patch REQUIRED)

function(qd_prepare_source package ours outvar)
  set(marker "${QD_DEPS_SRC}/${package}.dir")
  if(NOT EXISTS "${marker}")
    message(FATAL_ERROR "Source of ${package} not found in ${QD_DEPS_SRC}; run scripts/fetch-sources first")
  endif()
  file(STRINGS "${marker}" clean_name LIMIT_COUNT 1)
  set(clean "${QD_DEPS_SRC}/${clean_name}")
  if(NOT IS_DIRECTORY "${clean}")
    message(FATAL_ERROR "${clean} is missing; run scripts/fetch-sources again")
  endif()

  set(patches)
  set(series "${ours}/patches/series")
  if(EXISTS "${series}")
    file(STRINGS "${series}" lines)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#")
        continue()
      endif()
      list(APPEND patches "${ours}/patches/${line}")
    endforeach()
  endif()
  file(GLOB_RECURSE added LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${ours}/files" "${ours}/files/*")
  list(SORT added)

  # Fingerprint of everything that shapes the prepared tree.
  set(fp "${clean_name}")
  foreach(f IN LISTS patches)
    file(SHA256 "${f}" h)
    string(APPEND fp ";${f}=${h}")
  endforeach()
  foreach(f IN LISTS added)
    file(SHA256 "${ours}/files/${f}" h)
    string(APPEND fp ";${f}=${h}")
  endforeach()
  string(SHA256 fp "${fp}")

  set(dest "${CMAKE_BINARY_DIR}/deps/${package}")
  set(stamp "${CMAKE_BINARY_DIR}/deps/${package}.stamp")
  set(old "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" old)
  endif()
  if(NOT old STREQUAL fp OR NOT IS_DIRECTORY "${dest}")
    message(STATUS "Preparing ${package} from ${clean}")
    file(REMOVE_RECURSE "${dest}")
    file(COPY "${clean}/" DESTINATION "${dest}" PATTERN ".pc" EXCLUDE)
    foreach(p IN LISTS patches)
      execute_process(
        COMMAND "${QD_PATCH_PROGRAM}" -p1 --binary --forward --batch --no-backup-if-mismatch -i "${p}"
        WORKING_DIRECTORY "${dest}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0)
        file(REMOVE "${stamp}")
        message(FATAL_ERROR "Patch ${p} does not apply to ${package}:\n${out}")
      endif()
    endforeach()
    foreach(f IN LISTS added)
      get_filename_component(d "${dest}/${f}" DIRECTORY)
      file(COPY "${ours}/files/${f}" DESTINATION "${d}")
    endforeach()
    file(WRITE "${stamp}" "${fp}")
  endif()

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} "${marker}")
  if(EXISTS "${series}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${series}")
  endif()
  foreach(f IN LISTS added)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ours}/files/${f}")
  endforeach()
  set(${outvar} "${dest}" PARENT_SCOPE)
endfunction()

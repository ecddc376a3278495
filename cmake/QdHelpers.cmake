# Warnings for the project's own code.  Third-party targets do not call this.
function(qd_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wno-unused-parameter
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
endfunction()

# Adds every child folder that has a CMakeLists.txt, in name order.  Folders
# that only group others (qd1/, tests/, compat/ ...) use this, so each area
# owns its own CMakeLists.txt and nothing else needs editing to add one.
function(qd_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(d IN LISTS children)
    if(IS_DIRECTORY "${d}" AND EXISTS "${d}/CMakeLists.txt")
      add_subdirectory("${d}")
    endif()
  endforeach()
endfunction()

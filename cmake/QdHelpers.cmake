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

# qd_luabind_pch(<target>): the target's sources that include luabind compile
# with a precompiled header of the engine's and luabind's headers (about
# half of a registration unit's time and memory goes into reading them);
# its other sources compile as before.  ccache is told that the header's
# definitions and time macros do not matter, so such units stay cached.
function(qd_luabind_pch target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(users 0)
  foreach(s IN LISTS srcs)
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${dir}")
    set(hits "")
    if(abs MATCHES "\\.(cpp|cc|cxx)$")
      file(STRINGS "${abs}" hits REGEX "^#include <luabind/" LIMIT_COUNT 1)
    endif()
    if(hits)
      math(EXPR users "${users} + 1")
    else()
      set_source_files_properties("${abs}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(users GREATER 0)
    target_precompile_headers(${target} PRIVATE <irrlicht.h> <luabind/luabind.hpp>)
    qd_pch_ccache(${target})
  endif()
endfunction()

# qd_pch_ccache(<target>): the target compiles with a precompiled header;
# ccache is told that the header's definitions and time macros do not
# matter, so its units stay cached.
function(qd_pch_ccache target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
endfunction()

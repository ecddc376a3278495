# Sanitizers for the whole build (QD_SANITIZE):
#   OFF     none (fuzz replays still use the address and undefined-behaviour
#           sanitizers on their own)
#   ON      address and undefined behaviour, with leak checking at exit; the
#           first report of undefined behaviour ends the program, so it fails
#           the test that ran into it
#   thread  the thread sanitizer; the fuzz replays are left out of this build
#
# qd_dependency_suppressions holds the suppressions for dependencies
# (common/sanitizer/); every program of a sanitized build and every fuzz
# program links it.
set(QD_SANITIZE OFF CACHE STRING "Sanitizers for the whole build: OFF, ON (address + undefined) or thread")
set_property(CACHE QD_SANITIZE PROPERTY STRINGS OFF ON thread)

add_library(qd_dependency_suppressions OBJECT
  "${CMAKE_CURRENT_LIST_DIR}/../common/sanitizer/dependency_suppressions.cpp")

if(QD_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  link_libraries(qd_dependency_suppressions)
elseif(QD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  link_libraries(qd_dependency_suppressions)
endif()

# What the fuzz replays, and the test programs that run sanitized in every
# build (label `sanitized`), are compiled with.
set(QD_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# qd_always_sanitize(<target>): compiles and links the target with the
# address and undefined-behaviour sanitizers whatever QD_SANITIZE says.  The
# thread-sanitized build cannot mix them in: leave such targets out there.
function(qd_always_sanitize target)
  target_compile_options(${target} PRIVATE ${QD_FUZZ_SANITIZE})
  target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  target_link_libraries(${target} PRIVATE qd_dependency_suppressions)
endfunction()

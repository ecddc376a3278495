# QD_BUILD_FUZZERS in a gcc build (as CI does): the libFuzzer programs' own
# objects compile with clang through a launcher (cmake/qd-clang-launch) and
# link with clang against the libraries the gcc build has (fuzz/CMakeLists.txt).
# Read before the tests, whose always-sanitized qd2 lifetime test links the
# fuzzers' display library in that build (tests/qd2/game).
#   QD_FUZZ_REPLAY_FLAVOUR  the flavour the replays (and the tests that share
#                           reader sources with them) link: "fuzzer" there,
#                           "replay" everywhere else
#   qd_fuzz_clang(<target>) compiles (and, for a program, links) the target
#                           with clang there, and does nothing elsewhere
# There the objects compile without optimisation.  The libFuzzer programs are
# only linked in that build, and the replays run their seeds under the same
# sanitizers either way; clang's optimiser takes most of a sanitized unit's
# time (the bindings target's engine unit: 40 s at -O2 and at -O1, 9 s at
# -O0), far more than the replays then lose.  The fuzzers that scripts/fuzz
# runs come optimised from a clang build of their own.
set(QD_FUZZ_CLANG_LAUNCH "")
if(QD_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  if(QD_SANITIZE)
    message(FATAL_ERROR "QD_BUILD_FUZZERS with gcc links the fuzzers against the gcc libraries, "
      "which cannot be sanitized by gcc (QD_SANITIZE=${QD_SANITIZE}); build the fuzzers with clang "
      "(scripts/check-fuzzers)")
  endif()
  find_program(QD_CLANG_C clang)
  find_program(QD_CLANG_CXX clang++)
  if(NOT QD_CLANG_C OR NOT QD_CLANG_CXX)
    message(FATAL_ERROR "QD_BUILD_FUZZERS needs clang and clang++ (scripts/setup installs them)")
  endif()
  set(launch "${CMAKE_CURRENT_LIST_DIR}/qd-clang-launch")
  set(cache -)
  if(CCACHE_PROGRAM)
    set(cache "${CCACHE_PROGRAM}")
  endif()
  set(QD_FUZZ_CLANG_LAUNCH_C "${launch}" "${cache}" "${QD_CLANG_C}")
  set(QD_FUZZ_CLANG_LAUNCH "${launch}" "${cache}" "${QD_CLANG_CXX}")
endif()

set(QD_FUZZ_REPLAY_FLAVOUR replay)
if(QD_FUZZ_CLANG_LAUNCH)
  set(QD_FUZZ_REPLAY_FLAVOUR fuzzer)
endif()

function(qd_fuzz_clang target)
  if(QD_FUZZ_CLANG_LAUNCH)
    set_target_properties(${target} PROPERTIES
      C_COMPILER_LAUNCHER "${QD_FUZZ_CLANG_LAUNCH_C}"
      CXX_COMPILER_LAUNCHER "${QD_FUZZ_CLANG_LAUNCH}"
      CXX_LINKER_LAUNCHER "${QD_FUZZ_CLANG_LAUNCH}")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

// Runs a program to its end for tests: standard input from a string, standard
// output and error captured.
#pragma once

#include <string>
#include <vector>

namespace qdtest {

struct ProgramResult {
  int exit_code = -1;  // -1 when the program could not start or was killed
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with the arguments argv[1...] in `workdir` (empty:
// the current folder).
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::string& workdir = "");

}  // namespace qdtest

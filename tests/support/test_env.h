// The environment every test process runs in: SDL on its offscreen driver,
// OpenAL Soft on its null back end, and HOME with the XDG folders inside a
// private temporary folder, so no test touches the user's files.
#pragma once

#include <string>

namespace qdtest {

// Sets the variables above; called by the shared main() before any test.
void SetUpProcessEnvironment();

// Only HOME and the XDG folders, inside a private temporary folder removed at
// exit (part of the above; the benchmarks' main() calls it alone).
void SetUpPrivateHome();

// The temporary HOME of this test process.
const std::string& TempHome();

// A fresh, empty folder under the temporary HOME, named after `hint`.
std::string MakeTempDir(const std::string& hint);

// Whole-file helpers for fixtures.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace qdtest

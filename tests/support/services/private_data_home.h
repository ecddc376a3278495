// Programs outside the test runner (benchmarks, fuzz replays) that touch the
// Steam stand-in's files: point XDG_DATA_HOME at a private temporary folder
// once per process, removed again at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qdtest {

// `prefix` names the folder under /tmp, e.g. "qd-steam-fuzz".
inline void UsePrivateDataHome(const char* prefix) {
  static std::string folder;
  if (!folder.empty()) return;
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return;
  folder = pattern;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
}

}  // namespace qdtest

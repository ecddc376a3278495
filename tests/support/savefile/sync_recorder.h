// Records the syncs of the atomic save writer (common/savefile): for each,
// the file or folder the synced descriptor names and what the target file
// held at that moment, so that a test sees both syncs and their order
// around the rename.  One recorder at a time; the syncs may come from a job
// thread that has finished before the test reads them.
#pragma once

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/savefile/AtomicFile.h"
#include "support/test_env.h"

namespace qdtest {

class SyncRecorder {
 public:
  struct Sync {
    std::string path;    // canonical
    std::string target;  // the target's bytes then ("<none>" when absent)
  };

  explicit SyncRecorder(const std::string& target) {
    std::lock_guard<std::mutex> lock(Mutex());
    Target() = target;
    Log().clear();
    atomicfile::testing::SetSyncCall(&Record);
  }
  ~SyncRecorder() { atomicfile::testing::SetSyncCall(nullptr); }
  SyncRecorder(const SyncRecorder&) = delete;
  SyncRecorder& operator=(const SyncRecorder&) = delete;

  std::vector<Sync> Syncs() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Log();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::string& Target() {
    static std::string t;
    return t;
  }
  static std::vector<Sync>& Log() {
    static std::vector<Sync> log;
    return log;
  }
  static int Record(int fd) {
    char link[PATH_MAX] = {};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    std::lock_guard<std::mutex> lock(Mutex());
    const std::string target = Target();
    Log().push_back({n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string(),
                     std::filesystem::exists(target) ? ReadFile(target) : std::string("<none>")});
    return ::fsync(fd);
  }
};

}  // namespace qdtest

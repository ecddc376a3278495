/*
 * Finds the user's home, documents and data folders and the program's own folder, and creates
 * folder paths. Each lookup tries the environment first where a variable exists, then falls back
 * to system records or a fixed place under the home folder. An empty string means not found, so
 * callers must test for it before appending to the result.
 */
#include "paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compat::paths {
namespace {

// An unset variable and an empty one both give an empty string.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

// One value of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".  Only
// "$HOME/..." and absolute paths are valid there.
std::string UserDirsEntry(const std::string& key, const std::string& home) {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) {
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    if (line.compare(p, key.size(), key) != 0) continue;
    p += key.size();
    // The '=' must follow the key directly, so a longer name that begins with the key does not
    // match.
    if (p >= line.size() || line[p] != '=') continue;
    std::string value = line.substr(p + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) return {};
      // With home "/home/user", "$HOME/Documents" becomes "/home/user/Documents".
      value = home + value.substr(5);
    }
    // A value that is still relative is passed over and the search goes on.
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

std::string StripTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return StripTrailingSlashes(home);
  // Without HOME, the user database entry of the real user id is used.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return StripTrailingSlashes(pw->pw_dir);
  return {};
}

std::string DocumentsFolder() {
  std::string docs = Env("XDG_DOCUMENTS_DIR");
  if (!docs.empty() && docs[0] == '/') return StripTrailingSlashes(docs);
  const std::string home = HomeFolder();
  docs = UserDirsEntry("XDG_DOCUMENTS_DIR", home);
  if (!docs.empty()) return StripTrailingSlashes(docs);
  if (home.empty()) return {};
  return home + "/Documents";
}

std::string UserDataFolder() {
  std::string data = Env("XDG_DATA_HOME");
  if (!data.empty() && data[0] == '/') return StripTrailingSlashes(data);
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/.local/share";
}

bool CreateFolderLevels(const std::string& path) {
  if (path.empty()) return false;
  auto make = [](const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // EEXIST covers another process creating the folder between stat and mkdir.
    return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
  };
  // Starts at index 1 so the root is not treated as a level: "/a/b/c" makes "/a" and "/a/b" here
  // and the full path last.
  for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
    if (path[p - 1] == '/') continue;  // "a//b": the same level again
    if (!make(path.substr(0, p))) return false;
  }
  return make(path);
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink adds no terminating null, so the length comes from n.
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  // Keeps the trailing slash, unlike the other folders, so a file name can be appended directly.
  return exe.substr(0, slash + 1);
}

}  // namespace compat::paths

/*
 * Builds the environment a test process runs in and offers file helpers for fixtures.
 * SetUpPrivateHome() makes one temporary folder, keeps its path in g_home and points HOME and the
 * XDG variables at it; an exit handler deletes it. MakeTempDir() and TempHome() read the same
 * g_home, so the set-up has to come first.
 */
#include "support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qdtest {
namespace {

std::string g_home;

void RemoveHome() {
  // Setting QD_KEEP_TEST_HOME, to whatever value, leaves the folder behind for a look after the
  // run.
  if (!g_home.empty() && !std::getenv("QD_KEEP_TEST_HOME")) {
    std::error_code ec;
    fs::remove_all(g_home, ec);
  }
}

}  // namespace

void SetUpPrivateHome() {
  // A second call does nothing, so the process keeps one home.
  if (!g_home.empty()) return;
  std::string tmpl = (fs::temp_directory_path() / "qdtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  g_home = tmpl;
  std::atexit(RemoveHome);

  const struct { const char* name; const char* sub; } xdg[] = {
      {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
      {"XDG_CACHE_HOME", ".cache"},   {"XDG_STATE_HOME", ".local/state"},
      {"XDG_RUNTIME_DIR", "run"},     {"XDG_DOCUMENTS_DIR", "Documents"},
  };
  setenv("HOME", g_home.c_str(), 1);
  for (const auto& x : xdg) {
    fs::path p = fs::path(g_home) / x.sub;
    fs::create_directories(p);
    // Mode 0700 whatever the umask gave; the XDG rules ask this of the runtime folder.
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
    setenv(x.name, p.c_str(), 1);
  }
}

void SetUpProcessEnvironment() {
  SetUpPrivateHome();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  // Mesa's software rasteriser, whatever the machine has.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
#if defined(__SANITIZE_ADDRESS__)
  // The rasteriser's worker threads can be mid-exit when the leak checker
  // stops the world at the end of the program; its tracer then faults now and
  // then on a loaded machine.  Rasterising on the calling thread avoids that.
  setenv("LP_NUM_THREADS", "0", 0);
#endif
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

const std::string& TempHome() { return g_home; }

std::string MakeTempDir(const std::string& hint) {
  static int counter = 0;
  // The counter is shared by all hints: "a" then "b" give a-1 and b-2. With g_home still empty the
  // path would be relative to the working directory.
  fs::path p = fs::path(g_home) / "t" / (hint + "-" + std::to_string(++counter));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qdtest

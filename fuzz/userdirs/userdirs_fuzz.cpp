// A "user-dirs.dirs" file: the documents folder found through it is "" or
// an absolute path, never the file's other entries or a relative one.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "paths/paths.h"

namespace {

// A private home whose config folder holds the file under test.
const std::string& Home() {
  static const std::string home = [] {
    char pattern[] = "/tmp/userdirs_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    const std::string h = made;
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    compat::paths::CreateFolderLevels(h + "/config/");
    return h;
  }();
  return home;
}

}  // namespace

std::vector<std::string> QdFuzzSeeds() {
  return {
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"/srv/music\"\n",
      "  XDG_DOCUMENTS_DIR=/data/docs/\n",
      "XDG_DOCUMENTS_DIR=\"relative\"\nXDG_DOCUMENTS_DIR\nXDG_DOCUMENTS_DIR=\"\nXDG_DOCUMENTS_DIR=\"$HOME\"\n",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::string path = Home() + "/config/user-dirs.dirs";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::string docs = compat::paths::DocumentsFolder();
  if (docs.empty() || docs[0] != '/') std::abort();
  return 0;
}

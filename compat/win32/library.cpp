/*
 * Keeps a process-wide list of named export tables under one mutex and answers library and
 * function lookups from it. Library names are lowered both when registered and when looked up,
 * while export names must match exactly. Unlisting only clears a flag, so an old handle can still
 * be passed in and gets null.
 */
#include "win32/library.h"

#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

struct HINSTANCE__ {
  std::string name;
  win32standin::LibraryExports exports;
  bool listed = true;
};

namespace {

std::mutex g_mutex;

std::string Lower(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Entries are never freed while the process runs, so a handle stays valid.
std::vector<std::unique_ptr<HINSTANCE__>>& Libraries() {
  static std::vector<std::unique_ptr<HINSTANCE__>> libraries;
  return libraries;
}

// The caller holds g_mutex. Unlisted entries are skipped, so registering a removed name again
// makes a new entry, and handles to the old one stay without exports.
HINSTANCE__* Find(const std::string& lowerName) {
  for (auto& l : Libraries())
    if (l->listed && l->name == lowerName) return l.get();
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  return Find(Lower(name));
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!module->listed) return nullptr;
  auto it = module->exports.find(name);
  return it == module->exports.end() ? nullptr : it->second;
}

// Nothing is counted or released; the handle works as before.
BOOL FreeLibrary(HMODULE module) { return module ? TRUE : FALSE; }

namespace win32standin {

void RegisterLibrary(const std::string& name, const LibraryExports& exports) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string key = Lower(name);
  if (HINSTANCE__* l = Find(key)) {
    // Replaced in place, so handles already given out see the new exports.
    l->exports = exports;
    return;
  }
  auto entry = std::make_unique<HINSTANCE__>();
  entry->name = key;
  entry->exports = exports;
  Libraries().push_back(std::move(entry));
}

void UnregisterLibrary(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (HINSTANCE__* l = Find(Lower(name))) l->listed = false;
}

}  // namespace win32standin

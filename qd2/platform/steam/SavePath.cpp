/*
 * Resolves the per-user save root, keeps it with the chosen region folder under one mutex, and
 * turns prefixed save names into real paths. InitializeSaveFolder must come before SetSaveRegion,
 * which creates the region folder beneath the root stored at that moment. SysMapSavePath joins
 * root, region and name on each call, so a region change affects names mapped afterwards.
 */
#include "SavePath.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "paths/paths.h"

namespace {

constexpr char kSavePrefix[] = "savedata0:";
// Less the terminating null: 10 characters.
constexpr size_t kSavePrefixLength = sizeof kSavePrefix - 1;
constexpr char kSaveFolder[] = "/My Games/Brindlecove/KTW";
const char* const kRegionFolders[] = {"", "japanese", "english"};

// Save jobs map names on worker threads while scripts may change the region.
std::mutex g_lock;
std::string g_saveRoot;
std::string g_region;

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// True when a relative save name stays inside its folder.
bool StaysInside(const std::string& rest) {
  if (!rest.empty() && rest[0] == '/') return false;
  size_t start = 0;
  // Walks the levels between slashes, so only a level of exactly ".." is refused: "a/../b" fails
  // at its second level, while "a/..b" passes.
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (rest.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

namespace Steam {

void InitializeSaveFolder() {
  std::string documents = compat::paths::DocumentsFolder();
  std::string root;
  if (!documents.empty()) {
    std::string path = documents + kSaveFolder;
    if (SysMakeDirs(path)) root = path + "/";
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_saveRoot = root;
}

std::string SaveRoot() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_saveRoot;
}

std::string SaveRegionFolder() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_region;
}

void SetSaveRegion(int region) {
  // Region 0 is rejected too, so only ResetSaveFolder goes back to no region.
  if (region != 1 && region != 2) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_region = kRegionFolders[region];
  std::string folder = g_saveRoot + g_region;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) mkdir(folder.c_str(), 0777);  // a failure is ignored
}

void ResetSaveFolder() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_saveRoot.clear();
  g_region.clear();
}

}  // namespace Steam

std::string SysMapSavePath(const std::string& name) {
  if (name.compare(0, kSavePrefixLength, kSavePrefix) != 0) return name;
  // Backslashes are turned first, so that the level check also catches a ".." written with them.
  std::string rest = WithSlashes(name.substr(kSavePrefixLength));
  if (!StaysInside(rest)) return std::string();
  std::lock_guard<std::mutex> hold(g_lock);
  return g_region.empty() ? g_saveRoot + rest : g_saveRoot + g_region + "/" + rest;
}

bool SysIsSavePath(const std::string& name) { return name.find(kSavePrefix) != std::string::npos; }

bool SysMakeDirs(const std::string& path) {
  return compat::paths::CreateFolderLevels(WithSlashes(path));
}

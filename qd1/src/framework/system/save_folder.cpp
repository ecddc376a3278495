#include "framework/system/save_folder.h"

#include <algorithm>

#include "paths/paths.h"

namespace {

// Language folders by index: none, Japanese, English.
const char* const kLanguageFolders[] = {"", "japanese", "english"};
constexpr int kEnglish = 2;
constexpr size_t kMaxPath = 1023;

std::string g_saveRoot;
std::string g_languageFolder;

}  // namespace

bool SaveFolderInit() {
  // The language is chosen first, so a missing save root still puts files
  // into "english/" below the working directory.
  g_languageFolder = kLanguageFolders[kEnglish];
  g_saveRoot.clear();

  const std::string docs = compat::paths::DocumentsFolder();
  if (docs.empty()) return false;
  std::string root = docs + "/My Games/Brindlecove/OSV";
  if (root.size() > kMaxPath || !compat::paths::CreateFolderLevels(root)) return false;

  g_saveRoot = root + "/";
  compat::paths::CreateFolderLevels(g_saveRoot + g_languageFolder);
  return true;
}

void SaveFolderClear() {
  g_saveRoot.clear();
  g_languageFolder.clear();
}

const std::string& SaveRoot() { return g_saveRoot; }

const std::string& LanguageFolder() { return g_languageFolder; }

std::string SaveFilePath(const std::string& name) {
  std::string path = g_saveRoot + g_languageFolder + "/" + name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

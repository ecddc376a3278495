// The per-user save folder: <documents>/My Games/Brindlecove/OSV/ with one
// language folder below it ("english" for this program).  Save files and the
// dated log live in save root + language folder.
#pragma once

#include <string>

// Builds and creates the save root (level by level) and the language folder.
// False when the documents folder is unknown or a level cannot be made; the
// save root is then empty, so files land relative to the working directory.
bool SaveFolderInit();

// Forgets the save root and the language folder (end of the run).
void SaveFolderClear();

// The save root with its trailing '/', or "" when it could not be made.
const std::string& SaveRoot();

// The language folder name: "", "japanese" or "english".
const std::string& LanguageFolder();

// save root + language folder + "/" + name, with every '\\' turned into '/'.
std::string SaveFilePath(const std::string& name);

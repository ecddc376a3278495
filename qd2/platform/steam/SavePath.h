// The per-user save folder and the save-name prefix "savedata0:".
//
// The save root is the documents folder plus "My Games/Brindlecove/KTW/"; the
// scripts choose a region folder ("japanese" or "english") below it.  A name
// beginning "savedata0:" is mapped into that folder, and only into it: a name
// that would climb out ("..") or that is absolute is refused.
#pragma once

#include <string>

namespace Steam {

// Resolves and creates the save root (first step of the platform start-up).
// On failure the save root stays empty, so save names map relative to the
// working folder.
void InitializeSaveFolder();

// The save root with its trailing '/', or "" when it could not be made.
std::string SaveRoot();
// "" (no region), "japanese" or "english".
std::string SaveRegionFolder();

// Region 1 selects "japanese", region 2 "english" (creating the folder under
// the save root when missing); any other value changes nothing.
void SetSaveRegion(int region);

// Forgets the save root and region (tests, and a fresh start).
void ResetSaveFolder();

}  // namespace Steam

// Maps a name beginning "savedata0:" to save root + region folder + "/" +
// the rest (save root + rest without a region); other names come back
// unchanged.  A save name whose rest is absolute or holds a ".." level is
// refused with "", which no open accepts.  "\\" separators become "/".
std::string SysMapSavePath(const std::string& name);

// True when the name holds "savedata0:" anywhere.
bool SysIsSavePath(const std::string& name);

// Creates every missing level of a path ("/" or "\\" separated); false at the
// first level that can neither be found nor made.
bool SysMakeDirs(const std::string& path);

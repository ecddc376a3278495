// Per-user folders on Linux: the documents folder (where save games live),
// the data folder (where platform stand-ins keep their own state) and the
// folder of the running program.  Paths use '/' and carry no trailing '/'
// unless stated.
#pragma once

#include <string>

namespace compat::paths {

// The user's home folder: $HOME, else the password database; "" when unknown.
std::string HomeFolder();

// The documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line
// of user-dirs.dirs in the config folder, else ~/Documents; "" when no home
// folder is known.  The folder is not created.
std::string DocumentsFolder();

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share; "" when unknown.
std::string UserDataFolder();

// Creates `path` one level at a time (each prefix that ends before a '/',
// then the whole path), skipping levels that exist.  False when a level
// cannot be made or exists as something other than a folder.
bool CreateFolderLevels(const std::string& path);

// The folder holding the running program, with a trailing '/'; "" when the
// program's file cannot be read.
std::string ProgramFolder();

}  // namespace compat::paths

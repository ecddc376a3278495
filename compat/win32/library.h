// Run-time libraries by name: LoadLibraryA and GetProcAddress over an
// in-process registry of the libraries this build carries.  A stand-in
// library lists itself (with its exports) through RegisterLibrary; a test
// removes it again to see how the caller copes with its absence.
#pragma once

#include <map>
#include <string>

#include "win32/types.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = void (*)();

// The library of that name (letter case ignored), or null.
HMODULE LoadLibraryA(const char* name);
// The export of that name, or null.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

namespace win32standin {

using LibraryExports = std::map<std::string, FARPROC>;

// Lists (or replaces) a library; LoadLibraryA then finds it.
void RegisterLibrary(const std::string& name, const LibraryExports& exports);
// Takes a library off the list; handles already given out answer no exports.
void UnregisterLibrary(const std::string& name);

}  // namespace win32standin

// The C-runtime level of the file layer, under the engine: files named
// "rb" come from the data archive when it has them (a path holding "winfiles"
// is looked up by the part after it), everything else from the disk.  The
// FILE pointers are C runtime files or archive files; each call sends a file
// to the side it came from.
#pragma once

#include <cstddef>
#include <cstdio>

FILE* SysOpenFile(const char* path, const char* mode);
// Bytes read; -1 at or past the end of an archive file.
int SysReadFile(void* buffer, size_t size, size_t count, FILE* file);
int SysSeekFile(FILE* file, long offset, int origin);
long SysTellFile(FILE* file);
int SysCloseFile(FILE* file);
// 1 when the data archive has the name, else the C runtime's access result
// (0 present, -1 absent).
int SysAccess(const char* path, int mode);
// Deletes the file a (save) name maps to; true whether or not one was there.
bool SysDeleteFile(const char* name);

// The name looked up in the data archive for a path: the text after the
// first "winfiles" (beginning with the character that follows it), else the
// whole path.
const char* SysArchiveLookupName(const char* path);

// The first program's data archive and its C-style file interface.
//
// ArchiveOpen opens the one archive of the process (key built in, no tag
// check, ASCII lower-casing of names); the other calls then read entries by
// name, whole (ArchiveReadFile) or through open files with their own read
// position (ArchiveFileOpen ... ArchiveFileClose).  Entry names are found
// with "/" or "\\" separators, in any letter case, with or without a leading
// "/".  Every call is safe from any thread; two threads must not use one
// open file at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

// The archive file next to the program.
constexpr const char* kArchiveFileName = "qd1_data.bin";

// An open entry.  Its handle number is 0xA0000000 plus a 28-bit counter
// (the first file of a run gets 0xA0000001).  Valid until ArchiveFileClose or
// ArchiveClose; the calls below recognise only files that are still open.
struct ArchiveFile;

// Opens the archive.  False when one is open already or the file is missing,
// unreadable or damaged (a message goes to standard output).
bool ArchiveOpen(const char* path);
// Closes the archive; files still open become invalid.
void ArchiveClose();
bool ArchiveIsOpen();

bool ArchiveFileExists(const char* name);  // false while closed
int ArchiveFileSize(const char* name);     // -1 when absent, 0 while closed
// Reads up to `count` bytes of the entry from its start: the bytes read, -1
// when absent ("not found." message), 0 while closed or for a compressed entry.
int ArchiveReadFile(const char* name, void* dst, size_t count);

// Opens an entry; null when the archive is closed or there is no such entry
// (the handle counter does not move then).
ArchiveFile* ArchiveFileOpen(const char* name);
// Reads size x count bytes at the file's position and moves it on: the bytes
// delivered, -1 at or past the end (position unchanged), 0 while closed, for
// an unknown file ("file not open." message) or a compressed entry.
int ArchiveFileRead(void* dst, size_t size, size_t count, ArchiveFile* file);
// origin 0 start, 1 current, 2 end.  0 when done; -1 while closed, for an
// unknown file, or when the new position would be negative or beyond 2 GiB
// (the position is then unchanged).  Other origins change nothing.
int ArchiveFileSeek(ArchiveFile* file, long offset, int origin);
int ArchiveFileTell(ArchiveFile* file);  // 0 while closed or for an unknown file
bool ArchiveFileClose(ArchiveFile* file);  // true when the file was open

// The handle number of an open file, 0 for an unknown one.
uint32_t ArchiveFileHandle(ArchiveFile* file);

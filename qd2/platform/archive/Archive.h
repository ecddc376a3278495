// The data archive as C-style files.
//
// ArchiveInit opens the program's one data archive; ArchiveOpen then hands
// out an entry as a FILE* that points at a 32-byte FILE-shaped block of the
// interface (fourth 32-bit word: handle number 0xA0000000 plus a 28-bit
// counter), so code written for C runtime files can carry archive files too.
// ArchiveIsHandle tells the two apart by the block's address; the other calls
// accept only blocks of files that are still open.  Entry names are found
// with "/" or "\\" separators, in any letter case, with or without a leading
// "/".  Every call is safe from any thread; each user reads its own file.
#pragma once

#include <cstddef>
#include <cstdio>

// The archive file next to the program.
constexpr const char* kArchivePath = "./qd2_data_en_us.bin";

// Opens the archive with the key string setting.  False when one is open
// already (it stays as it was) or the open fails (nothing stays open).
bool ArchiveInit(const char* path, const char* keyString);
// Closes the archive; files still open become invalid.
void ArchiveTerm();
bool ArchiveIsOpen();

bool ArchiveExists(const char* name);  // false while closed
int ArchiveFileSize(const char* name);  // -1 when absent, 0 while closed

// Opens an entry: null while closed or when there is no such entry.
FILE* ArchiveOpen(const char* name);
// True when `file` is an open archive file (never reads through `file`).
bool ArchiveIsHandle(FILE* file);
// Reads size x count bytes at the file's position and moves it on: the bytes
// delivered (not items), -1 at or past the end (position unchanged), 0 while
// closed, for a compressed entry, or for an unknown file ("file not open.").
int ArchiveRead(void* dst, size_t size, size_t count, FILE* file);
// origin 0 start, 1 current, 2 end.  -1 while closed or for an unknown file;
// otherwise 0.  The position is taken unclamped: one at or past the end,
// before the start or beyond 2 GiB makes the next read answer -1.  Other
// origins change nothing.
int ArchiveSeek(FILE* file, long offset, int origin);
int ArchiveTell(FILE* file);   // 0 while closed or for an unknown file; held to the int range
bool ArchiveClose(FILE* file);  // true when an open file was closed

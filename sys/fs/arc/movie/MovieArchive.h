// What the movie source filter needs of the program it is built into: the
// data archive as C-style files (each program defines these functions over
// its own archive interface, see qd1/src/framework/movie and
// qd2/platform/movie) and the hooks of its reader thread.
#pragma once

#include <cstddef>

namespace sys::fs::arc::movie {

// An open archive entry of the program.
struct ArchiveEntry;

// The encoding archive names are converted to from UTF-16 (an iconv name).
extern const char* const kArchiveNameEncoding;

bool ArchiveIsOpen();
// Null when there is no such entry.
ArchiveEntry* ArchiveOpen(const char* name);
// Bytes delivered; -1 at or past the end of the entry.
int ArchiveRead(void* dst, size_t size, size_t count, ArchiveEntry* file);
// 0 when done, -1 otherwise.
int ArchiveSeek(ArchiveEntry* file, long offset, int origin);
// -1 when there is no such entry.
int ArchiveFileSize(const char* name);
bool ArchiveClose(ArchiveEntry* file);

// The reader thread's surroundings, set by the program at start-up: a step
// run first on the thread (the crash-dump translator), the global quit flag,
// and the fatal-error exit for an exception in the loop.  Null members are
// skipped (an escaping exception then ends the process).
struct ReaderHooks {
  void (*threadStart)() = nullptr;
  bool (*quitRequested)() = nullptr;
  void (*fatalError)() = nullptr;  // must not return
};
void SetReaderHooks(const ReaderHooks& hooks);
const ReaderHooks& GetReaderHooks();

}  // namespace sys::fs::arc::movie

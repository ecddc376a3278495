// The movie source filter's archive functions over qd1's archive files;
// names are code page 932.
#include "qd1/src/framework/archive/Archive.h"
#include "sys/fs/arc/movie/MovieArchive.h"

namespace sys::fs::arc::movie {

const char* const kArchiveNameEncoding = "CP932";

// The leading :: reaches the program's own archive function; without it the name would resolve to
// this one and call itself without end.
bool ArchiveIsOpen() { return ::ArchiveIsOpen(); }
// ArchiveEntry stands for ArchiveFile towards the filter: the pointer is cast here and cast back
// in the functions below, so it must not be dereferenced as an ArchiveEntry.
ArchiveEntry* ArchiveOpen(const char* name) { return reinterpret_cast<ArchiveEntry*>(::ArchiveFileOpen(name)); }
int ArchiveRead(void* dst, size_t size, size_t count, ArchiveEntry* file) {
  return ::ArchiveFileRead(dst, size, count, reinterpret_cast<ArchiveFile*>(file));
}
int ArchiveSeek(ArchiveEntry* file, long offset, int origin) {
  return ::ArchiveFileSeek(reinterpret_cast<ArchiveFile*>(file), offset, origin);
}
int ArchiveFileSize(const char* name) { return ::ArchiveFileSize(name); }
bool ArchiveClose(ArchiveEntry* file) { return ::ArchiveFileClose(reinterpret_cast<ArchiveFile*>(file)); }

}  // namespace sys::fs::arc::movie

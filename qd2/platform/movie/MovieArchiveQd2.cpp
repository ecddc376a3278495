// The movie source filter's archive functions over qd2's FILE-shaped
// archive interface; names are UTF-8.
#include "qd2/platform/archive/Archive.h"
#include "sys/fs/arc/movie/MovieArchive.h"

namespace sys::fs::arc::movie {

// Forwards the movie source filter's archive calls to the global archive functions of the same
// names, changing only the handle type.
const char* const kArchiveNameEncoding = "UTF-8";

// The leading :: is essential here and below: without it the call would find this function itself
// and recurse.
bool ArchiveIsOpen() { return ::ArchiveIsOpen(); }
ArchiveEntry* ArchiveOpen(const char* name) { return reinterpret_cast<ArchiveEntry*>(::ArchiveOpen(name)); }
int ArchiveRead(void* dst, size_t size, size_t count, ArchiveEntry* file) {
  return ::ArchiveRead(dst, size, count, reinterpret_cast<FILE*>(file));
}
int ArchiveSeek(ArchiveEntry* file, long offset, int origin) {
  return ::ArchiveSeek(reinterpret_cast<FILE*>(file), offset, origin);
}
int ArchiveFileSize(const char* name) { return ::ArchiveFileSize(name); }
bool ArchiveClose(ArchiveEntry* file) { return ::ArchiveClose(reinterpret_cast<FILE*>(file)); }

}  // namespace sys::fs::arc::movie

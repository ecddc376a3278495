// Replacing a file on disk so that a reader, a crash or a power cut finds
// either the old file or the whole new one, for the save writers of both
// programs.  The bytes go to a temporary file beside the target
// ("<name>.tmp-XXXXXX"), which is synced, renamed over the target, and the
// folder is synced.  A writer holds a lock on its temporary file while it
// works; temporaries of the same target whose writer died (a crash, a power
// cut) are found by that lock and removed by the next write.  A failed write
// removes its temporary and leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace atomicfile {

enum class WriteResult {
  kWritten,
  kCannotCreate,  // the temporary file could not be made (no folder, no room, no rights)
  kFailed,        // writing, syncing or renaming failed; the old file is untouched
};

// Writes the pieces, in order, as the new contents of `path`, with the
// permission bits `mode` (applied as given, not masked).
struct Piece {
  const void* data;
  size_t size;
};
WriteResult ReplaceFile(const std::string& path, const Piece* pieces, size_t count, mode_t mode);
inline WriteResult ReplaceFile(const std::string& path, const void* data, size_t size, mode_t mode) {
  const Piece piece{data, size};
  return ReplaceFile(path, &piece, 1, mode);
}

// `requested` less the process's umask (what a plain open would give).  The
// umask is read on the first call, which briefly sets it: make that call
// while the process has one thread (a namespace-scope constant will do).
mode_t NewFileMode(mode_t requested);

// Removes the temporaries of `path` that no writer holds; done by every write
// before it starts its own.
void RemoveStaleTemporaries(const std::string& path);

namespace testing {
// Makes every write fail once `bytes` bytes of it have been written (-1, the
// default, turns this off).
void FailWritesAfter(long bytes);
// The call that syncs the temporary file before its rename and the folder
// after it (::fsync; null puts it back): a test's own call sees which
// descriptors are synced, and when.
void SetSyncCall(int (*sync)(int fd));
}  // namespace testing

}  // namespace atomicfile

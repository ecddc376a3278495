#include "common/savefile/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace atomicfile {
namespace {

std::atomic<long> g_failAfter{-1};
std::atomic<int (*)(int)> g_sync{&::fsync};

int Sync(int fd) { return g_sync.load()(fd); }

constexpr char kTempMark[] = ".tmp-";
constexpr size_t kTempRandom = 6;  // the XXXXXX of mkstemp

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes everything (honouring the injected failure); false on any error.
bool WriteAll(int fd, const char* data, size_t size, long* written) {
  while (size > 0) {
    size_t chunk = size;
    const long limit = g_failAfter;
    if (limit >= 0) {
      if (*written >= limit) return false;
      chunk = std::min(chunk, static_cast<size_t>(limit - *written));
    }
    const ssize_t n = ::write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    *written += n;
  }
  return true;
}

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new temporary file beside `path`, locked, or -1.  A cleaner of another
// writer may remove a name between its creation and the lock: then the
// name no longer leads to the file, and a fresh one is made.
int CreateTemporary(const std::string& path, std::string* temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    *temp = path + kTempMark + std::string(kTempRandom, 'X');
    const int fd = ::mkostemp(temp->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX) == 0 && SameFile(fd, *temp)) return fd;
    ::close(fd);
  }
  return -1;
}

void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // The rename is done either way; a file system that cannot sync folders
  // (EINVAL) keeps it as well as it can.
  Sync(dir);
  ::close(dir);
}

}  // namespace

mode_t NewFileMode(mode_t requested) {
  // The umask can only be read by setting it: read once, on the first call
  // (callers make that at start-up, before threads could create files).
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return requested & ~mask;
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string prefix = NameOf(path) + kTempMark;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + kTempRandom || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string stale = folder + "/" + name;
    const int fd = ::open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer at work holds the lock; a dead one held it no longer.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, stale)) ::unlink(stale.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

WriteResult ReplaceFile(const std::string& path, const Piece* pieces, size_t count, mode_t mode) {
  if (path.empty()) return WriteResult::kCannotCreate;
  RemoveStaleTemporaries(path);
  std::string temp;
  const int fd = CreateTemporary(path, &temp);
  if (fd < 0) return WriteResult::kCannotCreate;
  long written = 0;
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t i = 0; ok && i < count; ++i)
    ok = WriteAll(fd, static_cast<const char*>(pieces[i].data), pieces[i].size, &written);
  ok = ok && Sync(fd) == 0;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  // Closing last releases the lock only once the name is settled; after the
  // sync it has nothing left to lose.
  ::close(fd);
  if (!ok) return WriteResult::kFailed;
  SyncFolder(FolderOf(path));
  return WriteResult::kWritten;
}

namespace testing {
void FailWritesAfter(long bytes) { g_failAfter = bytes; }
void SetSyncCall(int (*sync)(int fd)) { g_sync = sync ? sync : &::fsync; }
}  // namespace testing

}  // namespace atomicfile

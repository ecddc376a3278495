/*
 * Wraps a POSIX file descriptor for whole reads and writes: Open sets fd_, Read and Write loop
 * over partial transfers, and Close or the destructor gives the descriptor back. Reads and writes
 * on a closed file fail without a system call.
 */
#include "framework/savefile/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "framework/system/log.h"

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600;
}  // namespace

CFile::~CFile() {
  if (fd_ >= 0) ::close(fd_);
}

int CFile::Open(const std::string& path, int mode) {
  if (fd_ >= 0) Close();
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  const int flags = mode == kModeWrite ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  // A mode other than the two known ones takes the same failure path as a file that cannot be
  // opened.
  int fd = (mode == kModeRead || mode == kModeWrite) ? ::open(p.c_str(), flags | O_CLOEXEC, 0644) : -1;
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {  // a folder is no file
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    LogPrint("Can not open \"%s\n", p.c_str());
    return kFailure;
  }
  fd_ = fd;
  path_ = p;
  return 0;
}

int CFile::Reopen() { return kFailure; }

bool CFile::Close() {
  if (fd_ < 0) return false;
  const int r = ::close(fd_);
  // Cleared even when close reports an error, so the descriptor number, which may be reused, is
  // not closed twice.
  fd_ = -1;
  return r == 0;
}

bool CFile::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  uint32_t done = 0;
  bool ok = fd_ >= 0;
  while (ok && done < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of file is success with a short count: asking 100 bytes of a 60-byte file gives true
      // and 60, so callers compare the count.
      ok = n == 0;
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  if (bytesRead) *bytesRead = done;
  return ok;
}

bool CFile::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten) {
  uint32_t done = 0;
  bool ok = fd_ >= 0;
  while (ok && done < count) {
    const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes fails too, or the loop could go round for ever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return ok;
}

bool CFile::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool CFile::GetLastWriteTime(uint64_t* time) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  std::tm local{};
  if (!localtime_r(&st.st_mtim.tv_sec, &local)) return false;
  // An hour east of UTC, 1970-01-01 00:00 UTC gives 0 + 3600 + 11644473600 = 11644477200 seconds,
  // then scaled to ticks.
  const int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + local.tm_gmtoff + kEpochDifference;
  *time = static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec / 100);
  return true;
}

#include "SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "IrrFile.h"
#include "SaveCrc16.h"
#include "steam/SavePath.h"

namespace {

std::atomic<long> g_failAfter{-1};

// Saves get the permissions any new file of the process gets (0666 less the
// umask), not the temporary file's 0600.  Read once at start-up, before any
// thread could create files meanwhile.
const mode_t kSaveMode = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}();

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

}  // namespace

std::string ReadSaveFile(const std::string& name) {
  IrrFile* file = IrrFileOpen(name.c_str(), "r");
  if (!file) return kSaveNone;
  std::string bytes;
  bool ok = IrrFileSeek(file, 0, SEEK_END) == 0;
  const long size = ok ? IrrFileTell(file) : -1;
  ok = ok && size >= 0 && IrrFileSeek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = IrrFileRead(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  IrrFileClose(file);
  if (!ok) return kSaveError;
  return ParseSaveFile(bytes.data(), bytes.size());
}

std::string SaveDiskPath(const std::string& name) {
  std::string path = SysMapDataName(SysMapSavePath(name));
  if (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) path.erase(0, 2);
  return path;
}

bool WriteSaveFile(const std::string& path, const std::string& payload) {
  if (path.empty()) return false;
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  fchmod(fd, kSaveMode);

  const uint16_t crc = SaveCrc16(payload);
  const char header[4] = {char(crc & 0xFF), char(crc >> 8), 0, 0};
  long written = 0;
  bool ok = WriteAll(fd, header, sizeof header, &written) &&
            WriteAll(fd, payload.data(), payload.size(), &written);
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

namespace save::testing {
void FailWritesAfter(long bytes) { g_failAfter = bytes; }
}  // namespace save::testing

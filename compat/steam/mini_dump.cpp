// Crash dumps of the stand-in.  WriteMiniDump runs inside a signal handler,
// possibly after a fault inside malloc or under the stand-in's own lock: it
// takes no lock, allocates nothing and calls only async-signal-safe
// functions.  Everything it needs (the file's path, the comment) is prepared
// beforehand in fixed buffers.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "paths/paths.h"
#include "steam/steam.h"
#include "steam/steam_state.h"
#include "steam/steam_testing.h"

namespace compat::steam {
namespace {

constexpr std::size_t kCommentBytes = 256;
constexpr int kKeptDumps = 16;

struct DumpRecord {
  uint32_t exceptionCode;
  uint32_t buildId;
  char comment[kCommentBytes];
};

// The path of the dump file in two slots: a new path is written into the
// slot not in use, then published, so a crash meanwhile reads a whole one.
char g_paths[2][PATH_MAX];
std::atomic<int> g_activePath{-1};
std::mutex g_prepareMutex;  // between preparing threads only
std::string g_storageName = AppDefinition{}.storageName;

char g_comment[kCommentBytes];
DumpRecord g_records[kKeptDumps];
std::atomic<int> g_recordCount{0};

void CopyText(char* out, std::size_t size, const char* text) {
  std::size_t n = text ? std::strlen(text) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// Appends text, a hexadecimal or a decimal number to a fixed buffer.
struct LineBuffer {
  char bytes[64 + kCommentBytes];
  std::size_t used = 0;

  void Text(const char* s) {
    while (*s && used < sizeof bytes) bytes[used++] = *s++;
  }
  void Hex8(uint32_t v) {
    for (int shift = 28; shift >= 0 && used < sizeof bytes; shift -= 4)
      bytes[used++] = "0123456789abcdef"[(v >> shift) & 0xF];
  }
  void Decimal(uint32_t v) {
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n && used < sizeof bytes) bytes[used++] = digits[--n];
  }
};

}  // namespace

void PrepareMiniDumps(const std::string& storageName) {
  std::lock_guard lock(g_prepareMutex);
  if (!storageName.empty()) g_storageName = storageName;
  const std::string data = paths::UserDataFolder();
  const int slot = g_activePath.load() == 0 ? 1 : 0;
  if (data.empty()) {
    g_activePath.store(-1);
    return;
  }
  const std::string dir = data + "/" + g_storageName;
  const std::string file = dir + "/crashdumps.txt";
  if (!paths::CreateFolderLevels(dir) || file.size() >= PATH_MAX) {
    g_activePath.store(-1);
    return;
  }
  CopyText(g_paths[slot], PATH_MAX, file.c_str());
  g_activePath.store(slot);
}

void SetMiniDumpComment(const char* comment) { CopyText(g_comment, sizeof g_comment, comment); }

void WriteMiniDump(uint32_t exceptionCode, const void*, uint32_t buildId) {
  const int index = g_recordCount.fetch_add(1);
  if (index < kKeptDumps) {
    DumpRecord& r = g_records[index];
    r.exceptionCode = exceptionCode;
    r.buildId = buildId;
    CopyText(r.comment, sizeof r.comment, g_comment);
  }
  // Also leave a line on disk, since a crashing program keeps no memory.
  const int slot = g_activePath.load();
  if (slot < 0) return;
  LineBuffer line;
  line.Text("code=0x");
  line.Hex8(exceptionCode);
  line.Text(" build=");
  line.Decimal(buildId);
  line.Text(" comment=");
  line.Text(g_comment);
  if (line.used == 0 || line.bytes[line.used - 1] != '\n') line.Text("\n");
  const int fd = open(g_paths[slot], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (std::size_t done = 0; done < line.used;) {
    const ssize_t n = write(fd, line.bytes + done, line.used - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

namespace detail {

void ResetMiniDumps() {
  g_recordCount.store(0);
  g_comment[0] = '\0';
  PrepareMiniDumps(AppDefinition{}.storageName);
}

}  // namespace detail

namespace testing {

std::vector<MiniDump> MiniDumps() {
  std::vector<MiniDump> dumps;
  const int n = g_recordCount.load();
  for (int i = 0; i < n && i < kKeptDumps; ++i)
    dumps.push_back({g_records[i].exceptionCode, g_records[i].buildId, g_records[i].comment});
  return dumps;
}

}  // namespace testing
}  // namespace compat::steam

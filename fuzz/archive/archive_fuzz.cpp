// Opens arbitrary bytes as a data archive with both programs' settings and,
// when the open succeeds, reads every entry through the reader and through
// the open-file table: in pieces, with seeks, past the end.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/archive/ArchiveHandleTable.h"
#include "common/archive/ArchiveHash.h"
#include "common/archive/ArchiveKeys.h"
#include "common/archive/FileArchive.h"
#include "tools/archive/ArchiveWriter.h"

namespace {

// The input lives in a memory file, opened by path like a real archive.
int g_memFile = -1;
const std::string& FuzzPath() {
  static const std::string path = [] {
    g_memFile = memfd_create("qd_archive_fuzz", 0);
    return "/proc/self/fd/" + std::to_string(g_memFile);
  }();
  return path;
}

// The readers print their messages to standard output; silence them while
// one input runs.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

void Exercise(CFileArchiveWin32& a) {
  std::vector<unsigned char> buf(4096);
  const uint32_t count = a.EntryCount() < 64 ? a.EntryCount() : 64;
  ArchiveHandleTable files;
  for (uint32_t i = 0; i < count; ++i) {
    const ArchiveEntryRecord* e = a.EntryAt(i);
    const uint32_t size = CFileArchiveWin32::EntrySize(e);
    a.ReadEntry(e, buf.data(), buf.size(), 0);
    a.ReadEntry(e, buf.data(), 3, size / 2 + 1);
    a.ReadEntry(e, buf.data(), 100, size);
    ArchiveFileBlock* f = files.Insert(e);
    files.Seek(f, -7, 2);
    files.Read(a, buf.data(), 1, 16, f);
    files.Seek(f, 1, 0);
    files.Read(a, buf.data(), 5, 5, f);
    files.Tell(f);
    files.Remove(f);
  }
  for (const char* name : {"a.png", "image/bg/a.png", "sound/x.ogg", "/", ""}) {
    a.Exists(name);
    a.GetEntrySize(name);
    a.FindFolder(name);
    a.ReadByName(name, buf.data(), 64, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzPath();
  if (ftruncate(g_memFile, 0) != 0) return 0;
  if (size && pwrite(g_memFile, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  QuietStdout quiet;

  CFileArchiveWin32 qd2;
  if (qd2.Open(path.c_str(), kQd2ArchiveKeyString)) Exercise(qd2);
  ArchiveOpenOptions options;
  options.key = kQd1ArchiveKey;
  options.checkTag = false;
  options.names = ArchiveNameRule::kAsciiBytes;
  CFileArchiveWin32 qd1;
  if (qd1.Open(path.c_str(), options)) Exercise(qd1);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  // A small archive of each program, whole and with every kind of damage the
  // writer makes.
  std::vector<std::string> seeds;
  for (int program = 0; program < 2; ++program) {
    for (const auto& [damageName, damage] : ArchiveDamageNames()) {
      ArchiveWriterOptions options = program ? Qd1ArchiveOptions() : Qd2ArchiveOptions();
      options.damage = damage;
      ArchiveWriter w(options);
      w.Add("a.png", "root");
      w.Add("image/bg/a.png", std::string(300, 'x'));
      w.Add("image/bg/b.png", "bb", false);
      w.Add("sound/x.ogg", std::string(40, 's'));
      ArchiveWriterEntry packed;
      packed.name = "movie/m.avi";
      packed.data = "zzzz";
      packed.compressed = true;
      w.Add(packed);
      seeds.push_back(w.Build());
    }
  }
  seeds.push_back(ArchiveWriter(Qd2ArchiveOptions()).Build());  // no entries
  return seeds;
}

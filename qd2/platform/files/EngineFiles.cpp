/*
 * Opens files for the engine through SysOpenFile and hands them back as engine read files. A
 * CSysReadFile wraps the open handle and settles once, at construction, whether its calls go to
 * the archive or to the C runtime. openThroughFileLayer returns that object itself only for
 * streamed packs; other files are read whole, the handle is dropped, and the bytes are served from
 * memory.
 */
#include "EngineFiles.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "MemoryReadFile.h"
#include "SysFile.h"
#include "hooks/SysHooks.h"
#include "pack_format.h"
#include "qd2/platform/archive/Archive.h"

namespace irr {
namespace io {

CSysReadFile* CSysReadFile::open(const io::path& name) {
  FILE* f = SysOpenFile(name.c_str(), "rb");
  if (!f) return nullptr;
  // A folder (or another non-file) opens on the disk too, and its end can lie
  // at an offset of 2^63: it is no file to read.
  struct stat st;
  // The archive test comes first because an archive handle is no real stream and fileno must not
  // be called on it.
  if (!ArchiveIsHandle(f) && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
    SysCloseFile(f);
    return nullptr;
  }
  return new CSysReadFile(f, name);
}

CSysReadFile::CSysReadFile(FILE* file, const io::path& name)
    : File(file), FromArchive(ArchiveIsHandle(file)), Name(name) {
  // The size is the position reached by seeking to the end; if either seek fails it stays 0. The
  // position is put back to the start below.
  if (seek(0, false) && (FromArchive ? ArchiveSeek(File, 0, SEEK_END) : std::fseek(File, 0, SEEK_END)) == 0)
    Size = getPos();
  if (Size < 0) Size = 0;
  seek(0, false);
}

CSysReadFile::~CSysReadFile() {
  if (FromArchive)
    ArchiveClose(File);
  else
    std::fclose(File);
}

s32 CSysReadFile::read(void* buffer, u32 sizeToRead) {
  int n = FromArchive ? ArchiveRead(buffer, 1, sizeToRead, File)
                      : int(std::fread(buffer, 1, sizeToRead, File));
  return n < 0 ? 0 : n;
}

bool CSysReadFile::seek(long finalPos, bool relativeMovement) {
  const int origin = relativeMovement ? SEEK_CUR : SEEK_SET;
  if (FromArchive) {
    // The archive answers a position it cannot take as done and stays; the
    // engine is told the seek failed.
    long target = finalPos;
    if (relativeMovement && __builtin_add_overflow(long(ArchiveTell(File)), finalPos, &target)) return false;
    // Checked before the archive is asked: at position 10, a relative move of -11 gives target -1
    // and is refused with the position unchanged.
    if (target < 0 || target > INT_MAX) return false;
    return ArchiveSeek(File, finalPos, origin) == 0;
  }
  return std::fseek(File, finalPos, origin) == 0;
}

long CSysReadFile::getPos() const { return FromArchive ? ArchiveTell(File) : std::ftell(File); }

IReadFile* openThroughFileLayer(const io::path& name) {
  CSysReadFile* file = CSysReadFile::open(name);
  if (!file) return nullptr;
  if (pack::IsStreamedPackName(name.c_str())) return file;

  const long size = file->getSize();
  auto raw = std::make_shared<std::vector<uint8_t>>(size_t(size));
  // An empty file skips the read, so got equals size and it is not reported as a read error.
  const s32 got = size ? file->read(raw->data(), u32(size)) : 0;
  // Dropped before the result is checked, so no return path below has a handle left to release.
  file->drop();
  if (got != size) {
    SysDebugPrintf("file read error! %s\n", name.c_str());
    return nullptr;
  }
  auto decoded = std::make_shared<std::vector<uint8_t>>();
  switch (pack::DecodeComp(raw->data(), raw->size(), *decoded)) {
    case pack::CompResult::Decoded:
      return new CSharedMemoryReadFile(std::move(decoded), name);
    case pack::CompResult::Damaged:
      SysDebugPrintf("damaged compressed file: %s\n", name.c_str());
      return nullptr;
    case pack::CompResult::NotComp:
      break;
  }
  return new CSharedMemoryReadFile(std::move(raw), name);
}

namespace {

// SysAccess gives 1 for an archive entry and 0 for a disk file it finds, so the test is against -1
// only.
bool existsOnPlatform(const io::path& name) { return SysAccess(name.c_str(), 0) != -1; }

}  // namespace

void installFileLayerHooks() { setFileHooks(openThroughFileLayer, existsOnPlatform); }

}  // namespace io
}  // namespace irr

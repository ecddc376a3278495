/*
 * Reads one archive entry at a time: Open normalizes the name and finds the entry, and a read
 * consumes and closes it, so each further read needs a new Open. Read adds relocation on top of
 * ReadRaw.
 */
#include "framework/file/file_reader.h"

#include <cstring>

#include "framework/file/archive_path.h"
#include "framework/file/sir_block.h"
#include "qd1/src/framework/archive/Archive.h"

// The program's options define the language byte; this weak default (the
// data's own, Japanese) serves programs and tests that link the reader
// without them.
__attribute__((weak)) std::uint8_t g_TextLanguage = 1;

namespace {

constexpr const char kEnglishFolder[] = "us/";

}  // namespace

FileReader::~FileReader() { Close(); }

void FileReader::Close() {
  if (file_) ArchiveFileClose(file_);
  file_ = nullptr;
  open_ = 0;
  size_ = 0;
}

bool FileReader::Open(const char* name) {
  Close();
  open_ = 1;
  char path[sizeof kEnglishFolder - 1 + kArchivePathBytes];
  // The name is written 3 bytes in, leaving room for the folder in front, so one buffer serves
  // both lookups.
  char* const plain = path + sizeof kEnglishFolder - 1;
  if (!name || !NormalizeArchivePath(plain, name)) return false;
  if (g_TextLanguage == 0) {
    std::memcpy(path, kEnglishFolder, sizeof kEnglishFolder - 1);
    if ((file_ = ArchiveFileOpen(path)) != nullptr) {
      // Asked with the path that opened, since the English entry may differ in size from the plain
      // one.
      size_ = static_cast<uint32_t>(ArchiveFileSize(path));
      return true;
    }
  }
  if ((file_ = ArchiveFileOpen(plain)) != nullptr) {
    size_ = static_cast<uint32_t>(ArchiveFileSize(plain));
    return true;
  }
  return false;
}

uint32_t FileReader::Size() const { return open_ ? size_ : 0; }

uint32_t FileReader::ReadRaw(void* buffer, uint32_t count) {
  if (!open_ || !file_ || !buffer) {
    Close();
    return 0;
  }
  const int got = ArchiveFileRead(buffer, 1, count, file_);
  Close();
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

void* FileReader::Read(void* buffer, uint32_t count) {
  const uint32_t got = ReadRaw(buffer, count);
  if (got == 0) return nullptr;
  // The spare room matters: a 100-byte SIR0 block with its list at 90 and 5 fields needs 90 + 4 x
  // 5 = 110 bytes, so a count of 100 gives null.
  return RelocateSirBlock(buffer, got, count);
}

bool FileExists(const char* name) {
  char path[kArchivePathBytes];
  if (!name || !NormalizeArchivePath(path, name)) return false;
  return ArchiveFileExists(path);
}

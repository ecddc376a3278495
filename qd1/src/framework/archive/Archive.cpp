/*
 * Holds the process's single archive and gives it a C-style file interface. Reads by name go
 * straight to the archive, while ArchiveFileOpen puts the entry it finds into the handle table and
 * passes out the table's result as an opaque pointer. Later calls hand that pointer back to the
 * table, which looks it up, and they test g_archive first.
 */
#include "qd1/src/framework/archive/Archive.h"

#include <memory>
#include <mutex>

#include "common/archive/ArchiveHandleTable.h"
#include "common/archive/ArchiveKeys.h"
#include "common/archive/FileArchive.h"

namespace {

// The archive and its open-file table.  Open and close run at start-up and
// shutdown while no other thread uses the archive; the table has its own lock.
std::unique_ptr<CFileArchiveWin32> g_archive;
ArchiveHandleTable g_files;

// The pointer serves only as a lookup key for the table and is not dereferenced here.
const void* BlockOf(ArchiveFile* file) { return file; }

}  // namespace

bool ArchiveOpen(const char* path) {
  if (g_archive) return false;
  auto archive = std::make_unique<CFileArchiveWin32>();
  ArchiveOpenOptions options;
  options.key = kQd1ArchiveKey;
  options.checkTag = false;
  options.names = ArchiveNameRule::kAsciiBytes;
  // The archive becomes the global one only after Open succeeds, so a failed open leaves the state
  // closed and can be tried again.
  if (!archive->Open(path, options)) return false;
  g_files.Clear();
  g_archive = std::move(archive);
  return true;
}

void ArchiveClose() {
  if (!g_archive) return;
  // The table was filled with entries found in the archive, so it is emptied before the archive
  // goes.
  g_files.Clear();
  g_archive.reset();
}

bool ArchiveIsOpen() { return g_archive != nullptr; }

bool ArchiveFileExists(const char* name) { return g_archive && g_archive->Exists(name); }

int ArchiveFileSize(const char* name) { return g_archive ? g_archive->SizeByName(name) : 0; }

int ArchiveReadFile(const char* name, void* dst, size_t count) {
  return g_archive ? g_archive->ReadByName(name, dst, count, 0) : 0;
}

ArchiveFile* ArchiveFileOpen(const char* name) {
  if (!g_archive) return nullptr;
  char canonical[kArchiveNameBuffer];
  g_archive->NormalizeName(name, canonical);
  const ArchiveEntryRecord* entry = g_archive->Find(canonical);
  if (!entry) return nullptr;
  return reinterpret_cast<ArchiveFile*>(g_files.Insert(entry));
}

int ArchiveFileRead(void* dst, size_t size, size_t count, ArchiveFile* file) {
  if (!g_archive) return 0;
  return g_files.Read(*g_archive, dst, size, count, BlockOf(file));
}

int ArchiveFileSeek(ArchiveFile* file, long offset, int origin) {
  return g_archive ? g_files.Seek(BlockOf(file), offset, origin) : -1;
}

int ArchiveFileTell(ArchiveFile* file) { return g_archive ? g_files.Tell(BlockOf(file)) : 0; }

bool ArchiveFileClose(ArchiveFile* file) { return g_archive && g_files.Remove(BlockOf(file)); }

uint32_t ArchiveFileHandle(ArchiveFile* file) { return g_archive ? g_files.Number(BlockOf(file)) : 0; }

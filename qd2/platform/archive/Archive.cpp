/*
 * Holds the one open archive and the table of its open files, and turns C-style file calls into
 * calls on the two. A name is normalized and looked up in the archive, the entry found goes into
 * the table, and the handle the table gives back is what later reads, seeks and closes are looked
 * up by. The archive pointer is tested first, so before ArchiveInit and after ArchiveTerm the
 * calls give their closed answers.
 */
#include "qd2/platform/archive/Archive.h"

#include <memory>

#include "common/archive/ArchiveHandleTable.h"
#include "common/archive/ArchiveHash.h"
#include "common/archive/FileArchive.h"
#include "qd2/platform/memory/SysMemory.h"

namespace {

// Init and Term run on the main thread while no other thread uses the
// archive; the handle table has its own lock and keeps its counter for the
// whole run.
std::unique_ptr<CFileArchiveWin32> g_archive;
ArchiveHandleTable g_files;

}  // namespace

bool ArchiveInit(const char* path, const char* keyString) {
  if (g_archive) return false;
  auto archive = std::make_unique<CFileArchiveWin32>();
  ArchiveOpenOptions options;
  options.key = ArchiveHashName(keyString);
  options.checkTag = true;
  options.names = ArchiveNameRule::kCodePage932;
  options.allocate = &SysMemAlloc;
  options.release = &SysMemFree;
  if (!archive->Open(path, options)) return false;
  // The table is emptied and the archive published only once Open has succeeded, so a failed open
  // leaves g_archive null and ArchiveInit can be tried again.
  g_files.Clear();
  g_archive = std::move(archive);
  return true;
}

void ArchiveTerm() {
  if (!g_archive) return;
  g_archive->Close();
  g_archive.reset();
  g_files.Clear();
}

bool ArchiveIsOpen() { return g_archive != nullptr; }

bool ArchiveExists(const char* name) { return g_archive && g_archive->Exists(name); }

int ArchiveFileSize(const char* name) { return g_archive ? g_archive->GetEntrySize(name) : 0; }

FILE* ArchiveOpen(const char* name) {
  if (!g_archive) return nullptr;
  char normalized[kArchiveNameBuffer];
  g_archive->NormalizeName(name, normalized);
  const ArchiveEntryRecord* entry = g_archive->FindEntry(normalized);
  if (!entry) return nullptr;
  // The cast only lends the block the FILE* type; it is no C runtime stream and must not reach
  // fread or fclose.
  return reinterpret_cast<FILE*>(g_files.Insert(entry));
}

bool ArchiveIsHandle(FILE* file) { return g_archive && g_files.Contains(file); }

int ArchiveRead(void* dst, size_t size, size_t count, FILE* file) {
  if (!g_archive) return 0;
  return g_files.Read(*g_archive, dst, size, count, file);
}

int ArchiveSeek(FILE* file, long offset, int origin) {
  return g_archive ? g_files.Seek(file, offset, origin, ArchiveHandleTable::OutOfRange::kTake) : -1;
}

int ArchiveTell(FILE* file) { return g_archive ? g_files.Tell(file) : 0; }

bool ArchiveClose(FILE* file) { return g_archive && g_files.Remove(file); }

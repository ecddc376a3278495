/*
 * Opens a scrambled archive, keeps its whole index in memory and serves entry lookups and reads
 * from it. Open runs LoadIndex, which fills the index buffer, then CheckIndex, which validates it
 * and sets the table pointers; lookups and reads rely on those checks and do not repeat them. A
 * lookup searches the folder hashes, then the entry hashes of that folder's slice. The records it
 * returns point into the index buffer, so they end with Close. Reads share one open data file, and
 * ReadAt locks around its seek and read.
 */
#include "common/archive/FileArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/archive/ArchiveFormat.h"
#include "common/archive/ArchiveHash.h"

using namespace archive_format;

namespace {

// Size of an open file, or -1.
int64_t FileSize(FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Binary search of `hash` among `count` u32 hashes sorted ascending; the
// index of the match or -1.
int64_t SearchHash(const unsigned char* hashes, uint32_t count, uint32_t hash) {
  // The match, if any, lies in [lo, hi), and count 0 gives -1 at once. Among 10, 20, 30, 40 a
  // search for 20 tries index 2 (30), sets hi to 2, then finds index 1.
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t h = LoadU32(hashes + 4 * size_t{mid});
    if (h == hash) return mid;
    if (h < hash) lo = mid + 1;
    else hi = mid;
  }
  return -1;
}

// Equal neighbours fail too, so a hash in a checked range has one index at most. Zero or one hash
// passes.
bool StrictlyAscending(const unsigned char* hashes, uint32_t count) {
  for (uint32_t i = 1; i < count; ++i)
    if (LoadU32(hashes + 4 * size_t{i - 1}) >= LoadU32(hashes + 4 * size_t{i})) return false;
  return true;
}

}  // namespace

CFileArchiveWin32::~CFileArchiveWin32() { Close(); }

uint32_t CFileArchiveWin32::EntrySize(const ArchiveEntryRecord* e) { return LoadU32(e->bytes + kEntrySize); }
uint32_t CFileArchiveWin32::EntryStoredSize(const ArchiveEntryRecord* e) {
  return LoadU32(e->bytes + kEntryStoredSize);
}
uint32_t CFileArchiveWin32::EntryKey(const ArchiveEntryRecord* e) { return LoadU32(e->bytes + kEntryKey); }
uint64_t CFileArchiveWin32::EntryDataOffset(const ArchiveEntryRecord* e) {
  return LoadU64(e->bytes + kEntryDataOffset);
}
uint8_t CFileArchiveWin32::EntryFlags(const ArchiveEntryRecord* e) { return e->bytes[kEntryFlags]; }
uint32_t CFileArchiveWin32::FolderEntryCount(const ArchiveFolderRecord* f) {
  return LoadU32(f->bytes + kFolderEntryCount);
}
uint32_t CFileArchiveWin32::FolderFirstEntry(const ArchiveFolderRecord* f) {
  return LoadU32(f->bytes + kFolderFirstEntry);
}

bool CFileArchiveWin32::Open(const char* path, const char* keyString) {
  ArchiveOpenOptions options;
  options.key = ArchiveHashName(keyString);
  options.checkTag = true;
  options.names = ArchiveNameRule::kCodePage932;
  return Open(path, options);
}

bool CFileArchiveWin32::Open(const char* path, const ArchiveOpenOptions& options) {
  // Close comes before the new options are stored, because the old index must go back through the
  // old options' release function.
  Close();
  options_ = options;
  if (!LoadIndex(path)) {
    // LoadIndex can fail after allocating the buffer; it leaves the freeing to this call.
    FreeIndex();
    return false;
  }
  dataFile_ = std::fopen(path, "rb");
  if (!dataFile_) {
    std::printf("file open error!  %s\n", path);
    FreeIndex();
    return false;
  }
  // Measured on the handle that later reads use, so the ranges are checked against the file that
  // is really read.
  const int64_t fileSize = FileSize(dataFile_);
  if (fileSize < 0 || !CheckIndex(static_cast<uint64_t>(fileSize))) {
    std::printf("archive damaged!  %s\n", path);
    Close();
    return false;
  }
  return true;
}

// Reads, descrambles and maps the header and the index.  A file shorter than
// the header or than the index it announces is a read error.
bool CFileArchiveWin32::LoadIndex(const char* path) {
  unsigned char header[kHeaderSize];
  int64_t fileSize = -1;
  size_t got = 0;
  if (FILE* f = std::fopen(path, "rb")) {
    got = std::fread(header, 1, sizeof header, f);
    fileSize = FileSize(f);
    std::fclose(f);
  }
  if (got < kHeaderSize) {
    std::printf("file read error!  %s\n", path);
    return false;
  }
  // Descrambled in place from position 0, since the mask depends on the position in the file.
  ArchiveScramble(header, header, sizeof header, options_.key, 0);
  if (options_.checkTag && std::memcmp(header, kTag, sizeof kTag) != 0) return false;

  const uint32_t length = LoadU32(header + kHeaderIndexLength);
  // CheckIndex reads the header fields out of the index buffer, so the index may not be shorter
  // than the header. The upper bound keeps a bad length from causing an allocation larger than the
  // file.
  if (length < kHeaderSize || fileSize < 0 || length > static_cast<uint64_t>(fileSize)) {
    std::printf("archive damaged!  %s\n", path);
    return false;
  }
  index_ = static_cast<unsigned char*>(options_.allocate ? options_.allocate(length) : std::malloc(length));
  if (!index_) {
    std::printf("file read error!  %s\n", path);
    return false;
  }
  indexLength_ = length;
  got = 0;
  if (FILE* f = std::fopen(path, "rb")) {
    // Read from the start of the file again, header included, so offsets in the header count from
    // index_ itself.
    got = std::fread(index_, 1, length, f);
    std::fclose(f);
  }
  if (got < length) {
    std::printf("file read error!  %s\n", path);
    return false;
  }
  ArchiveScramble(index_, index_, length, options_.key, 0);
  return true;
}

// Checks every table, slice and entry range the lookups and reads will use,
// and sets the table pointers.
bool CFileArchiveWin32::CheckIndex(uint64_t fileSize) {
  const uint64_t length = indexLength_;
  const unsigned char* header = index_;

  struct Table {
    const unsigned char* start;
    const unsigned char* hashes;
    const unsigned char* records;
    uint32_t count;
  };
  // Locates one table through its offset in the header and checks that its hashes and records lie
  // inside the index. The sums are 64-bit, so large 32-bit offsets and counts cannot wrap past the
  // comparisons.
  auto table = [&](uint32_t headerField, uint64_t recordSize, Table* out) {
    const uint64_t at = LoadU32(header + headerField);
    if (at + kTableHashes > length) return false;
    const unsigned char* t = index_ + at;
    const uint64_t recordsAt = at + LoadU32(t + kTableRecordOffset);
    const uint32_t count = LoadU32(t + kTableCount);
    if (at + kTableHashes + 4 * uint64_t{count} > length) return false;
    if (recordsAt + recordSize * count > length) return false;
    *out = {t, t + kTableHashes, index_ + recordsAt, count};
    return true;
  };
  Table folders{}, files{};
  if (!table(kHeaderFolderTable, kFolderRecordSize, &folders)) return false;
  if (!table(kHeaderFileTable, kEntryRecordSize, &files)) return false;
  // Folder hashes must ascend over the whole table, entry hashes only within each folder's slice,
  // because those are the ranges SearchHash is given.
  if (!StrictlyAscending(folders.hashes, folders.count)) return false;

  const auto* folderRecords = reinterpret_cast<const ArchiveFolderRecord*>(folders.records);
  for (uint32_t i = 0; i < folders.count; ++i) {
    const uint64_t first = FolderFirstEntry(folderRecords + i);
    const uint64_t count = FolderEntryCount(folderRecords + i);
    // This must come before the order check, which reads the hashes of the slice. With 10 files,
    // first 8 and count 3 make 11 and fail.
    if (first + count > files.count) return false;
    if (!StrictlyAscending(files.hashes + 4 * first, static_cast<uint32_t>(count))) return false;
  }

  const uint64_t dataBase = LoadU32(header + kHeaderDataBase);
  const auto* entryRecords = reinterpret_cast<const ArchiveEntryRecord*>(files.records);
  for (uint32_t i = 0; i < files.count; ++i) {
    const ArchiveEntryRecord* e = entryRecords + i;
    const uint64_t offset = EntryDataOffset(e);
    const uint64_t span = std::max(EntrySize(e), EntryStoredSize(e));
    // Sizes and read results are returned as int, with -1 for failure, so a larger size could not
    // be told apart.
    if (EntrySize(e) > static_cast<uint32_t>(INT_MAX)) return false;
    // `offset` is a full 64-bit value; bounding it by the file size first keeps the sum after it
    // from wrapping.
    if (offset > fileSize || dataBase + offset + span > fileSize) return false;
  }

  folderTable_ = folders.start;
  fileTable_ = files.start;
  folderHashes_ = folders.hashes;
  folderRecords_ = folderRecords;
  folderCount_ = folders.count;
  entryHashes_ = files.hashes;
  entryRecords_ = entryRecords;
  entryCount_ = files.count;
  dataBase_ = dataBase;
  return true;
}

void CFileArchiveWin32::FreeIndex() {
  if (index_) {
    // The buffer came from options_.allocate or malloc, so a custom allocator needs its matching
    // release set as well.
    if (options_.release) options_.release(index_);
    else std::free(index_);
  }
  // The table pointers lead into the freed buffer and are cleared with it. A null index_ is what
  // makes lookups and reads answer as closed, and a repeated call finds nothing to free.
  index_ = nullptr;
  indexLength_ = 0;
  folderTable_ = fileTable_ = folderHashes_ = entryHashes_ = nullptr;
  folderRecords_ = nullptr;
  entryRecords_ = nullptr;
  folderCount_ = entryCount_ = 0;
  dataBase_ = 0;
}

void CFileArchiveWin32::Close() {
  if (dataFile_) {
    std::fclose(dataFile_);
    dataFile_ = nullptr;
  }
  FreeIndex();
}

size_t CFileArchiveWin32::NormalizeName(const char* name, char* out) const {
  return ArchiveNormalizeName(name, options_.names, out);
}

const ArchiveFolderRecord* CFileArchiveWin32::FolderByHash(uint32_t folderHash) const {
  if (!index_) return nullptr;
  const int64_t i = SearchHash(folderHashes_, folderCount_, folderHash);
  return i < 0 ? nullptr : folderRecords_ + i;
}

const ArchiveFolderRecord* CFileArchiveWin32::FindFolder(const char* name) const {
  char normalized[kArchiveNameBuffer];
  const size_t length = NormalizeName(name, normalized);
  // "/image/a.png" gives the record of "/image", while "/image" itself gives that of the root.
  return FolderByHash(ArchiveFolderHash(normalized, length));
}

const ArchiveEntryRecord* CFileArchiveWin32::FindEntry(const char* normalized) const {
  const size_t length = std::strlen(normalized);
  const ArchiveFolderRecord* folder = FolderByHash(ArchiveFolderHash(normalized, length));
  if (!folder) return nullptr;
  // Only hashes are compared: "/image/a.png" needs the folder hash of "/image" and the entry hash
  // of the full name. The index found counts from the slice's start, so first 10 and j 2 give
  // entry 12.
  const uint32_t first = FolderFirstEntry(folder);
  const int64_t j = SearchHash(entryHashes_ + 4 * size_t{first}, FolderEntryCount(folder),
                               ArchiveHashName(normalized, length));
  return j < 0 ? nullptr : entryRecords_ + first + j;
}

int CFileArchiveWin32::GetEntrySize(const char* name) const {
  char normalized[kArchiveNameBuffer];
  NormalizeName(name, normalized);
  const ArchiveEntryRecord* e = FindEntry(normalized);
  return e ? static_cast<int>(EntrySize(e)) : -1;
}

bool CFileArchiveWin32::Exists(const char* name) const {
  char normalized[kArchiveNameBuffer];
  NormalizeName(name, normalized);
  return FindEntry(normalized) != nullptr;
}

int CFileArchiveWin32::ReadAt(void* dst, size_t count, uint64_t offset) {
  if (!index_) return -1;
  // Keeps the byte count within the int result.
  count = std::min<size_t>(count, INT_MAX);
  size_t got = 0;
  // Seek and read share the file's single position, so another thread's seek between them would
  // fetch the wrong bytes. A failed seek leaves the result 0.
  Lock();
  if (offset <= static_cast<uint64_t>(INT64_MAX) && fseeko(dataFile_, static_cast<off_t>(offset), SEEK_SET) == 0)
    got = std::fread(dst, 1, count, dataFile_);
  Unlock();
  return static_cast<int>(got);
}

int CFileArchiveWin32::ReadEntry(const ArchiveEntryRecord* entry, void* dst, size_t count, uint32_t position) {
  if (!entry || !index_) return -1;
  const uint32_t size = EntrySize(entry);
  // Also keeps the subtraction below from wrapping. An empty entry answers -1 even at position 0.
  // With size 100 and position 90, a count of 64 is cut to 10.
  if (position >= size) return -1;
  const size_t n = std::min<size_t>(count, size - position);
  if (EntryFlags(entry) & kFlagCompressed) {
    // This reader has no decompressor: refuse without touching the data.
    std::printf("not support lz4 compress.\n");
    return 0;
  }
  // The key and mask follow the position inside the entry, so a read from the middle descrambles
  // from `position` and not from 0.
  const int got = ReadAt(dst, n, dataBase_ + EntryDataOffset(entry) + position);
  // Only the bytes that arrived are descrambled.
  if (got > 0 && (EntryFlags(entry) & kFlagScrambled))
    ArchiveScramble(dst, dst, static_cast<size_t>(got), EntryKey(entry), position);
  return got;
}

int CFileArchiveWin32::ReadByName(const char* name, void* dst, size_t count, uint32_t position) {
  char normalized[kArchiveNameBuffer];
  NormalizeName(name, normalized);
  const ArchiveEntryRecord* e = FindEntry(normalized);
  if (!e) {
    // Shows the name as the caller gave it, not its normalised form.
    std::printf("not found.  \"%s\"\n", name);
    return -1;
  }
  return ReadEntry(e, dst, count, position);
}

// CFileArchiveWin32: the reader of the scrambled data archive (layout in
// ArchiveFormat.h).  It reads and descrambles the index once at Open, checks
// every table, slice and entry range against the index and the file, and
// then serves lookups (two binary searches, no allocation) and entry reads
// (one locked seek-and-read straight into the caller's buffer, descrambled
// there outside the lock).  Lookups may run on any thread once open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "common/archive/ArchiveName.h"

// Owns one lock; the archive's seek-and-read runs under it.
class CLockableItem {
 public:
  CLockableItem() = default;
  CLockableItem(const CLockableItem&) = delete;
  CLockableItem& operator=(const CLockableItem&) = delete;
  virtual ~CLockableItem() = default;

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

 private:
  std::recursive_mutex lock_;
};

// Records inside the descrambled index.  Read them through the accessors of
// CFileArchiveWin32; their fields are unaligned little-endian bytes.
struct ArchiveFolderRecord {
  unsigned char bytes[16];
};
struct ArchiveEntryRecord {
  unsigned char bytes[32];
};

// How one program opens its archive.
struct ArchiveOpenOptions {
  uint32_t key = 0;         // archive key (index and header)
  bool checkTag = true;     // refuse a header whose tag is not "bin."
  ArchiveNameRule names = ArchiveNameRule::kCodePage932;
  // Allocator of the index buffer; null means the C heap.
  void* (*allocate)(size_t) = nullptr;
  void (*release)(void*) = nullptr;
};

class CFileArchiveWin32 : public CLockableItem {
 public:
  CFileArchiveWin32() = default;
  ~CFileArchiveWin32() override;

  // Opens the archive at `path`.  Prints "file read error!", "file open
  // error!" or "archive damaged!" with the path and returns false on failure
  // (a wrong tag fails silently); a failed open leaves the archive closed.
  bool Open(const char* path, const ArchiveOpenOptions& options);
  // The second program's form: the key is the hash of `keyString`, the tag
  // is checked and names follow code page 932.
  bool Open(const char* path, const char* keyString);
  void Close();
  bool IsOpen() const { return index_ != nullptr; }

  // Writes the normalised name into `out` (kArchiveNameBuffer bytes).
  size_t NormalizeName(const char* name, char* out) const;
  // Folder record of the folder `name` lies in, or null.
  const ArchiveFolderRecord* FindFolder(const char* name) const;
  // Entry of an already normalised name, or null.
  const ArchiveEntryRecord* FindEntry(const char* normalized) const;
  const ArchiveEntryRecord* Find(const char* canonical) const { return FindEntry(canonical); }
  // Size of the entry `name` (normalised here), -1 when there is none.
  int GetEntrySize(const char* name) const;
  int SizeByName(const char* name) const { return GetEntrySize(name); }
  bool Exists(const char* name) const;

  // Reads up to `count` bytes of `entry` from `position` into `dst`: the
  // bytes delivered; -1 for no entry or a position at or past the end; 0 for
  // a compressed entry ("not support lz4 compress.", nothing delivered).
  int ReadEntry(const ArchiveEntryRecord* entry, void* dst, size_t count, uint32_t position);
  // FindEntry of the normalised `name`, then ReadEntry; prints
  // "not found.  \"name\"" and returns -1 when there is no such entry.
  int ReadByName(const char* name, void* dst, size_t count, uint32_t position);
  // Reads up to `count` bytes at a file offset under the lock: the bytes
  // read, or -1 while closed.
  int ReadAt(void* dst, size_t count, uint64_t offset);

  // Entry fields.
  static uint32_t EntrySize(const ArchiveEntryRecord* entry);
  static uint32_t EntryStoredSize(const ArchiveEntryRecord* entry);
  static uint32_t EntryKey(const ArchiveEntryRecord* entry);
  static uint64_t EntryDataOffset(const ArchiveEntryRecord* entry);
  static uint8_t EntryFlags(const ArchiveEntryRecord* entry);
  static uint32_t FolderEntryCount(const ArchiveFolderRecord* folder);
  static uint32_t FolderFirstEntry(const ArchiveFolderRecord* folder);

  // The i-th entry record of the file table (null past the end).
  const ArchiveEntryRecord* EntryAt(uint32_t i) const { return i < entryCount_ ? entryRecords_ + i : nullptr; }
  uint32_t FolderCount() const { return folderCount_; }
  uint32_t EntryCount() const { return entryCount_; }
  uint64_t DataBase() const { return dataBase_; }

 private:
  bool LoadIndex(const char* path);
  bool CheckIndex(uint64_t fileSize);
  void FreeIndex();
  const ArchiveFolderRecord* FolderByHash(uint32_t folderHash) const;

  ArchiveOpenOptions options_;
  unsigned char* index_ = nullptr;
  uint32_t indexLength_ = 0;
  const unsigned char* folderTable_ = nullptr;
  const unsigned char* fileTable_ = nullptr;
  uint64_t dataBase_ = 0;
  const unsigned char* folderHashes_ = nullptr;
  const ArchiveFolderRecord* folderRecords_ = nullptr;
  const unsigned char* entryHashes_ = nullptr;
  const ArchiveEntryRecord* entryRecords_ = nullptr;
  uint32_t folderCount_ = 0;
  uint32_t entryCount_ = 0;
  FILE* dataFile_ = nullptr;
};

// Builds data archives that CFileArchiveWin32 reads (layout in
// common/archive/ArchiveFormat.h).  Entries are grouped by folder, folders
// and entries sorted by hash; two names whose hashes collide are refused,
// since the reader could not tell them apart.  For tests the writer can also
// produce archives with one chosen kind of damage.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/archive/ArchiveName.h"

enum class ArchiveDamage {
  kNone,
  kBadTag,               // header tag is not "bin."
  kShortHeader,          // the file ends inside the header
  kIndexPastEnd,         // index length beyond the end of the file
  kIndexBelowHeader,     // index length smaller than the header
  kFolderTableOutside,   // folder table offset at the end of the index
  kFolderCountHuge,      // folder count far beyond the index
  kFileCountHuge,        // entry count far beyond the index
  kFolderRecordsOutside, // folder records start outside the index
  kFileRecordsOutside,   // entry records start outside the index
  kFolderSliceOutside,   // a folder's slice runs past the entry table
  kUnsortedFolders,      // folder hashes out of order
  kUnsortedSlice,        // entry hashes of a folder out of order
  kEntryPastEnd,         // an entry's data lies past the end of the file
  kEntrySizeNegative,    // an entry size that does not fit a signed int
  kTruncatedData,        // the last entry's last byte is missing
};

// Names accepted by --damage and their values.
const std::map<std::string, ArchiveDamage>& ArchiveDamageNames();

struct ArchiveWriterOptions {
  uint32_t key = 0;
  ArchiveNameRule names = ArchiveNameRule::kCodePage932;
  // The first program's file reader rewrites six Shift-JIS characters whose
  // trail byte is 0x5C before a lookup; the writer stores those names the
  // same way.
  bool mapYenTrailBytes = false;
  ArchiveDamage damage = ArchiveDamage::kNone;
};

// The settings each program reads its archive with.
ArchiveWriterOptions Qd1ArchiveOptions();
ArchiveWriterOptions Qd2ArchiveOptions();

struct ArchiveWriterEntry {
  std::string name;  // as given
  std::string data;
  bool scramble = true;
  bool compressed = false;  // only sets the flag (the readers refuse such entries)
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(const ArchiveWriterOptions& options) : options_(options) {}

  // Adds an entry.  False (with `error` set) when its hash collides with an
  // entry of the same folder or its folder's hash with another folder.
  bool Add(const ArchiveWriterEntry& entry, std::string* error = nullptr);
  bool Add(const std::string& name, const std::string& data, bool scramble = true,
           std::string* error = nullptr);
  // Adds every regular file below `folder`, named by its path relative to it
  // with "/" separators.  Names ending with one of `plainSuffixes` are stored
  // unscrambled; names ending with one of `compressedSuffixes` get the
  // compressed flag.
  bool AddFolder(const std::string& folder, const std::vector<std::string>& plainSuffixes,
                 const std::vector<std::string>& compressedSuffixes, std::string* error);
  // Adds an entry, or replaces the data and flags of the entry of the same
  // name: an overlay over what is there (a test's changed files over the
  // sample's data).  Fails only as Add does for a different name.
  bool Put(const ArchiveWriterEntry& entry, std::string* error = nullptr);

  // The archive's bytes.
  std::string Build() const;
  bool WriteTo(const std::string& path, std::string* error = nullptr) const;

  // The key each entry is scrambled with.
  uint32_t EntryKeyFor(const std::string& normalized) const;
  size_t EntryCount() const { return entries_.size(); }

 private:
  struct Stored {
    std::string normalized;
    uint32_t folderHash;
    uint32_t hash;
    ArchiveWriterEntry entry;
  };
  std::string Normalize(const std::string& name) const;

  ArchiveWriterOptions options_;
  std::vector<Stored> entries_;
  std::map<uint32_t, std::string> folders_;                     // folder hash -> folder name
  std::map<std::pair<uint32_t, uint32_t>, std::string> names_;  // (folder, entry hash) -> name
};

// Rewrites the six double-byte characters with trail byte 0x5C the way the
// first program's file reader does (for example 0x83 0x5C -> 0x83 0xC4).
std::string ArchiveMapYenTrailBytes(const std::string& name);

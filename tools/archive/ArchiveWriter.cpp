/*
 * Collects named byte strings in memory and lays them out as one archive image. Names first pass
 * through Normalize, and the normalized form determines the folder hash, entry hash and scramble
 * key. folders_ and names_ catch clashes while entries are added. Build then sorts pointers into
 * entries_, so the order of adding does not affect the bytes. It writes the header, folder table,
 * file table and 16-byte aligned data, applies any damage, and scrambles the index last, since
 * later edits would hit scrambled bytes.
 */
#include "tools/archive/ArchiveWriter.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/archive/ArchiveFormat.h"
#include "common/archive/ArchiveHash.h"
#include "common/archive/ArchiveKeys.h"

using namespace archive_format;
namespace fs = std::filesystem;

// Built on the first call and shared afterwards; being a std::map, it lists the names in
// alphabetical order.
const std::map<std::string, ArchiveDamage>& ArchiveDamageNames() {
  static const std::map<std::string, ArchiveDamage> names = {
      {"none", ArchiveDamage::kNone},
      {"bad-tag", ArchiveDamage::kBadTag},
      {"short-header", ArchiveDamage::kShortHeader},
      {"index-past-end", ArchiveDamage::kIndexPastEnd},
      {"index-below-header", ArchiveDamage::kIndexBelowHeader},
      {"folder-table-outside", ArchiveDamage::kFolderTableOutside},
      {"folder-count-huge", ArchiveDamage::kFolderCountHuge},
      {"file-count-huge", ArchiveDamage::kFileCountHuge},
      {"folder-records-outside", ArchiveDamage::kFolderRecordsOutside},
      {"file-records-outside", ArchiveDamage::kFileRecordsOutside},
      {"folder-slice-outside", ArchiveDamage::kFolderSliceOutside},
      {"unsorted-folders", ArchiveDamage::kUnsortedFolders},
      {"unsorted-slice", ArchiveDamage::kUnsortedSlice},
      {"entry-past-end", ArchiveDamage::kEntryPastEnd},
      {"entry-size-negative", ArchiveDamage::kEntrySizeNegative},
      {"truncated-data", ArchiveDamage::kTruncatedData},
  };
  return names;
}

ArchiveWriterOptions Qd1ArchiveOptions() {
  ArchiveWriterOptions o;
  o.key = kQd1ArchiveKey;
  o.names = ArchiveNameRule::kAsciiBytes;
  o.mapYenTrailBytes = true;
  return o;
}

ArchiveWriterOptions Qd2ArchiveOptions() {
  ArchiveWriterOptions o;
  o.key = ArchiveHashName(kQd2ArchiveKeyString);
  o.names = ArchiveNameRule::kCodePage932;
  return o;
}

std::string ArchiveMapYenTrailBytes(const std::string& name) {
  static const struct {
    unsigned char lead, trail, newLead, newTrail;
  } kMap[] = {{0x83, 0x5C, 0x83, 0xC4}, {0x8F, 0x5C, 0x83, 0xC3}, {0x90, 0x5C, 0x83, 0xC1},
              {0x94, 0x5C, 0x83, 0xC2}, {0x95, 0x5C, 0x83, 0xBF}, {0x97, 0x5C, 0x83, 0xC0}};
  std::string out = name;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
    // A lead byte at the very end has no partner and is copied unchanged.
    if (!lead || i + 1 >= out.size()) continue;
    for (const auto& m : kMap) {
      if (c == m.lead && static_cast<unsigned char>(out[i + 1]) == m.trail) {
        out[i] = static_cast<char>(m.newLead);
        out[i + 1] = static_cast<char>(m.newTrail);
        break;
      }
    }
    // Steps over the trail byte, which may itself look like a lead byte. In 0x83 0x83 0x5C the
    // first two bytes form a pair and the 0x5C stands alone; without this step the last two would
    // wrongly become 0x83 0xC4.
    ++i;
  }
  return out;
}

// The trail byte mapping has to come first, so that the normalized name, and every hash taken from
// it, already holds the replaced bytes.
std::string ArchiveWriter::Normalize(const std::string& name) const {
  const std::string prepared = options_.mapYenTrailBytes ? ArchiveMapYenTrailBytes(name) : name;
  char out[kArchiveNameBuffer];
  const size_t length = ArchiveNormalizeName(prepared.c_str(), options_.names, out);
  return std::string(out, length);
}

// Expects a name that already went through Normalize; another spelling would give another key. The
// product wraps at 32 bits: with an archive key of 0, a name hash of 2 gives 0x3C6EF362. The key
// depends on neither the data nor the entry's position.
uint32_t ArchiveWriter::EntryKeyFor(const std::string& normalized) const {
  return (ArchiveHashName(normalized.c_str()) * 0x9E3779B1u) ^ options_.key;
}

bool ArchiveWriter::Add(const std::string& name, const std::string& data, bool scramble, std::string* error) {
  ArchiveWriterEntry e;
  e.name = name;
  e.data = data;
  e.scramble = scramble;
  return Add(e, error);
}

bool ArchiveWriter::Add(const ArchiveWriterEntry& entry, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Sizes are stored in 32 bits but have to fit a signed int, so 2147483647 bytes is the largest
  // entry accepted.
  if (entry.data.size() > static_cast<size_t>(INT_MAX)) return fail("entry too large: " + entry.name);
  const std::string normalized = Normalize(entry.name);
  const size_t slash = normalized.rfind('/');
  // A slash at index 0 is the root itself: "/a.txt" belongs to "/", while "/img/a.png" belongs to
  // "/img".
  const std::string folder = slash == 0 ? "/" : normalized.substr(0, slash);
  const uint32_t folderHash = ArchiveFolderHash(normalized.data(), normalized.size());
  const uint32_t hash = ArchiveHashName(normalized.c_str());

  // Finding the hash under the same folder name is the normal case of a further file in that
  // folder; only a different name is a clash.
  auto f = folders_.find(folderHash);
  if (f != folders_.end() && f->second != folder)
    return fail("folder hash collision: \"" + f->second + "\" and \"" + folder + "\"");
  auto n = names_.find({folderHash, hash});
  if (n != names_.end()) {
    if (n->second == normalized) return fail("duplicate entry: \"" + normalized + "\"");
    return fail("hash collision in \"" + folder + "\": \"" + n->second + "\" and \"" + normalized + "\"");
  }
  // Nothing is stored until all checks have passed, so a failed Add leaves the writer as it was.
  folders_[folderHash] = folder;
  names_[{folderHash, hash}] = normalized;
  entries_.push_back({normalized, folderHash, hash, entry});
  return true;
}

// Searches entries_ linearly by normalized name. On a match only the entry is swapped: the name
// and both hashes stay the same, so folders_ and names_ remain valid.
bool ArchiveWriter::Put(const ArchiveWriterEntry& entry, std::string* error) {
  const std::string normalized = Normalize(entry.name);
  for (Stored& s : entries_) {
    if (s.normalized != normalized) continue;
    // Replacing bypasses Add, so the size limit is checked here too; on failure the old data
    // stays.
    if (entry.data.size() > static_cast<size_t>(INT_MAX)) {
      if (error) *error = "entry too large: " + entry.name;
      return false;
    }
    s.entry = entry;
    return true;
  }
  return Add(entry, error);
}

namespace {
// The comparison is case-sensitive, and an empty suffix matches every string.
bool EndsWithAny(const std::string& s, const std::vector<std::string>& suffixes) {
  for (const std::string& suffix : suffixes)
    if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
  return false;
}
}  // namespace

// Stops at the first failure; files added before it stay in the writer.
bool ArchiveWriter::AddFolder(const std::string& folder, const std::vector<std::string>& plainSuffixes,
                              const std::vector<std::string>& compressedSuffixes, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (error) *error = "not a folder: " + folder;
    return false;
  }
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  // A listing error also ends the loop above, so it must be told apart from a normal end, or a
  // partial folder would be packed as if complete.
  if (ec) {
    if (error) *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting makes it repeatable which of two clashing files gets
  // reported.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Tests `in`, which fails when the file did not open. Inserting an empty file sets the fail
    // bit on `bytes` instead, so empty files become empty entries.
    if (!in) {
      if (error) *error = "cannot read " + p.string();
      return false;
    }
    ArchiveWriterEntry e;
    e.name = fs::relative(p, folder).generic_string();
    e.data = bytes.str();
    // Suffixes are matched against the relative name as found on disk, before Normalize changes
    // it.
    e.scramble = !EndsWithAny(e.name, plainSuffixes);
    e.compressed = EndsWithAny(e.name, compressedSuffixes);
    if (!Add(e, error)) return false;
  }
  return true;
}

std::string ArchiveWriter::Build() const {
  // Folder order by hash; inside a folder, entries by hash.
  std::vector<const Stored*> order;
  for (const Stored& s : entries_) order.push_back(&s);
  // Add refuses a repeated pair of folder hash and entry hash, so no two elements compare equal
  // and the order is fully determined.
  std::sort(order.begin(), order.end(), [](const Stored* a, const Stored* b) {
    return a->folderHash != b->folderHash ? a->folderHash < b->folderHash : a->hash < b->hash;
  });
  std::vector<uint32_t> folderHashes;
  std::vector<std::pair<uint32_t, uint32_t>> slices;  // first, count
  // Starts a new slice whenever the folder hash changes. Folder hashes 5, 5, 9 give folders {5, 9}
  // with slices {0, 2} and {2, 1}.
  for (uint32_t i = 0; i < order.size(); ++i) {
    if (folderHashes.empty() || folderHashes.back() != order[i]->folderHash) {
      folderHashes.push_back(order[i]->folderHash);
      slices.emplace_back(i, 0);
    }
    ++slices.back().second;
  }
  const auto folderCount = static_cast<uint32_t>(folderHashes.size());
  const auto entryCount = static_cast<uint32_t>(order.size());

  // Each table is a fixed part, then 4-byte hashes, then records in the same order. Table offsets
  // count from the start of the file, record offsets from the start of their table, which is why
  // both are added below to reach a record.
  const uint32_t folderTable = kHeaderSize;
  const uint32_t folderRecords = kTableHashes + 4 * folderCount;  // from the table start
  const uint32_t fileTable = folderTable + folderRecords + kFolderRecordSize * folderCount;
  const uint32_t fileRecords = kTableHashes + 4 * entryCount;
  const uint32_t indexLength = fileTable + fileRecords + kEntryRecordSize * entryCount;
  // Rounds up to a multiple of 16: 100 becomes 112, and 112 stays 112.
  const uint32_t dataBase = (indexLength + 15u) & ~15u;

  std::string out(dataBase, '\0');
  auto* b = reinterpret_cast<unsigned char*>(&out[0]);
  std::memcpy(b, kTag, sizeof kTag);
  StoreU32(b + kHeaderFolderTable, folderTable);
  StoreU32(b + kHeaderFileTable, fileTable);
  StoreU32(b + kHeaderDataBase, dataBase);
  StoreU32(b + kHeaderEntryCount, entryCount);
  StoreU32(b + kHeaderIndexLength, indexLength);

  StoreU32(b + folderTable + kTableRecordOffset, folderRecords);
  StoreU32(b + folderTable + kTableCount, folderCount);
  for (uint32_t i = 0; i < folderCount; ++i) {
    StoreU32(b + folderTable + kTableHashes + 4 * i, folderHashes[i]);
    unsigned char* r = b + folderTable + folderRecords + kFolderRecordSize * i;
    StoreU32(r + kFolderEntryCount, slices[i].second);
    StoreU32(r + kFolderFirstEntry, slices[i].first);
  }
  StoreU32(b + fileTable + kTableRecordOffset, fileRecords);
  StoreU32(b + fileTable + kTableCount, entryCount);
  // Offsets count from dataBase, because the data is appended to `out` when it is exactly that
  // long.
  uint64_t dataOffset = 0;
  std::vector<uint64_t> offsets;
  for (uint32_t i = 0; i < entryCount; ++i) {
    const Stored& s = *order[i];
    StoreU32(b + fileTable + kTableHashes + 4 * i, s.hash);
    unsigned char* r = b + fileTable + fileRecords + kEntryRecordSize * i;
    const auto size = static_cast<uint32_t>(s.entry.data.size());
    StoreU64(r + kEntryDataOffset, dataOffset);
    StoreU32(r + kEntryKey, EntryKeyFor(s.normalized));
    StoreU32(r + kEntrySize, size);
    // Both sizes are equal even for entries flagged compressed, since the data is stored as given.
    StoreU32(r + kEntryStoredSize, size);
    r[kEntryFlags] = static_cast<unsigned char>((s.entry.scramble ? kFlagScrambled : 0) |
                                                (s.entry.compressed ? kFlagCompressed : 0));
    offsets.push_back(dataOffset);
    // Must round exactly as the padding in the data loop does. Sizes 20 and 5 give offsets 0 and
    // 32, and the data finally ends at 37.
    dataOffset += (size + 15u) & ~uint64_t{15};
  }
  std::string data;
  data.reserve(dataOffset);
  for (uint32_t i = 0; i < entryCount; ++i) {
    const Stored& s = *order[i];
    // Scrambles a copy, so entries_ keeps the plain bytes and Build can run again.
    std::string bytes = s.entry.data;
    if (s.entry.scramble) ArchiveScramble(&bytes[0], bytes.data(), bytes.size(), EntryKeyFor(s.normalized), 0);
    data += bytes;
    data.resize((data.size() + 15) & ~size_t{15}, '\0');
  }
  // Drop the padding after the last entry, so the file ends with its data.
  if (entryCount) data.resize(offsets.back() + order.back()->entry.data.size());
  out += data;

  // Damage, applied to the plain index before it is scrambled.
  auto entryRecord = [&](uint32_t i) { return b + fileTable + fileRecords + kEntryRecordSize * i; };
  // Appending the data may have moved the buffer, so `b` is taken again; entryRecord captures `b`
  // by reference and follows it.
  b = reinterpret_cast<unsigned char*>(&out[0]);
  // The two kinds that shorten the file wait until after scrambling. Kinds that need entries or
  // several folders change nothing when there are too few.
  switch (options_.damage) {
    case ArchiveDamage::kNone:
    case ArchiveDamage::kShortHeader:
    case ArchiveDamage::kTruncatedData:
      break;
    case ArchiveDamage::kBadTag: b[3] = ','; break;
    case ArchiveDamage::kIndexPastEnd: StoreU32(b + kHeaderIndexLength, static_cast<uint32_t>(out.size() + 1)); break;
    case ArchiveDamage::kIndexBelowHeader: StoreU32(b + kHeaderIndexLength, kHeaderSize - 4); break;
    case ArchiveDamage::kFolderTableOutside: StoreU32(b + kHeaderFolderTable, indexLength - 8); break;
    case ArchiveDamage::kFolderCountHuge: StoreU32(b + folderTable + kTableCount, 0x10000000u); break;
    case ArchiveDamage::kFileCountHuge: StoreU32(b + fileTable + kTableCount, 0x40000000u); break;
    case ArchiveDamage::kFolderRecordsOutside: StoreU32(b + folderTable + kTableRecordOffset, indexLength); break;
    case ArchiveDamage::kFileRecordsOutside: StoreU32(b + fileTable + kTableRecordOffset, 0xFFFFFFF0u); break;
    case ArchiveDamage::kFolderSliceOutside:
      // A folder has at least one entry, so a slice starting at entryCount already runs past the
      // table.
      if (folderCount) StoreU32(b + folderTable + folderRecords + kFolderFirstEntry, entryCount);
      break;
    case ArchiveDamage::kUnsortedFolders:
      if (folderCount >= 2) {
        // Only the hashes trade places, not the records. Folder hashes are distinct and ascending,
        // so the swap is certain to break the order.
        StoreU32(b + folderTable + kTableHashes, folderHashes[1]);
        StoreU32(b + folderTable + kTableHashes + 4, folderHashes[0]);
      }
      break;
    case ArchiveDamage::kUnsortedSlice:
      // Takes the first folder with two or more entries, as a single entry cannot be out of order.
      for (uint32_t f = 0; f < folderCount; ++f) {
        if (slices[f].second < 2) continue;
        const uint32_t at = fileTable + kTableHashes + 4 * slices[f].first;
        StoreU32(b + at, order[slices[f].first + 1]->hash);
        StoreU32(b + at + 4, order[slices[f].first]->hash);
        break;
      }
      break;
    case ArchiveDamage::kEntryPastEnd:
      if (entryCount) StoreU64(entryRecord(0) + kEntryDataOffset, out.size());
      break;
    case ArchiveDamage::kEntrySizeNegative:
      if (entryCount) StoreU32(entryRecord(0) + kEntrySize, 0x80000000u);
      break;
  }
  // Covers the header and both tables. It uses the true indexLength, not the header field, which
  // damage may have set beyond the buffer.
  ArchiveScramble(b, b, indexLength, options_.key, 0);
  if (options_.damage == ArchiveDamage::kShortHeader) out.resize(kHeaderSize - 12);
  if (options_.damage == ArchiveDamage::kTruncatedData && entryCount) out.pop_back();
  return out;
}

bool ArchiveWriter::WriteTo(const std::string& path, std::string* error) const {
  const std::string bytes = Build();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so a failed open, write or final flush is all reported here; a failed
  // write can leave a partial file behind.
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

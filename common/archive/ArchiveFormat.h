// Layout of the data archive file.  All integers are little-endian.
//
//   header   32 bytes at 0: "bin.", folder-table offset, file-table offset,
//            data base, (entry count), index length L, 8 spare bytes
//   index    the first L bytes of the file (header included), scrambled as
//            one run with the archive key from position 0
//   tables   folder table and file table inside the index, each:
//            u32 record offset (from the table start), u32 count, 8 spare
//            bytes, count u32 hashes, and the records at the record offset
//   folder record 16 bytes: spare u32, entry count, first entry index, spare
//   entry record  32 bytes: u64 data offset (from the data base), u32 entry
//            key, u32 size, u32 stored size, 6 spare, u8 flags, 5 spare
//   data     each entry at data base + data offset; scrambled entries with
//            the entry key from position 0 of the entry
//
// Folder hashes are sorted ascending; the entries of a folder form one slice
// of the file table (first index, count) whose hashes are sorted ascending.
#pragma once

#include <cstdint>
#include <cstring>

namespace archive_format {

constexpr uint32_t kHeaderSize = 32;
constexpr char kTag[4] = {'b', 'i', 'n', '.'};
constexpr uint32_t kHeaderFolderTable = 4;
constexpr uint32_t kHeaderFileTable = 8;
constexpr uint32_t kHeaderDataBase = 12;
constexpr uint32_t kHeaderEntryCount = 16;  // written, never read
constexpr uint32_t kHeaderIndexLength = 20;

constexpr uint32_t kTableRecordOffset = 0;
constexpr uint32_t kTableCount = 4;
constexpr uint32_t kTableHashes = 16;

constexpr uint32_t kFolderRecordSize = 16;
constexpr uint32_t kFolderEntryCount = 4;
constexpr uint32_t kFolderFirstEntry = 8;

constexpr uint32_t kEntryRecordSize = 32;
constexpr uint32_t kEntryDataOffset = 0;  // u64
constexpr uint32_t kEntryKey = 8;
constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kEntryStoredSize = 16;
constexpr uint32_t kEntryFlags = 26;  // u8

constexpr uint8_t kFlagCompressed = 1;
constexpr uint8_t kFlagScrambled = 2;

inline uint32_t LoadU32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t LoadU64(const unsigned char* p) {
  return uint64_t{LoadU32(p)} | uint64_t{LoadU32(p + 4)} << 32;
}
inline void StoreU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void StoreU64(unsigned char* p, uint64_t v) {
  StoreU32(p, static_cast<uint32_t>(v));
  StoreU32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace archive_format

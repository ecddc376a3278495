// The table of open archive files behind both programs' C-style file
// interfaces.
//
// An open file is a record with its entry, its read position and a 32-byte
// FILE-shaped block whose fourth 32-bit word holds the handle number
// 0xA0000000 | (counter & 0x0FFFFFFF).  Callers get the block's address and
// hand it back; the table recognises a file by that address (never by
// reading memory it does not own) and checks the number in the block.  The
// counter keeps counting across Clear, so a closed file's number does not
// come back before the counter wraps.
//
// One lock guards the records and the counter; it is never held during an
// entry read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "common/archive/FileArchive.h"

struct ArchiveFileBlock {
  uint32_t words[8];  // words[3]: the handle number; the others mean nothing
};
static_assert(sizeof(ArchiveFileBlock) == 32, "FILE-shaped block of 32 bytes");

constexpr uint32_t kArchiveHandleBase = 0xA0000000u;
constexpr uint32_t kArchiveHandleMask = 0x0FFFFFFFu;

class ArchiveHandleTable {
 public:
  explicit ArchiveHandleTable(uint32_t counter = 0) : counter_(counter) {}

  // Moves the counter (tests use it to reach the wrap without 2^28 opens).
  void SetCounter(uint32_t counter) {
    std::lock_guard<std::mutex> guard(lock_);
    counter_ = counter & kArchiveHandleMask;
  }

  // Opens a file on `entry`: the next number not in use, position 0.
  ArchiveFileBlock* Insert(const ArchiveEntryRecord* entry);
  // True when `block` is the block of an open file.
  bool Contains(const void* block) const;
  // The open file's handle number, or 0.
  uint32_t Number(const void* block) const;

  // Reads size x count bytes of an open file at its position through
  // `archive` and moves the position on by what was delivered.  Unknown
  // file: prints "file not open." and returns 0.
  int Read(CFileArchiveWin32& archive, void* dst, size_t size, size_t count, const void* block);
  // What Seek does with a position outside 0 .. INT_MAX: kRefuse answers -1
  // and keeps the old position; kTake answers 0 as for any other seek and
  // takes it unclamped, so that the next read answers -1 as it does at or
  // past the end (it never reads from the old place).
  enum class OutOfRange { kRefuse, kTake };
  // Sets the position (origin 0 start, 1 current, 2 end).  -1 for an unknown
  // file; a position outside 0 .. INT_MAX is handled as `outOfRange` says;
  // other origins change nothing and answer 0.
  int Seek(const void* block, long offset, int origin, OutOfRange outOfRange = OutOfRange::kRefuse);
  // The position (held to the int range), or 0 for an unknown file.
  int Tell(const void* block) const;
  // Closes a file; false when it was not open.
  bool Remove(const void* block);
  // Closes every file.
  void Clear();
  size_t Size() const;

 private:
  struct Record {
    const ArchiveEntryRecord* entry;
    ArchiveFileBlock block;
    int64_t position;  // may lie before the start or past the end
  };
  Record* FindLocked(const void* block);
  const Record* FindLocked(const void* block) const;

  mutable std::mutex lock_;
  uint32_t counter_;
  std::map<uint32_t, Record> records_;                    // by handle number
  std::unordered_map<const void*, uint32_t> byAddress_;  // block address -> number
};

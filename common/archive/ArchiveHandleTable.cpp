/*
 * Hands out FILE-shaped blocks for open archive entries and turns a block address back into its
 * record through two maps: address to handle number, then number to record. The block lies inside
 * the record's map node, so its address holds until that record is erased, whatever else is opened
 * or closed. Insert fills both maps, Remove and Clear empty both, and each runs under the one
 * lock. Read copies the record's state, reads through the archive without the lock, then looks the
 * file up again before moving its position.
 */
#include "common/archive/ArchiveHandleTable.h"

#include <climits>
#include <cstdio>

// The caller holds lock_, which is not recursive. `block` serves only as a map key and is not
// dereferenced, so a null or foreign pointer gives null.
ArchiveHandleTable::Record* ArchiveHandleTable::FindLocked(const void* block) {
  auto a = byAddress_.find(block);
  if (a == byAddress_.end()) return nullptr;
  auto r = records_.find(a->second);
  if (r == records_.end() || r->second.block.words[3] != a->second) return nullptr;
  return &r->second;
}

const ArchiveHandleTable::Record* ArchiveHandleTable::FindLocked(const void* block) const {
  return const_cast<ArchiveHandleTable*>(this)->FindLocked(block);
}

ArchiveFileBlock* ArchiveHandleTable::Insert(const ArchiveEntryRecord* entry) {
  std::lock_guard<std::mutex> guard(lock_);
  uint32_t number;
  // From counter 0 the first number is 0xA0000001; from 0x0FFFFFFF the counter wraps to 0 and
  // gives 0xA0000000. After a wrap, numbers still open are skipped.
  do {
    counter_ = (counter_ + 1) & kArchiveHandleMask;
    number = kArchiveHandleBase | counter_;
  } while (records_.count(number));
  Record& r = records_[number];
  r.entry = entry;
  r.block = ArchiveFileBlock{};
  r.block.words[3] = number;
  r.position = 0;
  byAddress_[&r.block] = number;
  return &r.block;
}

bool ArchiveHandleTable::Contains(const void* block) const {
  std::lock_guard<std::mutex> guard(lock_);
  return FindLocked(block) != nullptr;
}

uint32_t ArchiveHandleTable::Number(const void* block) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Record* r = FindLocked(block);
  return r ? r->block.words[3] : 0;
}

int ArchiveHandleTable::Read(CFileArchiveWin32& archive, void* dst, size_t size, size_t count,
                             const void* block) {
  const ArchiveEntryRecord* entry;
  int64_t position;
  uint32_t number;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const Record* r = FindLocked(block);
    if (!r) {
      std::printf("file not open.\n");
      return 0;
    }
    entry = r->entry;
    position = r->position;
    number = r->block.words[3];
  }
  // A position no entry reaches (before the start, past 4 GiB) reads as the
  // end of the file does.
  if (position < 0 || position > static_cast<int64_t>(UINT32_MAX)) return -1;
  // size x count, saturated: the entry read caps it at what is left anyway.
  const size_t bytes = (count != 0 && size > SIZE_MAX / count) ? SIZE_MAX : size * count;
  const int result = archive.ReadEntry(entry, dst, bytes, static_cast<uint32_t>(position));
  if (result > 0) {
    std::lock_guard<std::mutex> guard(lock_);
    // The file may have been closed meanwhile (and its block reused by a new
    // file with another number): only the same file moves on.
    Record* r = FindLocked(block);
    if (r && r->block.words[3] == number) r->position += result;
  }
  return result;
}

int ArchiveHandleTable::Seek(const void* block, long offset, int origin, OutOfRange outOfRange) {
  std::lock_guard<std::mutex> guard(lock_);
  Record* r = FindLocked(block);
  if (!r) return -1;
  long long base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = r->position; break;
    // From the end of a 100-byte entry, offset -10 gives position 90.
    case 2: base = CFileArchiveWin32::EntrySize(r->entry); break;
    default: return 0;
  }
  long long target;
  const bool overflow = __builtin_add_overflow(base, static_cast<long long>(offset), &target);
  if (overflow || target < 0 || target > INT_MAX) {
    if (outOfRange == OutOfRange::kRefuse) return -1;
    // The sum has no valid value here, so the limit on the side of the offset stands in; Read
    // answers -1 for both limits.
    if (overflow) target = offset < 0 ? LLONG_MIN : LLONG_MAX;
  }
  r->position = target;
  return 0;
}

int ArchiveHandleTable::Tell(const void* block) const {
  std::lock_guard<std::mutex> guard(lock_);
  const Record* r = FindLocked(block);
  if (!r) return 0;
  // kTake can leave a position an int cannot hold; only the answer is clamped, the stored position
  // stays.
  if (r->position < INT_MIN) return INT_MIN;
  if (r->position > INT_MAX) return INT_MAX;
  return static_cast<int>(r->position);
}

bool ArchiveHandleTable::Remove(const void* block) {
  std::lock_guard<std::mutex> guard(lock_);
  auto a = byAddress_.find(block);
  if (a == byAddress_.end()) return false;
  // The record goes first, because its number is read through `a`, which the next erase
  // invalidates.
  records_.erase(a->second);
  byAddress_.erase(a);
  return true;
}

void ArchiveHandleTable::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  records_.clear();
  byAddress_.clear();
}

size_t ArchiveHandleTable::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.size();
}

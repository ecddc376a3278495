#include "framework/file/sir_block.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

enum class Kind { kNone, kExpanding, kInPlace };

Kind KindOf(const uint8_t* b, size_t size) {
  if (size < 4 || b[0] != 'S' || b[1] != 'I' || b[2] != 'R') return Kind::kNone;
  if (b[3] == '0') return Kind::kExpanding;
  if (b[3] == '1') return Kind::kInPlace;
  return Kind::kNone;
}

// A checked reading of a block's relocation list.
struct RelocationList {
  uint32_t listOffset = 0;
  std::vector<uint32_t> fields;  // ascending, non-overlapping, inside the data
};

// Reads and checks the list: every number inside the block and within 32
// bits, every field between the magic and the list without overlapping its
// neighbour, every stored value an offset no further than the list, and the
// root field (offset 4) listed.
bool ReadList(const uint8_t* b, size_t size, Kind kind, RelocationList* out) {
  const size_t listField = kind == Kind::kExpanding ? 8 : 12;
  if (size < listField + 4) return false;
  const uint32_t listOffset = Load32(b + listField);
  if (listOffset < listField + 4 || listOffset >= size) return false;

  std::vector<uint32_t>& fields = out->fields;
  fields.clear();
  size_t pos = listOffset;
  uint64_t cursor = 0;
  for (;;) {
    uint32_t d = 0;
    for (;;) {
      if (pos >= size) return false;
      const uint8_t c = b[pos++];
      if (d > (UINT32_MAX >> 7)) return false;
      d = (d << 7) | (c & 0x7F);
      if (!(c & 0x80)) break;
    }
    if (d == 0) break;
    cursor += d;
    if (cursor < 4 || cursor + 4 > listOffset) return false;
    if (!fields.empty() && cursor < uint64_t{fields.back()} + 4) return false;
    fields.push_back(static_cast<uint32_t>(cursor));
  }
  if (fields.empty() || fields.front() != 4) return false;
  for (uint32_t m : fields) {
    if (Load32(b + m) > listOffset) return false;
  }
  out->listOffset = listOffset;
  return true;
}

}  // namespace

size_t SirRelocatedSize(const void* block, size_t size) {
  if (!block) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(block);
  const Kind kind = KindOf(b, size);
  if (kind == Kind::kNone) return size;
  RelocationList list;
  if (!ReadList(b, size, kind, &list)) return 0;
  if (kind == Kind::kInPlace) return size;
  return std::max<size_t>(size, list.listOffset + 4 * list.fields.size());
}

void* RelocateSirBlock(void* block, size_t size, size_t capacity) {
  if (!block || capacity < size) return nullptr;
  uint8_t* b = static_cast<uint8_t*>(block);
  const Kind kind = KindOf(b, size);
  if (kind == Kind::kNone) return block;
  RelocationList list;
  if (!ReadList(b, size, kind, &list)) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(block);
  const std::vector<uint32_t>& fields = list.fields;

  if (kind == Kind::kInPlace) {
    // Every stored value is at most the list offset, so the sums fit 32 bits
    // exactly when the block's data lies below 4 GiB.
    if (base > uintptr_t{0xFFFFFFFF} - list.listOffset) return nullptr;
    b[3] = 'O';
    for (uint32_t m : fields) Store32(b + m, static_cast<uint32_t>(Load32(b + m) + base));
    return reinterpret_cast<void*>(static_cast<uintptr_t>(Load32(b + 4)));
  }

  const size_t expanded = list.listOffset + 4 * fields.size();
  if (expanded > capacity) return nullptr;
  b[3] = 'O';
  // Rebuild in place from the back: the data between field j and the next
  // field (or the list) moves up by 4 x (j + 1) bytes and field j becomes 8
  // bytes at m + 4 x j.  Everything written lies above what is still to be
  // read, so no stored byte is lost.
  for (size_t j = fields.size(); j-- > 0;) {
    const uint32_t m = fields[j];
    const uint32_t segStart = m + 4;
    const uint32_t segEnd = j + 1 < fields.size() ? fields[j + 1] : list.listOffset;
    std::memmove(b + segStart + 4 * (j + 1), b + segStart, segEnd - segStart);
    const uint32_t v = Load32(b + m);
    const size_t before = std::lower_bound(fields.begin(), fields.end(), v) - fields.begin();
    Store64(b + m + 4 * j, uint64_t{base} + v + 4 * before);
  }
  uint64_t root;
  std::memcpy(&root, b + 4, 8);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(root));
}

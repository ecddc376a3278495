/*
 * Walks the label, symbol and message tables and refuses the data at the first address that leaves
 * its block. Each check builds a Range from base and size and reads a record only after Range has
 * accepted its bytes. The address fields must already be relocated, because they are compared as
 * real addresses.
 */
#include "dorvane/epu_image.h"

#include <algorithm>

#include "dorvane/fsb_format.h"

namespace epuimage {
namespace {

struct Range {
  uintptr_t lo, hi;  // [lo, hi)
  // Subtracts instead of adding, since a + bytes could wrap; a <= hi keeps hi - a from going below
  // zero.
  bool Holds(const uint8_t* p, uint64_t bytes) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return a >= lo && a <= hi && hi - a >= bytes;
  }
  // A NUL-terminated name inside the range.
  bool Name(const uint8_t* p) const { return Holds(p, 1) && std::memchr(p, 0, hi - reinterpret_cast<uintptr_t>(p)); }
};

}  // namespace

const char* CheckScriptImage(const uint8_t* base, uint32_t size, const uint8_t* root) {
  const Range image{reinterpret_cast<uintptr_t>(base), reinterpret_cast<uintptr_t>(base) + size};
  if (!root || !image.Holds(root, fsb::kRootBytes) || (root - base) % 4) return "root outside the image";
  // Label code must start within this window because ScanPage stores its offset in 16 bits.
  const Range code{image.lo, image.lo + std::min<uint32_t>(size, fsb::kCodeLimit)};
  // No count is stored: a zero first word ends the table, and that last entry must fit whole too.
  for (const uint8_t* e = Addr32(root + fsb::kRootLabelTable);; e += fsb::kLabelEntryBytes) {
    if (!image.Holds(e, fsb::kLabelEntryBytes)) return "label table outside the image";
    if (U32(e) == 0) break;
    if (!code.Holds(Addr32(e), 1)) return "label code outside the image";
    if (!image.Name(Addr32(e + 8))) return "label name outside the image";
  }
  const uint32_t count = U32(root + fsb::kRootSymbolCount);
  if (count > fsb::kMaxSymbols) return "too many symbols";
  const uint8_t* table = Addr32(root + fsb::kRootSymbolTable);
  const uint8_t* sorted = Addr32(root + fsb::kRootSortedSymbols);
  // With count 0 neither pointer is looked at. Otherwise this also keeps 8 * i below size, so it
  // cannot overflow.
  if (count && (!image.Holds(table, uint64_t{count} * 8) || !image.Holds(sorted, uint64_t{count} * 8))) {
    return "symbol table outside the image";
  }
  const char* previous = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* name = Addr32(table + 8 * i);
    if (!image.Name(name) || Addr32(sorted + 8 * i) != name) return "symbol name outside the image";
    const char* text = reinterpret_cast<const char*>(name);
    // Strictly ascending, so a duplicate name is refused too.
    if (previous && std::strcmp(previous, text) >= 0) return "symbols not sorted";
    previous = text;
  }
  return nullptr;
}

const char* CheckMessageBlock(const uint8_t* base, uint32_t size, const uint8_t* root) {
  const Range block{reinterpret_cast<uintptr_t>(base), reinterpret_cast<uintptr_t>(base) + size};
  if (!root || (root - base) % 4) return "message root outside the block";
  for (const uint8_t* r = root;; r += fsb::kMessageRecordBytes) {
    if (!block.Holds(r, fsb::kMessageRecordBytes)) return "message records outside the block";
    if (!Addr64(r)) return nullptr;
    // The first field is known to be set here; the other three may be null.
    for (int f = 0; f < 4; ++f) {
      const uint8_t* field = Addr64(r + 8 * f);
      if (field && !block.Name(field)) return "message text outside the block";
    }
  }
}

}  // namespace epuimage

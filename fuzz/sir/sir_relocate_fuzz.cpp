// Input: one byte of extra room, then a block.  The block is copied into a
// pool buffer of its size plus that room and relocated; the pool poisons
// everything around the buffer, so any stray access is reported.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  const size_t room = data[0];
  const uint8_t* block = data + 1;
  const size_t n = size - 1;
  const size_t capacity = n + room;
  uint8_t* buf = static_cast<uint8_t*>(TaggedHeapAlloc(capacity, kTagFile, "fuzz"));
  if (!buf) std::abort();
  if (n) std::memcpy(buf, block, n);
  const size_t need = SirRelocatedSize(buf, n);
  void* root = RelocateSirBlock(buf, n, capacity);
  const bool relocatable = n >= 4 && std::memcmp(block, "SIR", 3) == 0 && (block[3] == '0' || block[3] == '1');
  if (!relocatable && root != buf) std::abort();
  if (relocatable) {
    // The size check and the relocation agree, and a root lies in the block.
    if ((need != 0 && need <= capacity) != (root != nullptr)) std::abort();
    if (root) {
      uintptr_t r = reinterpret_cast<uintptr_t>(root);
      uintptr_t b = reinterpret_cast<uintptr_t>(buf);
      if (r < b || r > b + need) std::abort();
      if (buf[3] != 'O') std::abort();
    } else if (std::memcmp(buf, block, n) != 0) {
      std::abort();  // a refused block is left as it was
    }
  }
  TaggedHeapFree(buf);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using sirtool::SirFormat;
  sirtool::SirWriter w;
  auto table = w.Here();
  auto items = w.NewLabel();
  auto name = w.NewLabel();
  w.U32(2);
  w.Ptr(items);
  w.Bind(items);
  for (int i = 0; i < 3; ++i) {
    w.U32(static_cast<uint32_t>(i));
    if (i < 2) w.Ptr(name, i);
    else w.Null();
    w.Ptr(items, 8 * i);
  }
  w.Zero(300);  // a distance of two list bytes
  w.Ptr(table);
  w.Bind(name);
  w.Str("name");
  w.Root(table);
  std::vector<std::string> seeds;
  for (SirFormat f : {SirFormat::kSir0, SirFormat::kSir1}) {
    seeds.push_back(std::string(1, '\0') + w.Finish(f));
    seeds.push_back(std::string(1, '\x40') + w.Finish(f, false));
  }
  seeds.push_back(std::string(1, '\0') + "plain bytes");
  return seeds;
}

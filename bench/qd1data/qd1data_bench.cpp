// The tagged pool's walks, relocation of a large block and text-pool lookups.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/text/text_pool.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_writer.h"
#include "texttable/text_table.h"

namespace {

// Allocation and free with `held` blocks of mixed sizes in the arena, as
// while modules and tables are loaded.
void BM_PoolAllocFree(benchmark::State& state) {
  TaggedHeapStartUp();
  std::vector<void*> held;
  // Sizes cycle through seven steps from 64 to 3064 bytes. These blocks stay allocated during the
  // timed loop, so comparing 16 with 256 of them shows how the cost grows with the number of
  // blocks in the pool.
  for (int i = 0; i < state.range(0); ++i) held.push_back(TaggedHeapAlloc(64 + (i % 7) * 500, 0, "held"));
  for (auto _ : state) {
    void* p = TaggedHeapAlloc(4096, kTagFile, "file");
    benchmark::DoNotOptimize(p);
    TaggedHeapFree(p);
  }
  for (void* p : held) TaggedHeapFree(p);
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(256);

// Writes a table of 20000 pointers followed by the 20000 eight-byte items they point to. The
// labels are made first because the table refers to items that are bound only later.
std::string BigBlock(sirtool::SirFormat format) {
  sirtool::SirWriter w;
  auto table = w.Here();
  std::vector<sirtool::SirWriter::Label> items;
  for (int i = 0; i < 20000; ++i) items.push_back(w.NewLabel());
  for (int i = 0; i < 20000; ++i) w.Ptr(items[i]);
  for (int i = 0; i < 20000; ++i) {
    w.Bind(items[i]);
    w.U32(static_cast<uint32_t>(i));
    w.U32(0);
  }
  w.Root(table);
  return w.Finish(format);
}

void Relocate(benchmark::State& state, sirtool::SirFormat format) {
  TaggedHeapStartUp();
  const std::string b = BigBlock(format);
  uint8_t* buf = static_cast<uint8_t*>(TaggedHeapAlloc(b.size(), kTagFile, "block"));
  for (auto _ : state) {
    // Relocation works on the buffer itself, so each pass starts from a fresh copy of the block.
    // The copy is timed too.
    std::memcpy(buf, b.data(), b.size());
    benchmark::DoNotOptimize(RelocateSirBlock(buf, b.size(), b.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
  TaggedHeapFree(buf);
}
void BM_RelocateSir0_20000Fields(benchmark::State& state) { Relocate(state, sirtool::SirFormat::kSir0); }
void BM_RelocateSir1_20000Fields(benchmark::State& state) { Relocate(state, sirtool::SirFormat::kSir1); }
BENCHMARK(BM_RelocateSir0_20000Fields);
BENCHMARK(BM_RelocateSir1_20000Fields);

void BM_TextPoolGet(benchmark::State& state) {
  TaggedHeapStartUp();
  texttable::TextTable t;
  for (int i = 0; i < 20; ++i) t.Entry("KEY_" + std::to_string(i), "value " + std::to_string(i));
  const std::string text = t.Build();
  ITextPool* pool = ITextPool::Create();
  static_cast<CTextPool*>(pool)->LoadText(20, 1024, text.data(), text.size());
  int i = 0;
  // Three keys that exist, at different places among the 20 entries, and one that does not, so a
  // quarter of the lookups are misses. The mask with 3 cycles through them.
  const std::string keys[] = {"KEY_3", "KEY_17", "MISSING", "KEY_9"};
  for (auto _ : state) benchmark::DoNotOptimize(pool->Get(keys[i++ & 3].c_str()));
  TaggedHeapDestroy(pool, "CTextPool");
}
BENCHMARK(BM_TextPoolGet);

}  // namespace

// Per-frame costs of the reading modules: five shown characters updated and
// placed, line marks into a full ring, a backlog entry formatted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/file/sir_block.h"
#include "game/chara/chara_slot.h"
#include "game/chara/chara_tables.h"
#include "game/novel/line_forms.h"
#include "game/novel/reading_records.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_source.h"

namespace {

// Times three pieces of the reading code on data built in memory. Cast assembles character and
// pose tables as text, relocates them into heap blocks and hands them to five slots, so every
// timed frame works on the same loaded tables. The picture loader does nothing and reports each
// picture ready, which keeps file loading out of the figures. The other two benchmarks need no
// tables: one fills a ring before timing single marks, the other formats one long line over and
// over.
class NoPictures final : public ICharaPictures {
 public:
  void Load(int, const char*, bool) override {}
  bool Ready(int) override { return true; }
  void Release(int) override {}
};

// Five characters with a looping 8-frame pose each.
struct Cast {
  Cast() {
    TaggedHeapStartUp();
    // Record 0 points only at k0, so real characters count from 1.
    std::string chara = "root t\nt:\nptr k0\nptr k0\nptr k0\nu32 0\ni32 0\nptr k0\n";
    std::string pose = "root p\np:\n";
    std::string strings = "k0:\nstr \"&NONE\"\n";
    for (int i = 1; i <= 5; ++i) {
      const std::string k = "k" + std::to_string(i);
      chara += "ptr " + k + "\nptr " + k + "\nptr " + k + "\nu32 0\ni32 0\nptr k0\n";
      pose += "ptr " + k + "\ni32 3\ni32 4\nptr l\n";
      strings += k + ":\nstr \"&C" + std::to_string(i) + "\"\n";
    }
    // With eight-byte pointers a character record takes 3 * 8 + 4 + 4 + 8 = 40 bytes, so this
    // appends one all-zero record after the last; the 24 zero bytes after the poses match a pose
    // record in the same way.
    chara += "zero 40\n" + strings;
    pose += "zero 24\nl:\nptr e\nu32 0\ni32 0\ni32 0\ni32 0\nptr e\nu32 0\ni32 8\ni32 0\ni32 0\nzero 24\n"
            "e:\nstr \"body\"\n" + strings;
    charaBlock = Relocate(sirtool::AssembleSirBlock(chara, sirtool::SirFormat::kSir0), &charaRoot, &charaEnd);
    poseBlock = Relocate(sirtool::AssembleSirBlock(pose, sirtool::SirFormat::kSir0), &poseRoot, &poseEnd);
    tables.TakeCharacters(charaRoot, charaBlock, charaEnd);
    tables.TakePoses(poseRoot, poseBlock, poseEnd);
    for (int i = 0; i < 5; ++i) {
      slots[i].Reset();
      // Slot i shows record i + 1, as record 0 is the k0 placeholder.
      slots[i].d.chara = i + 1;
      slots[i].ChangePose(tables, pictures, 101, 20 + 30 * i, 10, 0);
    }
  }
  // Copies the file bytes into a heap block and relocates them in place. The relocated form can
  // need more room than the file, so the allocation uses SirRelocatedSize, and end marks that
  // capacity rather than the last file byte. The heap must be started first.
  static void* Relocate(const std::string& bytes, void** root, const char** end) {
    const size_t capacity = SirRelocatedSize(bytes.data(), bytes.size());
    void* block = TaggedHeapAlloc(capacity, kTagFile, "bench");
    std::memcpy(block, bytes.data(), bytes.size());
    *root = RelocateSirBlock(block, bytes.size(), capacity);
    *end = static_cast<const char*>(block) + capacity;
    return block;
  }
  CharaTables tables;
  NoPictures pictures;
  CharacterSlot slots[5];
  void *charaBlock, *poseBlock, *charaRoot, *poseRoot;
  const char *charaEnd, *poseEnd;
};

void BM_FiveCharactersUpdateAndPlacement(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the tables are built once and the animations run on.
  static Cast cast;
  const std::int32_t scroll[2] = {256, 0};
  const CharaUpdate update;
  for (auto _ : state) {
    for (CharacterSlot& s : cast.slots) {
      s.Update(cast.tables, cast.pictures, update);
      std::int32_t ox = 0, oy = 0;
      cast.tables.GetOffset(s.d.chara, &ox, &oy);
      benchmark::DoNotOptimize(PlaceCharacter(s.d.x, s.d.y, scroll, false, 40, 50, ox, oy));
      for (int b = 0; b < 2; ++b) {
        StepPartAnim(s.eye[b], [](int) { return true; });
        StepPartAnim(s.mouth[b], [](int) { return true; });
      }
    }
  }
}
BENCHMARK(BM_FiveCharactersUpdateAndPlacement)->Unit(benchmark::kMicrosecond);

void BM_MarkLineOnAFullRing(benchmark::State& state) {
  auto view = std::make_unique<NovelViewData>();
  ReadLineTable read{};
  std::uint8_t alreadyRead = 0;
  // Fills the ring with kRingLines different lines first, so that the timed calls start on a full
  // one.
  for (int n = 0; n < kRingLines; ++n) MarkLineIn(*view, read, 1, n, &alreadyRead);
  std::int32_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MarkLineIn(*view, read, 1, n, &alreadyRead));
    // Line numbers run from 0 to 8999 and then come round again.
    n = (n + 1) % 9000;
  }
}
BENCHMARK(BM_MarkLineOnAFullRing);

void BM_BacklogEntryOfALongLine(benchmark::State& state) {
  std::string text;
  // 120 two-byte characters make 240 bytes, which leaves 272 of the 512 in out for whatever the
  // formatting adds.
  for (int i = 0; i < 120; ++i) text += "\x82\xA0";
  LineStyle style;
  style.atLineStart = true;
  style.open = "\x81\x75";
  style.close = "\x81\x76";
  style.name = "Anna";
  style.nameWidth = 60;
  char out[512];
  for (auto _ : state) {
    // Passed by address, so it is set afresh each pass; a value left by one call would otherwise
    // change the work of the next.
    bool continuation = true;
    FormatBacklogEntry(out, sizeof out, text.c_str(), true, &continuation, style);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BacklogEntryOfALongLine);

}  // namespace

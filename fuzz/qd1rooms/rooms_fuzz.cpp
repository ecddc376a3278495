// Input: one byte choosing the reader (its value mod 2), then a
// relocatable block:
//   0: a room picture's root record, then hit tests over the room with the
//      exclusion list the rooms keep, the area names, and the file names
//      built from the block's bytes;
//   1: "etc/item.dat": the place load of every place, lookups and the state
//      changes by name, and what the item screen takes from an item: its
//      orientation (a unit turn, whatever the four values) and its name
//      (bounded, terminated).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/game/item.h"
#include "game/game/room_view.h"
#include "game/novel/line_forms.h"
#include "game/screen/item_turn.h"
#include "picture/sprite_def.h"
#include "sir/sir_source.h"
#include "ruz/tagged_heap.h"

namespace {

// Sweeps a 16 by 16 grid of points from (-8, -8) to (247, 187). One exclusion list grows over the
// whole sweep: cursor is its next free slot, the entry there is kept null as the end mark, and the
// second hit test at each point reads the list back.
void HitTests(const void* areas) {
  const char* excluded[kRoomExcludedNames + 1];
  const char** cursor = excluded;
  *cursor = nullptr;
  for (int y = -8; y < 200; y += 13) {
    for (int x = -8; x < 264; x += 17) {
      const AreaPoint p{x, y};
      // The list is offered for adding only while it could still take every name of the room: with
      // 3 names listed and 5 in the room, the limit has to be at least 8.
      const bool room = (cursor - excluded) + ListAreaNames(areas, nullptr) <= kRoomExcludedNames;
      const char** before = cursor;
      const char* hit = HitTestAreas(areas, p, 1, room ? &cursor : nullptr);
      if (!room) cursor = before;
      if (cursor - excluded > kRoomExcludedNames) std::abort();
      *cursor = nullptr;
      if (hit) (void)std::strlen(hit);
      if (const char* again = HitTestAreas(areas, p, 0, nullptr, excluded)) (void)std::strlen(again);
    }
  }
  const int n = ListAreaNames(areas, nullptr);
  // At least one element, because data() of an empty vector may be null and a null argument asks
  // only for the count.
  std::vector<const char*> names(static_cast<std::size_t>(n > 0 ? n : 1));
  if (ListAreaNames(areas, names.data()) != n) std::abort();
  for (int i = 0; i < n; ++i) {
    if (names[static_cast<std::size_t>(i)]) {
      // Labels go into outline names: bounded, never cut.
      char file[kRoomPathSize];
      // A name may be refused, but one reported as written has to end inside the buffer.
      if (FormatRoomName(file, sizeof file, "an outline", "bg/%s/outline/%s$%s.dat", "a10", "room",
                         names[static_cast<std::size_t>(i)]) &&
          std::strlen(file) >= sizeof file)
        std::abort();
    }
  }
  (void)AreaCentre(areas, true);
  (void)AreaCentre(areas, false);
}

// Loads each place in turn and checks the lookups by index and by key against each other. The
// table is destroyed even when TakeTable refuses the block.
void Items(const void* root, const void* begin, const void* end) {
  CTotalItem* table = TaggedHeapCreate<CTotalItem>("CTotalItem");
  if (!table) return;
  if (table->TakeTable(root, begin, end)) {
    for (const char* place : {"~A10", "~A20", "~", "\x82\xA0"}) {
      if (!table->LoadItemsOf(1, place)) continue;
      if (table->count < 0 || table->count > kPlaceItems) std::abort();
      // Goes one step past both ends: with two items, indexes -1 and 2 have to give null.
      for (int i = -1; i <= table->count; ++i) {
        const ItemRecord* r = table->Record(i);
        if ((r != nullptr) != (i >= 0 && i < table->count)) std::abort();
        if (!r) continue;
        // Keys may repeat, so the search may stop at an earlier record with the same key, but not
        // at a later one.
        if (table->FindItem(r->key.get()) > i) std::abort();
        (void)std::strlen(r->display.get());
        (void)std::strlen(r->model.get());
        char name[100];
        CopySjisBounded(name, sizeof name, r->display.get());
        if (std::strlen(name) >= sizeof name) std::abort();
        const ItemTurn t = TurnItem(ItemTurnFromTable(r->orientation), 30.0f, -500.0f);
        const float n = t.x * t.x + t.y * t.y + t.z * t.z + t.w * t.w;
        // n is the squared length, 1 for a unit turn. The test is negated so that a NaN fails too.
        if (!(std::fabs(n - 1.0f) < 1e-3f)) std::abort();
      }
      for (const char* name : {"^I0", "^", "", "^nothing"}) {
        (void)table->HasItem(name);
        if (ItemEntry* e = table->EntryByName(name)) e->state = 1;
      }
    }
  }
  TaggedHeapDestroy(table, "CTotalItem");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  const int kind = data[0] % 2;
  ++data;
  --size;
  size_t capacity = SirRelocatedSize(data, size);
  // The computed size can be below the input's own, as the 0 for a refused block is, and the copy
  // still needs room for all of size.
  if (capacity < size) capacity = size;
  // The extra byte keeps the request above zero when the input is the selector alone; end leaves
  // it out.
  void* block = TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz");
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  void* root = RelocateSirBlock(block, size, capacity);
  const char* end = static_cast<const char*>(block) + capacity;
  SpriteDefinition rect{};
  const void* areas = nullptr;
  if (root && kind == 1) Items(root, block, end);
  if (root && kind == 0 && ParseRoomPicture(root, block, end, &rect, &areas) && areas) HitTests(areas);
  TaggedHeapFree(block);
  // Taken from the raw input, whatever became of the block. At most 300 bytes are used, and
  // readers of c_str() stop at the first zero byte.
  const std::string name(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
  char file[kRoomPathSize];
  if (FormatRoomName(file, sizeof file, "an object picture", "bg/%s/%s%s.dat", "a10",
                     RoomNameTail(name.c_str()), RoomObjectFileName(name.c_str())) &&
      std::strlen(file) >= sizeof file)
    std::abort();
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using picturetool::RectangleArea;
  picturetool::SpriteDefinitionSource view;
  view.width = 256, view.height = 192, view.sourceWidth = 256, view.sourceHeight = 192;
  view.areas = {RectangleArea("box", 200, 100, 40, 40), RectangleArea("door", 0, 0, 128, 192),
                {"^key", {{0, {{10, 10}}}, {2, {{20, 10}, {30, 30}, {10, 30}}}}}};
  picturetool::SpriteDefinitionSource object = view;
  object.x = 64, object.y = 64, object.width = 32, object.height = 32;
  object.areas = {RectangleArea("box", 64, 64, 32, 32)};
  picturetool::SpriteDefinitionSource bare = view;
  bare.areas.clear();
  // One place with two items, closed by an all-null record. The second item's four orientation
  // values are zero, which gives no direction to scale to unit length, so the check on the turn
  // meets that case too.
  const std::string items = sirtool::AssembleSirBlock(
      "root t\nt:\nptr pa\nptr la\nnull\nnull\nla:\nptr k0\nptr d0\nptr m0\ni32 0\ni32 0\ni32 0\ni32 4096\n"
      "ptr k1\nptr d0\nptr m1\nzero 16\nnull\nnull\nnull\nzero 16\npa:\nstr \"A10\"\nk0:\nstr \"^I0\"\n"
      "k1:\nstr \"^\x8c\xae\"\nd0:\nstr \"Key\"\nm0:\nstr \"key\"\nm1:\nstr \"-\"\n",
      sirtool::SirFormat::kSir0);
  const std::string picture(1, '\0');
  return {picture + picturetool::WriteSpriteDefinition(view), picture + picturetool::WriteSpriteDefinition(object),
          picture + picturetool::WriteSpriteDefinition(view, sirtool::SirFormat::kSir0),
          picture + picturetool::WriteSpriteDefinition(bare), std::string(1, '\1') + items};
}

// Input: one byte choosing the reader, then a relocatable block.
//   even: "etc/sysmes.dat" through the message-table check and lookups;
//   odd:  a part definition: its origin and its hit table, then hit tests.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/render/hit_area.h"
#include "game/screen/system_messages.h"
#include "picture/sprite_def.h"
#include "ruz/tagged_heap.h"
#include "sir/sysmes_writer.h"

// The low bit of the first byte picks the reader and the rest is relocated in a heap block. Both
// readers work on that block in place, so it is freed only after the last string has been read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  const bool part = data[0] & 1;
  ++data;
  --size;
  size_t capacity = SirRelocatedSize(data, size);
  // Keeps room for the copy when the computed size is smaller than the input, as it is for a
  // refused block.
  if (capacity < size) capacity = size;
  void* block = TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz");
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  void* root = RelocateSirBlock(block, size, capacity);
  const char* begin = static_cast<const char*>(block);
  const char* end = begin + capacity;
  if (root) {
    if (part) {
      const char* at = static_cast<const char*>(root);
      // A root outside the block counts as having no bytes, which also keeps the subtraction from
      // wrapping to a huge size.
      const std::size_t bytes = at >= begin && at <= end ? static_cast<std::size_t>(end - at) : 0;
      if (const void* table = SpriteDefinitionHitAreas(root, bytes, block, end)) {
        for (AreaPoint p : {AreaPoint{0, 0}, AreaPoint{10, 10}, AreaPoint{-5, 300}})
          (void)HitTestAreas(table, p, 3);
      }
    } else if (CheckSystemMessages(root, block, end) >= 0) {
      for (const char* key : {"SAVE_FAIL", "DATA_CORRUPT", "", "\x82\xA0"}) {
        SystemMessage m = FindSystemMessage(root, key);
        // Holds for keys that are not in the table too, and comes before the loop that trusts the
        // count.
        if (m.lineCount < 0 || m.lineCount > kSysMesMaxLines) std::abort();
        for (int i = 0; i < m.lineCount; ++i) (void)std::strlen(m.lines[i]);
      }
    }
  }
  TaggedHeapFree(block);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  // The second message has no lines, so a lineCount of 0 is covered.
  const std::string messages = sirtool::WriteSystemMessages(
      {{"SAVE_FAIL", 100, 200, 400, 120, {"Could not save.", "Check the folder."}}, {"DATA_CORRUPT", 0, 0, 10, 10, {}}});
  picturetool::SpriteDefinitionSource def{5, 7, 20, 20, 20, 20};
  def.areas = {picturetool::RectangleArea("body", 0, 0, 20, 20)};
  return {std::string(1, '\0') + messages,
          std::string(1, '\1') + picturetool::WriteSpriteDefinition(def, sirtool::SirFormat::kSir0)};
}

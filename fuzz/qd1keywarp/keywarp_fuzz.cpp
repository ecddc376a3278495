// Input: one byte choosing the reader, then a relocatable block.
//   even: "etc/keywarp.dat": the table check, the warp entries of a few
//         scenes and the cursor choice over them in every direction;
//   odd:  "etc/sysmes.dat": the message-table check and the hint lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dorvane/flash_cursor.h"
#include "dorvane/flash_hint.h"
#include "framework/file/sir_block.h"
#include "game/screen/system_messages.h"
#include "ruz/tagged_heap.h"
#include "sir/keywarp_writer.h"
#include "sir/sysmes_writer.h"

namespace {

// Checks two table readers, picked by the low bit of the first byte: cursor warps here, hint lines
// in RunHints. The entry point copies the rest of the input to the heap, relocates it and passes
// root, begin and end on. Both functions stop early if the table check refuses the data, so the
// lookups after it work on accepted tables. Wrong results abort, and strings are read to their
// terminator.
void RunKeyWarp(const void* root, const char* begin, const char* end) {
  FlashKeyWarp table;
  if (!table.Attach(root, begin, end)) return;
  const std::vector<FlashCursorCandidate> candidates = {
      {"a", 100, 100}, {"b", 300, 100}, {"c", 100, 300}, {"d", 300, 600}, {"x", 200, 200}};
  for (const char* scene : {"~S", "~A51_final", "", "~"}) {
    const std::vector<FlashWarpEntry> warp = table.Find(scene);
    // An entry must have a name, but each of its neighbours may be null.
    for (const FlashWarpEntry& e : warp) {
      if (!e.name) std::abort();
      (void)std::strlen(e.name);
      for (const char* n : e.neighbour) {
        if (n) (void)std::strlen(n);
      }
    }
    // Two points lie on candidates a and b; the last, 0, 0, lies on none.
    for (FlashCursorPoint p : {FlashCursorPoint{100, 100}, FlashCursorPoint{300, 100}, FlashCursorPoint{0, 0}}) {
      for (int direction = kFlashLeft; direction <= kFlashDown; ++direction) {
        const int chosen = ChooseFlashCursor(candidates, p, direction, scene, warp);
        // -1 means no candidate was chosen; with five candidates the valid indices are 0 to 4.
        if (chosen < -1 || chosen >= static_cast<int>(candidates.size())) std::abort();
      }
    }
  }
}

void RunHints(const void* root, const char* begin, const char* end) {
  // A negative result means the table was refused, and ShowFlashHintFrom must not see it.
  if (CheckSystemMessages(root, begin, end) < 0) return;
  for (const char* scene : {"~A51_final", "~S"}) {
    for (int hint = 0; hint <= 9; ++hint) {
      ShowFlashHintFrom(root, scene, hint, [](const char* line) {
        // The line needs room for its terminator, so its length must stay below the buffer size.
        if (std::strlen(line) >= kFlashHintBufferBytes) std::abort();
      });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  const bool hints = data[0] & 1;
  ++data;
  --size;
  size_t capacity = SirRelocatedSize(data, size);
  // The copy needs size bytes even if relocation reports less.
  if (capacity < size) capacity = size;
  void* block = TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz");
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  // The byte just past the range given to the readers. It stops a string scan that runs to the end
  // of the block.
  static_cast<char*>(block)[capacity] = 0;
  if (void* root = RelocateSirBlock(block, size, capacity)) {
    const char* begin = static_cast<const char*>(block);
    if (hints) RunHints(root, begin, begin + capacity);
    else RunKeyWarp(root, begin, begin + capacity);
  }
  TaggedHeapFree(block);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  // Neighbour zz is neither a candidate nor an entry, and x names itself, so lookups meet both a
  // dead end and a loop.
  const std::string warp = sirtool::WriteKeyWarp(
      {{"~S", {{"a", {"-", "b", "", "c"}}, {"b", {"a", "zz", "d", ""}}, {"x", {"x", "", "", ""}}}},
       {"~A51_final", {{"c", {"", "", "a", "-"}}}}});
  // The second message is 7 bytes longer than the hint buffer, so it tests the length rule in
  // RunHints.
  const std::string messages = sirtool::WriteSystemMessages(
      {{"A51_PASSWORD_HINT1", 0, 0, 600, 90, {"The clock", "\x82\xA0\x82\xA2"}},
       {"A51_FINAL_HINT2", 0, 0, 600, 90, {std::string(kFlashHintBufferBytes + 7, 'L')}}});
  return {std::string(1, '\0') + warp, std::string(1, '\1') + messages};
}

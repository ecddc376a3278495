// Input: one byte for the pad this run (pointer on or off, B/L/R), then a
// relocatable block taken as a timeline scene.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dorvane/flash_player.h"
#include "flash/flash_builder.h"
#include "framework/file/sir_block.h"
#include "framework/input/pad.h"
#include "ruz/tagged_heap.h"

// Plays an input as a flash scene for 200 frames under one fixed pad state. The first byte sets
// the pad and the scene name; the rest is copied to the tagged heap, relocated and handed to a
// CFlash. PadState is global, so it is set before the frames and reset after them. The scene's
// block has to outlive the player, which is why it is freed last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  // The pad byte is required, and inputs above 1 MiB are skipped to keep runs short.
  if (size < 1 || size > (1u << 20)) return 0;
  const std::uint8_t pad = data[0];
  ++data;
  --size;
  size_t capacity = SirRelocatedSize(data, size);
  // The block must hold both the relocated form and the raw copy, whichever is larger.
  if (capacity < size) capacity = size;
  void* block = TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz");
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  if (void* root = RelocateSirBlock(block, size, capacity)) {
    CFlash* flash = TaggedHeapCreate<CFlash>("CFlash");
    // The top bit picks the scene name. The player is used only if it was created and accepted the
    // scene.
    if (flash && flash->UseScene(root, block, capacity, pad & 0x80 ? "~A42_helm" : "~fuzz")) {
      PadState = PadStateRecord{};
      // Coordinates of -1 stand for no pointer; otherwise it rests at 100, 100.
      PadState.pointerX = PadState.pointerY = (pad & 1) ? 100 : -1;
      PadState.pressX = PadState.pressY = 100;
      // Seed byte 0x1F turns the pointer on, triggers B, R and Left and makes input ready. Seed
      // byte 0x80 does none of these and picks the other scene name.
      PadState.triggered = (pad & 2 ? kPadB : 0u) | (pad & 4 ? kPadR : 0u) | (pad & 8 ? kPadLeft : 0u);
      flash->SetInputReady(pad & 0x10);
      for (int frame = 0; frame < 200; ++frame) {
        flash->Update();
        // Made afresh each frame, so a position written by MoveCursor does not carry into the next
        // one.
        std::int32_t point[2] = {100, 100};
        flash->MoveCursor(point);
        (void)flash->IsOverButton(point);
      }
      PadState = PadStateRecord{};
    }
    // Outside the scene check, so a player that refused its scene is destroyed too, and before the
    // block is freed.
    if (flash) TaggedHeapDestroy(flash, "CFlash");
  }
  TaggedHeapFree(block);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  const char* sources[] = {
      // Two buttons in a clip, a frame script, easing and a path.
      "def 1 3 40 20 0 0 \"./resource/clip\"\ndef 2 2 30 30 5 5 \"./resource/icon_hint\"\n"
      "def 3 2 30 30 0 0 \"./resource/icon_quit\"\nname 1 2\n"
      "root\nplace 1 \"s_main\"\nkey 1 1 0 0 0 0 100\nscript 1 1 \"start\"\n"
      "list 1\nplace 2 \"hint\"\nkey 1 10 10 10 2 2 100\nease 64 200\nkey 11 20 50 60 0 0 50\n"
      "place 3 \"quit\"\nkey 1 15 0 0 0 0 100 stepped\npath 20 30 40 10\nkey 16 15 100 100 0 0 0\n",
      // Nested clips, each playing.
      "def 1 3 1 1 0 0 \"./resource/a\"\ndef 2 3 1 1 0 0 \"./resource/b\"\ndef 3 2 4 4 0 0 \"./resource/c\"\n"
      "root\nplace 1 \"s_main\"\nkey 1 1 0 0 0 0 100\n"
      "list 1\nplace 2 \"inner\"\nkey 1 30 5 5 0 0 100\n"
      "list 2\nplace 3\nkey 1 10 1 1 0 0 100\nkey 11 10 2 2 0 0 100\nscript 5 5 \"tick\"\n",
  };
  std::vector<std::string> seeds;
  // Each source is used twice, once with input active and once without.
  for (const char* s : sources) {
    seeds.push_back(std::string(1, '\x1F') + flashtool::WriteFlashScene(flashtool::ParseFlashSource(s)));
    seeds.push_back(std::string(1, '\x80') + flashtool::WriteFlashScene(flashtool::ParseFlashSource(s)));
  }
  return seeds;
}

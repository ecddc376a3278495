// Input: one byte choosing the table, then a relocatable block.
//   even: "etc/global.ini" through the interned-string loader, then IdOf of
//         a few names and of the input itself;
//   odd:  "etc/place.dat" through the place-table loader and its lookups.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "globalstring/global_string_table.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  const bool places = data[0] & 1;
  ++data;
  --size;
  size_t capacity = SirRelocatedSize(data, size);
  if (capacity < size) capacity = size;
  void* block = TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz");
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  void* root = RelocateSirBlock(block, size, capacity);
  const char* end = static_cast<const char*>(block) + capacity;
  if (root) {
    if (places) {
      CMeta* meta = static_cast<CMeta*>(IMeta::Create());
      if (!meta) std::abort();
      if (meta->TakePlaceTable(root, block, end)) {
        for (const char* key : {"ROOM_A", "NONE", "", "\x82\xA0"}) {
          if (!meta->FindPlaceText(key)) std::abort();
        }
        meta->SetHeaderTexts("ROOM_A", "ROOM_B");
        if (std::strlen(meta->header1) >= kHeaderTextBytes) std::abort();
      }
      IMeta* m = meta;
      IMeta::Destroy(m);
    } else {
      CGlobalString strings;
      if (strings.LoadTable(root, block, end)) {
        for (const char* name : {"$A", "~START", "", "\x82\xA0"}) {
          GlobalStringId id = strings.IdOf(name);
          const char* text = strings.TextOf(id);
          if (id != 0 && (!text || std::strcmp(text, name) != 0)) std::abort();
        }
      }
    }
  }
  TaggedHeapFree(block);
  std::string name(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  (void)GlobalStringHash(name.c_str());
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  const std::string strings = globalstring::WriteGlobalStringTable(
      globalstring::AssignGlobalStrings({"$A", "~START", "$PASS_STAGE_A11", "かぎ"}));
  const std::string places = sirtool::AssembleSirBlock(
      "root t\nt:\nptr d0\nu32 0\nptr k0\nu32 0\nnull\nu32 0\nnull\nu32 0\nd0:\nstr \"Hall\"\nk0:\nstr \"ROOM_A\"\n",
      sirtool::SirFormat::kSir0);
  return {std::string(1, '\0') + strings, std::string(1, '\1') + places};
}

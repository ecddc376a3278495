// Input: one byte choosing the reader, then the data.
//   0: a slot image (cut or zero-padded to its size, at an odd address) whose
//      CRC is fixed up so the block checks run; a valid one is restored into
//      the flags, place data, scene, room sets, item table, carried items and
//      search and stored again in its place.
//   1: a system save.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/chara/total_chara.h"
#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/game/meta.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/game/search.h"
#include "game/novel/debug.h"
#include "game/novel/question.h"
#include "game/save/save_objects.h"
#include "game/save/save_slots.h"
#include "game/save/system_save.h"
#include "ruz/tagged_heap.h"

namespace {

struct NoSymbols final : IFlagSymbols, ISceneSymbols {
  const char* SymbolName(SymbolId) override { return "s"; }
  SymbolId FindSymbol(const char*) override { return kSymbolLocal; }
};

void SlotImage(const std::uint8_t* data, std::size_t size) {
  static NoSymbols symbols;
  // The image starts one byte into its buffer, as a slot record's does: the
  // readers take any byte address.
  std::vector<std::uint8_t> buffer(kSaveImageBytes + 1, 0);
  std::uint8_t* const image = buffer.data() + 1;
  std::memcpy(image, data, size < kSaveImageBytes ? size : kSaveImageBytes);
  std::uint32_t crc = SaveImageCrc(image);
  std::memcpy(image + 8, &crc, 4);
  if (CheckSlotImage(image) != SlotImageCheck::kValid) return;
  g_pFlag = IFlag::Create(&symbols);
  g_pMeta = IMeta::Create();
  g_pScene = IScene::Create(&symbols);
  g_pTotalChara = ITotalChara::Create();
  g_pDebug = IDebug::Create();
  g_pQuestion = IQuestion::Create();
  g_pRoomSet1 = IRoomSet::Create();
  g_pRoomSet2 = IRoomSet::Create();
  g_pTotalItem = TaggedHeapCreate<CTotalItem>("CTotalItem");
  g_pCarryItem = TaggedHeapCreate<CCarryItem>("CCarryItem");
  g_pSearch = TaggedHeapCreate<CSearch>("CSearch");
  if (!g_pTotalItem || !g_pCarryItem || !g_pSearch) std::abort();
  if (!g_pFlag || !g_pMeta || !g_pScene || !g_pTotalChara || !g_pDebug || !g_pQuestion || !g_pRoomSet1 ||
      !g_pRoomSet2)
    std::abort();
  InstallSavedObjects();
  SavedObject* o = SavedObjects();
  o[kSavedCharacterTable].save = [] { return g_pTotalChara->Save(), true; };
  o[kSavedCharacterTable].load = [] { return g_pTotalChara->Load(), true; };
  o[kSavedChoices].save = [] { return g_pQuestion->Save(), true; };
  o[kSavedChoices].load = [] { return g_pQuestion->Load(), true; };
  o[kSavedDebug].save = [] { return g_pDebug->Save(), true; };
  o[kSavedDebug].load = [] { return g_pDebug->Load(), true; };
  o[kSavedRoomSet1].save = [] { return g_pRoomSet1->Save(), true; };
  o[kSavedRoomSet1].load = [] { return g_pRoomSet1->Load(), true; };
  o[kSavedRoomSet2].save = [] { return g_pRoomSet2->Save(), true; };
  o[kSavedRoomSet2].load = [] { return g_pRoomSet2->Load(), true; };
  o[kSavedItemTable].save = [] { return g_pTotalItem->Save(), true; };
  o[kSavedItemTable].load = [] { return g_pTotalItem->Load(), true; };
  o[kSavedCarriedItems].save = [] { return g_pCarryItem->Save(), true; };
  o[kSavedCarriedItems].load = [] { return g_pCarryItem->Load(), true; };
  o[kSavedSearch].save = [] { return g_pSearch->Save(), true; };
  o[kSavedSearch].load = [] { return g_pSearch->Load(), true; };
  Restore(SaveSlots().records[0], image);
  g_pFlag->Get("$A", 0);
  g_pFlag->PopFrame();
  g_pFlag->Set("$_x", 1);
  const char* out[kSceneEntries];
  g_pScene->ListObjects(kSymbolLocal, out);
  for (IRoomSet* set : {g_pRoomSet1, g_pRoomSet2}) {
    set->Update();
    if (set->GetLevel() < 0 || set->GetLevel() > 32) std::abort();
  }
  Store(SaveSlots().records[1], image);
  if (CheckSlotImage(image) == SlotImageCheck::kCorrupt && SaveImageCrc(image) == ReadSaveHeader(image).crc) {
    std::abort();  // a restored state must store as a valid one
  }
  // What the restored blocks answer stays inside their tables.
  if (g_pTotalChara->GetCount() != 0) std::abort();  // the data's table decides the count
  (void)g_pTotalChara->IsNameLeft("&A");
  if (!QuestionDataValid(*static_cast<CQuestion*>(g_pQuestion))) std::abort();
  // The restored bar and item table answer inside their slots.
  if (!CarryItemDataValid(*g_pCarryItem) || !TotalItemDataValid(*g_pTotalItem)) std::abort();
  (void)g_pCarryItem->HeldItem();
  (void)g_pCarryItem->HitTest(-1, -1, 0xF0);
  g_pCarryItem->RemoveItem(0);
  (void)g_pTotalItem->FindItem("^a");
  for (const SavedObject* s : {&o[kSavedCharacterTable], &o[kSavedChoices], &o[kSavedDebug], &o[kSavedRoomSet1],
                               &o[kSavedRoomSet2], &o[kSavedItemTable], &o[kSavedCarriedItems], &o[kSavedSearch]}) {
    const_cast<SavedObject*>(s)->save = nullptr;
    const_cast<SavedObject*>(s)->load = nullptr;
  }
  TaggedHeapDestroy(g_pSearch, "CSearch");
  TaggedHeapDestroy(g_pCarryItem, "CCarryItem");
  TaggedHeapDestroy(g_pTotalItem, "CTotalItem");
  IRoomSet::Destroy(g_pRoomSet2);
  IRoomSet::Destroy(g_pRoomSet1);
  IQuestion::Destroy(g_pQuestion);
  IDebug::Destroy(g_pDebug);
  ITotalChara::Destroy(g_pTotalChara);
  IScene::Destroy(g_pScene);
  IMeta::Destroy(g_pMeta);
  IFlag::Destroy(g_pFlag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  if (data[0] & 1) {
    SystemOptions before = LiveOptions();
    if (AcceptSystemSave(data + 1, size - 1)) {
      const SystemOptions& o = LiveOptions();
      if (o.option2 < 0 || o.option2 > 2 || o.levels[0] < 0 || o.levels[0] > 10) std::abort();
    } else if (std::memcmp(&before, &LiveOptions(), sizeof before) != 0) {
      std::abort();  // a refused file changes nothing
    }
    return 0;
  }
  SlotImage(data + 1, size - 1);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  std::vector<std::string> seeds;
  std::string image(kSaveImageBytes, '\0');
  std::memcpy(&image[0], kSaveMagic, 8);
  const std::uint32_t tag = kEnglishTag;
  std::memcpy(&image[16], &tag, 4);
  // Four flags and a scene entry, as a started game has them.
  const std::uint32_t flagCount = 4;
  std::memcpy(&image[172 + 4], &flagCount, 4);
  const std::uint32_t sceneCount = 1;
  std::memcpy(&image[14164 + 192], &sceneCount, 4);
  seeds.push_back(std::string(1, '\0') + image);
  SystemOptions o = DefaultSystemOptions();
  o.tag = kEnglishTag;
  std::string sys(reinterpret_cast<const char*>(&o), sizeof o);
  std::uint32_t crc = SaveCrc32(sys.data() + 8, static_cast<std::uint32_t>(sys.size() - 8));
  std::memcpy(&sys[4], &crc, 4);
  seeds.push_back(std::string(1, '\1') + sys);
  return seeds;
}

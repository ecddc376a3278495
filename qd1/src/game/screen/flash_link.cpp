#include "game/screen/flash_link.h"

#include "framework/system/log.h"
#include "game/game/global_string.h"
#include "ruz/tagged_heap.h"

IFlash* g_pFlash = nullptr;

namespace {

class CFlashStandIn final : public IFlash {
 public:
  bool Play(GlobalStringId scene, std::int32_t parameter, FrameFunction) override {
    const char* name = GlobalStringIds::Str(scene);
    LogFile("\tTimeline scene %s (%d): no timeline player\n", name, parameter);
    FlashPlayedLog().push_back({name, parameter});
    // Tells the caller that no scene ran.
    return false;
  }
};

}  // namespace

std::vector<FlashPlayed>& FlashPlayedLog() {
  static std::vector<FlashPlayed> log;
  return log;
}

FlashMaker& GetFlashMaker() {
  static FlashMaker maker;
  return maker;
}

IFlash* IFlash::Create() {
  if (GetFlashMaker().create) return GetFlashMaker().create();
  return TaggedHeapCreate<CFlashStandIn>("CFlash");
}

void IFlash::Destroy(IFlash*& flash) {
  if (!flash) return;
  // Set both functions or neither, since Destroy picks the way of release by this entry and not by
  // who made the player.
  if (GetFlashMaker().destroy) {
    GetFlashMaker().destroy(flash);
    flash = nullptr;
    return;
  }
  TaggedHeapDestroy(flash, "CFlash");
}

// The backlog's view of the running game: the interpreter walks the
// recorded lines again; the place data's current script is kept around it.
#include <cstring>

#include "dorvane/epu.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/novel/history_view.h"
#include "game/novel/novel_view.h"
#include "game/sound/sound.h"
#include "ruz/tagged_heap.h"

namespace {

class GameScanner final : public IBacklogScanner {
 public:
  void SaveState() override {
    if (g_pMeta) place_ = static_cast<CMeta*>(g_pMeta)->Data().place;
    if (g_pEPU) g_pEPU->SuspendContext();
  }
  void RestoreState() override {
    if (g_pMeta) static_cast<CMeta*>(g_pMeta)->Data().place = place_;
    if (g_pEPU) g_pEPU->RestoreContext();
  }
  void LoadScript(GlobalStringId script) override {
    const char* name = g_pGlobalString ? g_pGlobalString->TextOf(script) : nullptr;
    if (g_pEPU && name && *name) g_pEPU->LoadScriptByName(name);
  }
  void ScanPage(std::uint16_t line, bool stopAtCurrent) override {
    if (g_pEPU) g_pEPU->ScanPage(line, stopAtCurrent);
  }
  bool IsNarrationOwner(SymbolId owner) override {
    const char* name = g_pEPU ? g_pEPU->SymbolName(owner) : nullptr;
    return name && std::strcmp(name, "&NOVEL") == 0;
  }
  bool Message(SymbolId message, const char** speaker, const char** text) override {
    NovelMessage m{};
    if (!GameNovelMessages().Find(message, &m)) return false;
    *speaker = m.speaker ? m.speaker : "";
    *text = m.text ? m.text : "";
    return true;
  }
  const char* DisplayName(const char* key) override { return GameNovelMessages().DisplayName(key); }
  std::int32_t TalkMarkerCount() override {
    IText* box = g_pNovelView ? g_pNovelView->GetTextBox() : nullptr;
    return box ? box->GetMarkerCount() : -1;
  }
  void Sound(const char* name) override {
    if (g_pSound) g_pSound->PlaySE(name, nullptr);
  }

 private:
  GlobalStringId place_ = kGlobalStringNone;
};

}  // namespace

IBacklogScanner& GameBacklogScanner() {
  static GameScanner scanner;
  return scanner;
}

void RunHistoryView(IText* novelBox, NovelViewData* block) {
  CHistoryView* view = TaggedHeapCreate<CHistoryView>("CHistoryView", GameBacklogScanner(), g_GameFrameHook);
  if (!view) return;
  view->Run(novelBox, block);
  TaggedHeapDestroy(view, "CHistoryView");
}

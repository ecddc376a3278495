// The choice menu's view of the running game.
#include <cstring>

#include "dorvane/epu.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/novel/debug.h"
#include "game/novel/novel_view.h"
#include "game/novel/question.h"
#include "game/sound/sound.h"

namespace {

class GameWorld final : public IChoiceWorld {
 public:
  SymbolId FindSymbol(const char* name) override { return g_pEPU ? g_pEPU->FindSymbol(name) : kSymbolNone; }
  const char* ItemText(SymbolId symbol) override {
    NovelMessage m{};
    if (GameNovelMessages().Find(symbol, &m) && m.text) return m.text;
    const char* name = g_pEPU ? g_pEPU->SymbolName(symbol) : nullptr;
    return name ? name : "";
  }
  std::uint16_t LastLine() override { return g_pNovelView ? g_pNovelView->LastLineId() : 0; }
  std::uint32_t TakenMask(std::uint16_t line) override {
    ChoiceMemory m;
    if (!Read(&m)) return 0;
    return ::TakenMask(m, line);
  }
  void RecordChoice(std::uint16_t line, std::int32_t n) override {
    ChoiceMemory m;
    if (!Read(&m)) return;
    ::RecordChoice(m, line, n);
    std::memcpy(static_cast<CFlag*>(g_pFlag)->Data().choices, &m, sizeof m);
  }
  bool AutoPlay() override { return g_pDebug && g_pDebug->IsAutoPlay(); }
  void OpenBacklog() override {
    if (g_pNovelView) g_pNovelView->OpenBacklog();
  }
  // Down moves the row here, and Down is also the flow key: the choice asks
  // for the shortcuts without the flowchart, so one press does not both move
  // the row and open the chart over the menu.
  void MenuShortcuts() override { HandleMenuShortcuts(0); }
  std::uint8_t AbortByte() override { return g_pMeta ? static_cast<CMeta*>(g_pMeta)->Data().run[kRunAbort] : 0; }
  void Sound(const char* name) override {
    if (!g_pSound) return;
    if (name[0] == ':') {
      g_pSound->PlaySETagged(name, nullptr);
    } else {
      g_pSound->PlaySE(name, nullptr);
    }
  }

 private:
  static bool Read(ChoiceMemory* m) {
    if (!g_pFlag) return false;
    std::memcpy(m, static_cast<CFlag*>(g_pFlag)->Data().choices, sizeof *m);
    return ChoiceMemoryValid(*m);
  }
};

}  // namespace

IChoiceWorld& GameChoiceWorld() {
  static GameWorld world;
  return world;
}

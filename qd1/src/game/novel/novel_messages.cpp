// The novel view's messages in the running game: the interpreter's message
// records, the character table's display names and the director's play mode.
#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "game/chara/total_chara.h"
#include "game/game/director.h"
#include "game/game/module_pointers.h"
#include "game/novel/novel_view.h"

namespace {

// Looks up messages, names and the play mode in the interpreter, the character table and the
// director. The module pointers are read during each call, so this object can exist before the
// modules do; without them it answers false, no id or an empty string. Find goes from symbol to
// name to record and fills the result after the last check, so a failed lookup leaves it
// untouched.
class GameMessages final : public INovelMessages {
 public:
  bool Find(SymbolId message, NovelMessage* out) override {
    if (!g_pEPU) return false;
    const char* name = g_pEPU->SymbolName(message);
    if (!name || !*name) return false;
    const std::uint8_t* record = g_pEPU->FindDat(name, true);
    if (!record) return false;
    const MessageRecordView v = ReadMessageRecord(record);
    *out = NovelMessage{v.kind, v.speaker, v.text};
    return true;
  }
  GlobalStringId CurrentScript() override {
    GlobalStringId id = kGlobalStringNone;
    if (g_pEPU) g_pEPU->CurrentScript(&id);
    return id;
  }
  const char* DisplayName(const char* speakerKey) override {
    if (!g_pTotalChara) return "";
    CTotalChara* t = static_cast<CTotalChara*>(g_pTotalChara);
    const char* name = t->Tables().DisplayName(t->FindIndex(speakerKey));
    return name ? name : "";
  }
  const char* LabelName(SymbolId label) override {
    const char* name = g_pEPU ? g_pEPU->SymbolName(label) : nullptr;
    return name ? name : "";
  }
  bool NovelMode() override { return g_pRuredGame && g_pRuredGame->GetPlayMode() == 1; }
};

}  // namespace

// Built on the first call and kept until the program ends, so a view may hold the reference.
INovelMessages& GameNovelMessages() {
  static GameMessages messages;
  return messages;
}

#include "game/novel/novel_links.h"

#include <cstdio>
#include <cstring>

#include "framework/system/log.h"
#include "game/chara/room_chara.h"
#include "game/game/module_pointers.h"
#include "game/novel/history_view.h"
#include "game/novel/line_forms.h"
#include "game/novel/novel_view.h"
#include "game/novel/question.h"
#include "game/text/sjis_text.h"
#include "game/text/text_pool.h"
#include "game/window/text_rules.h"

void VoiceNameOf(const char* label, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (!label) return;
  // Labels are names of script symbols; their last two characters number
  // the line within its voice file.
  std::size_t ends[128];
  std::size_t n = 0;
  for (std::size_t i = 0; label[i] && n < 128;) {
    i += IsSjisLead(static_cast<std::uint8_t>(label[i])) && label[i + 1] ? 2 : 1;
    ends[n++] = i;
  }
  if (n < 3) return;
  const std::size_t bytes = ends[n - 3];
  if (bytes >= size || bytes > 95) return;
  std::memcpy(out, label, bytes);
  out[bytes] = 0;
}

void PlayNovelLine(CNovelView* view, INovelMessages& messages, SymbolId label, FrameFunction hook) {
  if (!view) return;
  view->AddPageMessage(label);
  NovelMessage m{};
  if (!messages.Find(label, &m) || !m.text || !*m.text || !m.kind) return;
  const bool narration = std::strcmp(m.kind, "Narration") == 0;
  if (!narration && std::strcmp(m.kind, "Talk") != 0) return;
  char voice[96];
  VoiceNameOf(messages.LabelName(label), voice, sizeof voice);
  IText* box = view->GetTextBox();
  static char line[4096];
  if (narration) {
    BuildNarration(line, sizeof line, m.text, box && box->IsAtLineStart());
    if (box && messages.NovelMode()) box->SetVoice(voice, 1, 1);
  } else {
    if (!view->Compose(label, line, sizeof line)) return;
    if (box) box->SetVoice(voice, 1, 0);
  }
  view->PrintText(line, hook);
  if (box) box->SetVoice("", 1, 0);
}

namespace {

class NovelText final : public IEpuText {
 public:
  void PrintNovel(SymbolId text) override {
    PlayNovelLine(static_cast<CNovelView*>(g_pNovelView), GameNovelMessages(), text, hook);
  }
  // In novel mode a spoken line is printed into the novel view like the
  // narration (the speaker's mouth moves with it); other modes leave spoken
  // lines to the talk window.
  void PrintSpoken(SymbolId speaker, SymbolId text, const std::int32_t*) override {
    INovelMessages& messages = GameNovelMessages();
    if (!messages.NovelMode()) return;
    if (g_pRoomChara) g_pRoomChara->SetSpeaker(messages.LabelName(speaker));
    PlayNovelLine(static_cast<CNovelView*>(g_pNovelView), messages, text, hook);
  }
  void ClearChoices() override {
    if (g_pQuestion) g_pQuestion->ClearChoices();
  }
  bool AddChoice(const char* text, std::int32_t* chosen) override {
    return g_pQuestion && g_pQuestion->AddChoice(text, hook, chosen);
  }
  void MarkLine(std::uint16_t line) override {
    if (g_pNovelView) g_pNovelView->MarkLine(line);
  }
  void AddBacklogEntry(SymbolId owner, SymbolId message) override {
    if (g_pHistoryView) g_pHistoryView->AddEntry(owner, message);
  }
  void AddBacklogBreak() override {
    if (g_pHistoryView) g_pHistoryView->AddBreak();
  }
  FrameFunction hook = nullptr;
};

}  // namespace

IEpuText* NovelTextForInterpreter(FrameFunction hook) {
  static NovelText text;
  text.hook = hook;
  return &text;
}

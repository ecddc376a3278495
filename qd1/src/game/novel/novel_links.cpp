/*
 * Connects the interpreter's text output and the talk window's requests to the novel view, the
 * choice menu and the backlog. NovelTextForInterpreter sets up both directions: it returns the
 * text receiver and publishes the talk links through g_pTalkLinks. Narration and talk lines that
 * are not given to the room characters end in PlayNovelLine, which records, builds and prints
 * them. The module pointers are tested on each call, so a request for an absent module is dropped
 * or answered with false.
 */
#include "game/novel/novel_links.h"

#include <cstdio>
#include <cstring>

#include "dorvane/flash.h"
#include "framework/system/log.h"
#include "game/chara/room_chara.h"
#include "game/game/module_pointers.h"
#include "game/novel/history_view.h"
#include "game/novel/line_forms.h"
#include "game/novel/novel_view.h"
#include "game/novel/question.h"
#include "game/text/sjis_text.h"
#include "game/text/text_pool.h"
#include "game/window/text_flow.h"
#include "game/window/text_rules.h"

void PlayNovelLine(CNovelView* view, INovelMessages& messages, SymbolId label, FrameFunction hook) {
  if (!view) return;
  // Recorded before the lookup, so a label whose message is missing, empty or of another kind
  // still joins the page.
  view->AddPageMessage(label);
  NovelMessage m{};
  if (!messages.Find(label, &m) || !m.text || !*m.text || !m.kind) return;
  const bool narration = std::strcmp(m.kind, "Narration") == 0;
  if (!narration && std::strcmp(m.kind, "Talk") != 0) return;
  char voice[96];
  VoiceNameOf(messages.LabelName(label), voice, sizeof voice);
  IText* box = view->GetTextBox();
  // Shared by all calls: another PlayNovelLine entered while PrintText runs would overwrite the
  // buffer passed to it.
  static char line[4096];
  if (narration) {
    BuildNarration(line, sizeof line, m.text, box && box->IsAtLineStart());
    // Narration sets a voice only in novel mode, while a talk line sets one whenever there is a
    // box. Either way it must be set before PrintText and is reset afterwards.
    if (box && messages.NovelMode()) box->SetVoice(voice, 1, 1);
  } else {
    if (!view->Compose(label, line, sizeof line)) return;
    if (box) box->SetVoice(voice, 1, 0);
  }
  view->PrintText(line, hook);
  if (box) box->SetVoice("", 1, 0);
}

bool NovelTalkLinks::FindMessage(SymbolId label, TalkMessage* out) {
  NovelMessage m{};
  if (!messages_.Find(label, &m)) return false;
  *out = TalkMessage{m.kind, m.speaker, m.text};
  return true;
}

// A view given to this object wins over the global one. The cast is unchecked, so g_pNovelView
// must point to a CNovelView or be null; callers handle a null result.
CNovelView* NovelTalkLinks::View() { return view_ ? view_ : static_cast<CNovelView*>(g_pNovelView); }

IText* NovelTalkLinks::NovelBox() {
  CNovelView* v = View();
  return v ? v->GetTextBox() : nullptr;
}

// Only records the line; PrintNarration only prints, so a line that needs both takes both calls.
void NovelTalkLinks::RecordNovelLine(SymbolId label) {
  if (CNovelView* v = View()) v->AddPageMessage(label);
}

void NovelTalkLinks::PrintNarration(const char* text, FrameFunction hook) {
  if (CNovelView* v = View()) v->PrintText(text, hook);
}

// True means OpenBacklog was called and has returned; false means nothing was opened.
bool NovelTalkLinks::MenuRequest() {
  CNovelView* v = View();
  // A timeline scene (a puzzle) keeps its keys: no backlog over it.
  if (!v || !TextFlow().IsStoryActive() || g_pFlash) return false;
  v->OpenBacklog();
  return true;
}

namespace {

class NovelText final : public IEpuText {
 public:
  // Lines go through the room characters' talk window when it exists.
  void PrintNovel(SymbolId text) override {
    if (g_pRoomChara) {
      g_pRoomChara->PlayLine(text, hook);
      return;
    }
    PlayNovelLine(static_cast<CNovelView*>(g_pNovelView), GameNovelMessages(), text, hook);
  }
  // A spoken line goes to the talk window; in novel mode, where that window
  // is hidden, it is printed into the novel view like the narration (the
  // speaker's mouth moves with it).
  void PrintSpoken(SymbolId speaker, SymbolId text, const std::int32_t*) override {
    INovelMessages& messages = GameNovelMessages();
    if (!messages.NovelMode()) {
      if (g_pRoomChara) g_pRoomChara->TalkLine(speaker, text, hook);
      return;
    }
    if (g_pRoomChara) g_pRoomChara->SetSpeaker(messages.LabelName(speaker));
    PlayNovelLine(static_cast<CNovelView*>(g_pNovelView), messages, text, hook);
  }
  void ClearChoices() override {
    if (g_pQuestion) g_pQuestion->ClearChoices();
  }
  // Without a menu the answer is false and `chosen` is left untouched.
  bool AddChoice(const char* text, std::int32_t* chosen) override {
    return g_pQuestion && g_pQuestion->AddChoice(text, hook, chosen);
  }
  void MarkLine(std::uint16_t line) override {
    if (g_pNovelView) g_pNovelView->MarkLine(line);
  }
  // While the backlog runs, the script walk it started reports back through here; with no running
  // view the entry is dropped.
  void AddBacklogEntry(SymbolId owner, SymbolId message) override {
    if (g_pHistoryView) g_pHistoryView->AddEntry(owner, message);
  }
  void AddBacklogBreak() override {
    if (g_pHistoryView) g_pHistoryView->AddBreak();
  }
  FrameFunction hook = nullptr;
};

}  // namespace

// Both objects are static and stay owned by this function. A later call returns the same receiver
// with its hook replaced, so earlier holders of the pointer get the new hook too.
IEpuText* NovelTextForInterpreter(FrameFunction hook) {
  static NovelText text;
  static NovelTalkLinks talk(GameNovelMessages());
  text.hook = hook;
  g_pTalkLinks = &talk;
  return &text;
}

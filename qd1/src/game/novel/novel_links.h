// The interpreter's message output routed to the novel modules: "&NOVEL"
// lines to the novel view (`PlayNovelLine`), line marks to its ring, choice
// items to the choice menu.  Each call reads the module pointers when it is
// made; a missing module does nothing.
#pragma once

#include <cstddef>

#include "dorvane/epu_links.h"
#include "game/chara/room_chara.h"
#include "game/novel/line_forms.h"
#include "game/novel/novel_view.h"

// `hook`: the frame hook printing waits with.
IEpuText* NovelTextForInterpreter(FrameFunction hook);

// An "&NOVEL" line by its message label: recorded on the page and printed
// into the novel view ("Narration" and "Talk"; other kinds show nothing).
class CNovelView;
class INovelMessages;
void PlayNovelLine(CNovelView* view, INovelMessages& messages, SymbolId label, FrameFunction hook);

// The talk window's links to the novel modules: messages through
// `messages`, the novel view `view` (the game's when null).
class NovelTalkLinks final : public ITalkLinks {
 public:
  explicit NovelTalkLinks(INovelMessages& messages, CNovelView* view = nullptr) : messages_(messages), view_(view) {}
  bool FindMessage(SymbolId label, TalkMessage* out) override;
  const char* SymbolName(SymbolId symbol) override { return messages_.LabelName(symbol); }
  std::uint16_t CurrentPlace() override { return messages_.CurrentScript(); }
  bool NovelMode() override { return messages_.NovelMode(); }
  IText* NovelBox() override;
  void RecordNovelLine(SymbolId label) override;
  void PrintNarration(const char* text, FrameFunction hook) override;
  bool MenuRequest() override;

 private:
  CNovelView* View();
  INovelMessages& messages_;
  CNovelView* view_;
};

// The novel view (`CNovelView`): the page-style text box of the novel
// sections and the records reading rests on — the line ring the backlog
// replays, the messages of the current page (printed again after a screen
// or a load), the read-line bits and the choice memory.  One instance, pool
// label "CNovelView".
//
// Messages are looked up through INovelMessages (the interpreter's message
// records and the character table in the game; a table in tests).
#pragma once

#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/fiber/frame_wait.h"
#include "game/game/base.h"
#include "game/novel/novel_data.h"
#include "game/window/text.h"

struct NovelMessage {
  const char* kind;     // "Talk", "Narration", ...
  const char* speaker;  // speaker name without "&"
  const char* text;
};

class INovelMessages {
 public:
  virtual ~INovelMessages() = default;
  // The message record a symbol names; false when there is none.
  virtual bool Find(SymbolId message, NovelMessage* out) = 0;
  // The interned id of the script the interpreter runs.
  virtual GlobalStringId CurrentScript() = 0;
  // The display name of the character keyed "&speaker" ("" when none).
  virtual const char* DisplayName(const char* speakerKey) = 0;
  // The name of a message label ("" when none).
  virtual const char* LabelName(SymbolId label) = 0;
  // Whether the game shows the novel mode (play mode 1).
  virtual bool NovelMode() = 0;
};
// The game's messages (interpreter, character table, director).
INovelMessages& GameNovelMessages();

class INovelView : public CBase {
 public:
  virtual void RebuildPage() = 0;
  virtual void CreateWindow() = 0;
  virtual void ClearLineRing() = 0;
  // As PrintText with the text of a message: in novel play mode the
  // message's own text prints interactively; otherwise the message symbol's
  // name is set as the text.
  virtual void PrintMessage(SymbolId message, FrameFunction hook) = 0;
  virtual void PrintText(const char* text, FrameFunction hook) = 0;
  virtual void AddPageMessage(SymbolId message) = 0;
  virtual void ClearPage() = 0;
  virtual void OpenBacklog() = 0;
  virtual void ResetWindow(bool keepPage) = 0;
  virtual void SnapshotWindow(std::int32_t mode) = 0;
  virtual void RestoreWindow(std::int32_t mode) = 0;
  virtual void SetMargin(const std::int32_t rect[4]) = 0;
  virtual void SetLineSpace(std::int32_t value) = 0;
  virtual void MarkLine(std::int32_t line) = 0;
  virtual std::uint16_t LastRingLine() = 0;
  virtual std::uint16_t LastLineId() = 0;
  virtual void DrawWindow() = 0;
  virtual void ClearReadMarks() = 0;
  virtual void RunBacklog() = 0;
  virtual void ShowWindow(std::uint8_t flag) = 0;
  virtual bool IsWindowShown() = 0;
  virtual IText* GetTextBox() = 0;

  static INovelView* Create();
  static void Destroy(INovelView*& p);
};
extern INovelView* g_pNovelView;

class CNovelView final : public INovelView, public ITextRes, public NovelViewData {
 public:
  explicit CNovelView(INovelMessages& messages);
  ~CNovelView() override;
  CNovelView(const CNovelView&) = delete;
  CNovelView& operator=(const CNovelView&) = delete;

  void Save() override;
  void Load() override;
  void RebuildPage() override;
  void CreateWindow() override;
  void ClearLineRing() override { ringStart = ringCount = 0; }
  void PrintMessage(SymbolId message, FrameFunction hook) override;
  void PrintText(const char* text, FrameFunction hook) override;
  void AddPageMessage(SymbolId message) override;
  void ClearPage() override;
  void OpenBacklog() override;
  void ResetWindow(bool keepPage) override;
  void SnapshotWindow(std::int32_t mode) override;
  void RestoreWindow(std::int32_t mode) override;
  void SetMargin(const std::int32_t rect[4]) override;
  void SetLineSpace(std::int32_t value) override;
  void MarkLine(std::int32_t line) override;
  std::uint16_t LastRingLine() override;
  std::uint16_t LastLineId() override { return lastLine; }
  void DrawWindow() override {}
  void ClearReadMarks() override;
  void RunBacklog() override;
  void ShowWindow(std::uint8_t flag) override;
  bool IsWindowShown() override;
  IText* GetTextBox() override { return box_; }

  // ITextRes: the menu request opens the backlog; the mouth reports drive
  // the room characters' talk animation.
  void MenuRequest() override { OpenBacklog(); }
  void Mouth(int speaking, int closed) override;

  // Composes message `message` as the page prints it again; false when it
  // is not a "Talk" or "Narration" message with a text.
  bool Compose(SymbolId message, char* out, std::size_t size);
  const char* ComposeBuffer() const { return compose_; }

 private:
  void PrintPage();
  // The view is made before the fonts load: a box without a font takes
  // "kanji" before it prints or measures.
  void TakeFont();

  INovelMessages& messages_;
  IText* box_ = nullptr;
  char compose_[4096] = {};
  // SnapshotWindow (1) / RestoreWindow (1): the page and its printing state
  // kept aside (not saved).
  PageMessage pageBackup_[kPageMessages] = {};
  std::int32_t pageBackupCount_ = 0;
  std::int32_t backupProgress_ = 0;
  std::uint8_t backupPrinting_ = 0;
};

// The backlog the novel view opens (null: none).  Set by the backlog view.
extern void (*g_RunHistoryView)(IText* novelBox, NovelViewData* block);

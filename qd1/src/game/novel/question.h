// The choice menu (`CQuestion`): the script lists up to eleven choices, a
// "∴" item ends the list and runs the menu; the chosen row goes back to the
// script.  Choices taken before at the same line are drawn in colour 5 (the
// choice memory).  Items are saved as message symbols, so a reloaded game
// shows the same texts.  One instance, pool label "CQuestion".
#pragma once

#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/fiber/frame_wait.h"
#include "game/game/base.h"
#include "game/novel/novel_data.h"
#include "game/novel/reading_records.h"
#include "game/render/sprite.h"
#include "game/window/text.h"

// What the menu reads and drives outside itself.
class IChoiceWorld {
 public:
  virtual ~IChoiceWorld() = default;
  virtual SymbolId FindSymbol(const char* name) = 0;
  // The text of the message a symbol names, else the symbol's name.
  virtual const char* ItemText(SymbolId symbol) = 0;
  virtual std::uint16_t LastLine() = 0;  // the novel view's last line
  virtual std::uint32_t TakenMask(std::uint16_t line) = 0;
  virtual void RecordChoice(std::uint16_t line, std::int32_t n) = 0;
  virtual bool AutoPlay() = 0;
  virtual void OpenBacklog() = 0;
  virtual void MenuShortcuts() = 0;
  virtual std::uint8_t AbortByte() = 0;
  virtual void Sound(const char* name) = 0;
};
IChoiceWorld& GameChoiceWorld();

class IQuestion : public CBase {
 public:
  virtual void ShowMenu() = 0;
  virtual void ClearChoices() = 0;
  // Adds the choice named `name`; true when it ended the list and the menu
  // ran (`*result` is then the chosen row).
  virtual bool AddChoice(const char* name, FrameFunction hook, std::int32_t* result) = 0;
  virtual std::int32_t RunMenu(FrameFunction hook) = 0;
  virtual void HideMenu() = 0;
  virtual std::uint8_t KeepActive() = 0;
  virtual void RestoreActive() = 0;
  virtual bool IsRunning() = 0;

  static IQuestion* Create();
  static void Destroy(IQuestion*& p);
};
extern IQuestion* g_pQuestion;

class CQuestion final : public IQuestion, public ITextRes, public QuestionData {
 public:
  explicit CQuestion(IChoiceWorld& world);
  ~CQuestion() override;
  CQuestion(const CQuestion&) = delete;
  CQuestion& operator=(const CQuestion&) = delete;

  void Save() override;
  void Load() override;
  void ShowMenu() override;
  void ClearChoices() override;
  bool AddChoice(const char* name, FrameFunction hook, std::int32_t* result) override;
  std::int32_t RunMenu(FrameFunction hook) override;
  void HideMenu() override;
  std::uint8_t KeepActive() override;
  void RestoreActive() override { active = keptActive_; }
  bool IsRunning() override { return running_ != 0; }

  const ChoiceLayout& Layout() const { return layout_; }
  IText* Window() { return window_; }
  std::int32_t CurrentRow() const { return row_; }

 private:
  void MakeWindow();
  void Release();
  void PlaceArrows();

  IChoiceWorld& world_;
  QuestionData copy_{};
  ChoiceLayout layout_{};
  IText* window_ = nullptr;
  CSprite1 arrows_[2];
  std::uint8_t backlog_ = 0;
  std::uint8_t running_ = 0;
  std::uint8_t keptActive_ = 1;
  std::int32_t row_ = 0;
};

// The shown characters (`CRoomChara`): up to five characters drawn over the
// room and novel pictures, each a face or body picture chosen by pose with
// its eye and mouth parts, cross-fades, fades, slides and a shared scroll;
// and the talk animation their lines drive.  One instance, pool label
// "CRoomChara"; the renderer runs UpdateAll and Animate each frame.
//
// Pictures load at once ("cha/%s.png" with its ".meta"); the close-up frame
// is "bg/sprite/face_frame.png".
#pragma once

#include <cstdint>

#include "dorvane/epu_data.h"
#include "framework/fiber/frame_wait.h"
#include "game/chara/chara_slot.h"
#include "game/chara/total_chara.h"
#include "game/game/base.h"
#include "game/render/frame_modules.h"
#include "game/render/sprite.h"
#include "game/text/file_buffer.h"
#include "game/window/text.h"

// The sprites and ".meta" files of one shown character's two pictures.
class CharaPictures final : public ICharaPictures {
 public:
  void Load(int buffer, const char* name, bool closeUp) override;
  bool Ready(int) override { return true; }
  void Release(int buffer) override;

  CSprite1 face[2];
  CSprite1 frame[2];
  CSprite1 eye[2];
  CSprite1 mouth[2];
  PictureMeta meta[2];
  FileBuffer metaFile[2];
  bool closeUp[2] = {};
};

// A message record of the compiled script, as the talk window reads it.
struct TalkMessage {
  const char* kind;     // "Talk", "Narration", ...
  const char* speaker;  // speaker name without "&"
  const char* text;
};

// What the talk window asks of the interpreter, the novel view and the
// director (set by the novel modules; null answers as a game without them).
class ITalkLinks {
 public:
  virtual ~ITalkLinks() = default;
  virtual bool FindMessage(SymbolId label, TalkMessage* out) = 0;
  virtual const char* SymbolName(SymbolId symbol) = 0;  // "" when none
  virtual std::uint16_t CurrentPlace() = 0;             // GlobalStringId
  virtual bool NovelMode() = 0;                         // play mode not 0
  virtual IText* NovelBox() = 0;                        // the novel view's text box
  virtual void RecordNovelLine(SymbolId label) = 0;     // a message of the novel page
  virtual void PrintNarration(const char* text, FrameFunction hook) = 0;
  // The menu request: opens the backlog when the story allows it.
  virtual bool MenuRequest() = 0;
};
extern ITalkLinks* g_pTalkLinks;
// The cross-fade of ReloadFaces, and of a pose changed by a slide, in frames.
constexpr std::int32_t kReloadFadeFrames = 10;
constexpr std::int32_t kSlidePoseFadeFrames = 10;

class IRoomChara : public CBase {
 public:
  virtual void Initialize() = 0;
  // Every shown character loads its picture again and cross-fades to it
  // (kReloadFadeFrames).
  virtual void ReloadFaces() = 0;
  // The front picture of every shown character takes brightness `value`
  // (32 normal) until the next synchronised update.
  virtual void SetBrightness(std::int16_t value) = 0;
  virtual void UpdateAll() = 0;
  virtual void Animate() = 0;
  virtual bool Place(const char* key, std::int32_t pose, std::int32_t x) = 0;
  virtual bool IsShown(const char* key) = 0;
  virtual void ResetChara(const char* key) = 0;
  virtual void ClearAll() = 0;
  virtual void InAt(const char* key, std::int32_t pose, const std::int32_t point[2], std::int32_t frames) = 0;
  virtual void InX(const char* key, std::int32_t pose, std::int32_t x, std::int32_t frames) = 0;
  virtual void OutAll(std::int32_t frames) = 0;
  virtual void Out(const char* key, std::int32_t frames) = 0;
  // Placed at from.x when not shown, posed there (a cross-fade when the
  // pose changes), then slid from `from` to `to`.
  virtual void SlideFrom(const char* key, std::int32_t pose, const std::int32_t from[2], const std::int32_t to[2],
                         std::int32_t frames) = 0;
  virtual void Slide(const char* key, std::int32_t pose, const std::int32_t to[2], std::int32_t frames) = 0;
  virtual bool IsBusy() = 0;
  virtual bool IsLoading() = 0;
  virtual bool GetPosition(const char* key, std::int32_t out[2]) = 0;
  virtual void ScrollXY(std::int32_t frames, std::int32_t dx, std::int32_t dy) = 0;
  virtual bool AnimeStop(const char* key, std::int32_t loops) = 0;
  virtual void Wink(const char* key, std::uint8_t on) = 0;
  virtual void SetSpeaker(const char* key) = 0;

  // The talk window: message and name windows, lights and the line list.
  virtual void ShowWindows() = 0;
  virtual void PlayLine(SymbolId label, FrameFunction hook) = 0;
  virtual void TalkLine(SymbolId speaker, SymbolId text, FrameFunction hook) = 0;
  virtual void ShowText(const char* text, FrameFunction hook) = 0;
  virtual void ClearText() = 0;
  virtual void HideWindows(bool keepLines, bool resetColour) = 0;
  virtual IText* GetMessageWindow() = 0;
  virtual void SetWindowAlpha(std::int32_t value) = 0;
  virtual void SetWindowLevel(std::int32_t value) = 0;
  virtual std::int32_t GetWindowMarkerCount() = 0;
  virtual void KeepState(std::int32_t mode) = 0;
  virtual void RestoreState(std::int32_t mode) = 0;
  virtual void SetWindowVisible(std::uint8_t value) = 0;
  virtual bool IsWindowVisible() = 0;
  virtual bool IsWindowShown() = 0;

  static IRoomChara* Create();
  static void Destroy(IRoomChara*& p);
};
extern IRoomChara* g_pRoomChara;

class CRoomChara final : public IRoomChara, public ITextRes, public IFrameSteps2, public RoomCharaData {
 public:
  explicit CRoomChara(ITotalChara* table);
  ~CRoomChara() override;

  void Save() override;
  void Load() override;
  void Initialize() override;
  void ReloadFaces() override;
  void SetBrightness(std::int16_t value) override;
  void UpdateAll() override;
  void Animate() override;
  bool Place(const char* key, std::int32_t pose, std::int32_t x) override;
  bool IsShown(const char* key) override { return SlotOf(key) >= 0; }
  void ResetChara(const char* key) override;
  void ClearAll() override;
  void InAt(const char* key, std::int32_t pose, const std::int32_t point[2], std::int32_t frames) override;
  void InX(const char* key, std::int32_t pose, std::int32_t x, std::int32_t frames) override;
  void OutAll(std::int32_t frames) override;
  void Out(const char* key, std::int32_t frames) override;
  void SlideFrom(const char* key, std::int32_t pose, const std::int32_t from[2], const std::int32_t to[2],
                 std::int32_t frames) override;
  void Slide(const char* key, std::int32_t pose, const std::int32_t to[2], std::int32_t frames) override;
  bool IsBusy() override;
  bool IsLoading() override;
  bool GetPosition(const char* key, std::int32_t out[2]) override;
  void ScrollXY(std::int32_t frames, std::int32_t dx, std::int32_t dy) override;
  bool AnimeStop(const char* key, std::int32_t loops) override;
  void Wink(const char* key, std::uint8_t on) override;
  void SetSpeaker(const char* key) override;

  void ShowWindows() override;
  void PlayLine(SymbolId label, FrameFunction hook) override;
  void TalkLine(SymbolId speaker, SymbolId text, FrameFunction hook) override;
  void ShowText(const char* text, FrameFunction hook) override;
  void ClearText() override;
  void HideWindows(bool keepLines, bool resetColour) override;
  IText* GetMessageWindow() override { return message_; }
  void SetWindowAlpha(std::int32_t value) override;
  void SetWindowLevel(std::int32_t value) override;
  std::int32_t GetWindowMarkerCount() override;
  void KeepState(std::int32_t mode) override;
  void RestoreState(std::int32_t mode) override;
  void SetWindowVisible(std::uint8_t value) override;
  bool IsWindowVisible() override;
  bool IsWindowShown() override;

  // Makes the message and name windows again, with the main font as it is
  // now (the game loop does this each round: the windows first made with
  // the module come before the fonts are loaded).
  void RecreateWindows() {
    DestroyWindows();
    CreateWindows();
  }
  // A speaker line printed in the message window and the novel view's box
  // together; `speakerName` without "&".
  void ShowSpeakerLine(const char* text, const char* speakerName, FrameFunction hook);
  // The backlog and window forms of a line (`BacklogForm`, `WindowForm`).
  void BuildLine(const char* text, const char* speakerName);
  // The name window for the current speaker (speaker lines).
  void ShowName();
  const char* BacklogForm() const { return backlogForm_; }
  const char* WindowForm() const { return windowForm_; }
  IText* NameWindow() { return name_; }
  CSprite1& Light(int i) { return lights_[i]; }

  // ITextRes: the talk animation.
  void PageStart() override;
  void Mouth(int speaking, int closed) override;
  void MenuRequest() override;
  // IFrameSteps2: the renderer's two steps.
  void FirstStep() override { UpdateAll(); }
  void SecondStep() override { Animate(); }

  CharacterSlot& Slot(int i) { return slots_[i]; }
  CharaPictures& Pictures(int i) { return pictures_[i]; }
  // Sounds the talk animation plays (the game sound module by default).
  void (*playSound)(const char* name) = nullptr;

 private:
  int SlotOf(const char* key);
  int Enter(const char* key, std::int32_t pose, std::int32_t x, std::int32_t frames);
  void StartSpeakerMouths(bool close);
  void PlaceSlot(int i);
  const CharaTables& Tables() const;
  const char* speaker_key() const { return speaker; }
  void CopyKey(const char* key);

  // The talk window.
  void CreateWindows();
  void DestroyWindows();
  void SetName(bool talkLine);
  void RebuildLines(std::int32_t lastStop);
  void PulseLights();

  ITotalChara* table_;
  IText* message_ = nullptr;
  IText* name_ = nullptr;
  CSprite1 lights_[2];
  std::int32_t lightCounter_ = 0;
  char backlogForm_[4096] = {};
  char windowForm_[512] = {};
  TalkLineEntry keptLines_[kTalkLines] = {};
  std::int32_t keptLineCount_ = 0;
  std::int32_t keptMarkers_ = -1;
  CharacterSlot slots_[kShownCharacters];
  CharaPictures pictures_[kShownCharacters];
  SlideRecord scroll_;
};

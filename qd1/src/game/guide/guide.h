// The guide bar: the menu button and screen toggle of the novel, the read
// mode icon, the in-game menu that slides in from the menu button, the room
// bar of the escape rooms (arrows, item, menu and map buttons, the move icon,
// the controls help panel, the rotating circles) and the pad pointer.  One
// instance lives for the whole run (g_pGuide); the renderer calls Update
// (first step) and Draw (second step) once a frame, Menu runs its modal loop
// on the game fiber.  Only the 180-byte GuideData travels with a slot; the
// rest is rebuilt by the per-frame steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/guide/iguide.h"
#include "game/guide/guide_data.h"
#include "game/guide/guide_rules.h"
#include "game/guide/pad_pointer.h"
#include "game/render/frame_modules.h"
#include "game/render/node.h"
#include "game/render/sprite.h"
#include "game/screen/sprite_part.h"


// The documents and map features the director's shortcut keys ask about
// (the flag module's cached "$FILE_ENABLE" and map flags).
bool GuideFileFeature();
bool GuideMapFeature();

constexpr int kHelpParts = 14;
// The draw priority of the item-use glyph.
constexpr std::int32_t kItemUseGlyphOrder = 300;

class CGuide final : public IGuide, public GuideData, public IFrameSteps2 {
 public:
  CGuide();
  ~CGuide() override;

  void Save() override;
  void Load() override;
  void RestoreRoomTimers() override;
  void ClearInputFlags() override { inputFlags = 0; }
  void PollRoomBar(std::uint32_t& pressed) override;
  void ShowRoomBar() override;
  void ShowLatestRoomEntry() override;
  void SetRightArrow(std::uint8_t flag) override { room[3].flag = flag; }
  void SetLeftArrow(std::uint8_t flag) override { room[2].flag = flag; }
  void SetUpArrow(std::uint8_t flag) override { room[1].flag = flag; }
  void SetDownArrow(std::uint8_t flag) override { room[0].flag = flag; }
  void SetItemButton(std::uint8_t flag) override { room[4].flag = flag; }
  void SetMenuButton(std::uint8_t flag) override { room[5].flag = flag; }
  void SetMapButton(std::uint8_t flag) override { room[6].flag = flag; }
  bool MoveIcon(std::int32_t x, std::int32_t y, std::int32_t index) override;
  void SetMoveIconText(const char* text) override;
  void PollMoveIcon(char* buffer) override;
  void SetInputFlags(std::uint8_t a, std::uint8_t b) override {
    inputFlags = static_cast<std::uint8_t>((a ? 2 : 0) | (b ? 1 : 0));
  }
  void SetRoomBar(std::uint8_t flag) override { roomBar = flag; }
  void UpdateToggleName() override;
  void Reset() override;
  void Update() override;
  void Menu(std::uint8_t padInput, std::uint8_t suppress) override;
  void Draw() override;
  void SetEnabled(std::uint8_t flag) override { enabled = flag; }
  void DelayAppear() override { appearDelay = 2; }
  void SetCounter() override { counter = 10; }
  void ClearCounter() override { counter = 0; }
  void SetAllowed(std::uint8_t flag) override { allowed = flag; }
  void SaveRoomTimers() override;
  void SetCircles(std::uint8_t flag) override { circles = flag; }
  void OpenHelp() override;
  void PollHelp() override;
  void CloseMenu() override;
  void HideForMovie() override;
  void RestoreAfterMovie() override;

  // IFrameSteps2: the renderer's two steps.
  void FirstStep() override { Update(); }
  void SecondStep() override { Draw(); }

  // The availability of the menu entries now (the menu's step 10).
  MenuAvailability Availability();
  // Cycles the read mode (the menu entry and X).
  void CycleReadMode();
  // The flag results the flag module's commit refreshes.
  void RefreshFlagCache();

  GuideData& Data() { return *this; }
  const ButtonPart& NovelPart(int i) const { return novel_[i]; }
  const ButtonPart& RoomPart(int i) const { return room_[i]; }
  const ButtonPart& HelpPart(int i) const { return help_[i]; }
  const ButtonPart& ItemUsePart() const { return itemUse_; }
  // 0 the bottom shade, 1 and 2 the two turning circles.
  CSprite1& CircleSprite(int i) { return circleSprites_[i]; }
  const ButtonPart& ReadModeIcon() const { return readModeIcon_; }
  const CPadPointer& Pointer() const { return pointer_; }
  CPadPointer& Pointer() { return pointer_; }
  std::uint8_t HelpOpen() const { return helpOpen_; }
  std::uint8_t HelpSeen() const { return helpSeen_; }
  float HelpSlide() const { return helpSlide_; }
  std::int32_t LatestRoomEntry() const { return latestRoomEntry_; }
  // The cached "$FILE_ENABLE" result.
  bool FileCached() const { return fileCache_; }

 private:
  bool NovelGuide() const;
  bool RoomGuide() const;
  bool SkipOption() const;
  bool SkipAllowed() const;
  void NameMenuEntries();
  void RunEntry(std::int32_t entry, bool& close);
  void SlideIn();
  void SlideOut();
  void DrawRoomBar();
  void PlaceHelpParts(std::int32_t x);
  void LoadParts();

  std::uint16_t savedTimers_[kRoomEntries] = {};
  ButtonPart novel_[kNovelEntries];
  ButtonPart readModeIcon_;
  ButtonPart room_[kRoomEntries];  // 0..6 the bar, 7 the move icon
  CNode circleNode_;
  CSprite1 circleSprites_[3];
  CPadPointer pointer_;
  ButtonPart help_[kHelpParts];
  std::uint8_t movieHidden_ = 0;
  std::uint8_t movieKept_[3] = {};
  std::uint8_t helpPending_ = 1;
  std::uint8_t helpOpen_ = 0;
  float helpSlide_ = 200.0f;
  std::int32_t latestRoomEntry_ = -1;
  std::uint8_t padInput_ = 1;
  std::uint8_t helpSeen_ = 0;
  ButtonPart itemUse_;
  std::uint32_t created_ = 0;
  bool fileCache_ = false;
  bool mapCache_ = false;
  std::int32_t autoSaveCount_ = 0;
};

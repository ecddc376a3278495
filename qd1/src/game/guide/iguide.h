// The guide bar's interface and the one instance (g_pGuide, null until the
// start-up made it): what the room search, the director's links and the
// script built-ins call.  Callers need only this header; CGuide (guide.h)
// is the bar itself.
#pragma once

#include <cstdint>

#include "game/game/base.h"
#include "game/guide/guide_data.h"

class IGuide : public CBase {
 public:
  virtual void RestoreRoomTimers() = 0;
  virtual void ClearInputFlags() = 0;
  // Room entries hit this frame (by a click or their button) OR their
  // button into `pressed`.
  virtual void PollRoomBar(std::uint32_t& pressed) = 0;
  virtual void ShowRoomBar() = 0;
  virtual void ShowLatestRoomEntry() = 0;
  virtual void SetRightArrow(std::uint8_t flag) = 0;
  virtual void SetLeftArrow(std::uint8_t flag) = 0;
  virtual void SetUpArrow(std::uint8_t flag) = 0;
  virtual void SetDownArrow(std::uint8_t flag) = 0;
  virtual void SetItemButton(std::uint8_t flag) = 0;
  virtual void SetMenuButton(std::uint8_t flag) = 0;
  virtual void SetMapButton(std::uint8_t flag) = 0;
  // Shows the move icon centred on (x, y), or hides it when shown; answers
  // the new shown flag.
  virtual bool MoveIcon(std::int32_t x, std::int32_t y, std::int32_t index) = 0;
  virtual void SetMoveIconText(const char* text) = 0;
  // `buffer` holds kMoveIconTextBytes bytes.
  virtual void PollMoveIcon(char* buffer) = 0;
  virtual void SetInputFlags(std::uint8_t a, std::uint8_t b) = 0;
  virtual void SetRoomBar(std::uint8_t flag) = 0;
  virtual void UpdateToggleName() = 0;
  virtual void Reset() = 0;
  virtual void Update() = 0;
  virtual void Menu(std::uint8_t padInput, std::uint8_t suppress) = 0;
  virtual void Draw() = 0;
  virtual void SetEnabled(std::uint8_t flag) = 0;
  virtual void DelayAppear() = 0;
  virtual void SetCounter() = 0;
  virtual void ClearCounter() = 0;
  virtual void SetAllowed(std::uint8_t flag) = 0;
  virtual void SaveRoomTimers() = 0;
  virtual void SetCircles(std::uint8_t flag) = 0;
  virtual void OpenHelp() = 0;
  virtual void PollHelp() = 0;
  virtual void CloseMenu() = 0;
  virtual void HideForMovie() = 0;
  virtual void RestoreAfterMovie() = 0;

  // Made in the tagged pool (label "CGuide"); null when the pool is full.
  static IGuide* Create();
  static void Destroy(IGuide*& guide);
};
extern IGuide* g_pGuide;

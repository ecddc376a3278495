// The rotating wait indicator of the message window: three grid sprites
// ("pic/wait/6.etc", "7.etc", "2.etc") turned at 135 degrees a second
// times 2, -2 and 3.  The message object makes it and attaches it to
// itself; scripts cannot.  Where it turns and how it is scaled come from
// the script globals CURSOR_ROTATION_CENTER, CURSOR_POSITION_OFFSET and
// CURSOR_SCALE, read when it is made.  Each part turns about the point
// minus CURSOR_ROTATION_CENTER of its own picture ((-16, -16): the middle
// of a 32-pixel part), which stands at the cursor's place plus
// CURSOR_POSITION_OFFSET wherever the cursor is drawn.
#pragma once

#include "CDisplayObject.h"
#include "display/CSprite9.h"

class CCursor : public CDisplayObject {
 public:
  CCursor();
  ~CCursor() override;
  // Time passes by the frame's milliseconds.
  void Update() override;
  // Turns the three children; the draw walk draws them.
  void Render(const SDrawContext& context) override;

  float elapsed = 0.0f;  // milliseconds
  irr::core::vector2df rotation_center{0.0f, 0.0f};
  irr::core::vector2df position_offset{0.0f, 0.0f};
  irr::core::vector2df scale{1.0f, 1.0f};
  CSprite9* parts[3] = {nullptr, nullptr, nullptr};
};

// One element of a message's command list: a glyph with its font and
// position, or a key wait, page, newline or end.  Copies share the font
// (one reference each).
#pragma once

#include <cstdint>

#include "font/CGUITTFont.h"
#include "irr_ptr.h"

enum EMessageCommandType : std::int32_t {
  EMCT_GLYPH = 1,     // one glyph
  EMCT_KEY_WAIT = 2,  // wait for the player
  EMCT_PAGE = 3,      // clear the window and continue
  EMCT_NEWLINE = 4,   // line break
  EMCT_END = 6,       // end of the text
};

struct SMessageCommand {
  std::int32_t type = 0;
  irr_ptr<CGUITTFont> font;
  float x = 0.0f, y = 0.0f;  // upper-left corner inside the message
  float advance = 0.0f;
  std::uint16_t ch = 0;
  std::uint8_t lineStart = 0;  // the layout must begin a new line here
  std::uint8_t syncSlip = 0;   // hidden until the voice reaches it
  std::uint8_t noVoice = 0;    // no "onPut" for it
};

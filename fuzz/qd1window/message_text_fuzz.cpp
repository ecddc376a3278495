// Input: a message text from script data.  It is laid out with several box
// widths, start positions and layout types, measured, trimmed, and drawn at
// once by a message box (SetText) with and without a stop marker.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/window/text.h"
#include "game/window/text_layout.h"
#include "window_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKanji& font = windowfuzz::SharedFont();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* s = text.c_str();  // an embedded 0 ends the text, as in the game
  g_TextLanguage = size % 2 ? 1 : 0;

  int16_t xs[121];
  const int widths[] = {0, 30, 200, 960};
  for (int type = 0; type < 4; ++type) {
    LayoutParams p;
    p.startX = type * 7;
    p.indent = type % 2 ? p.startX : 0;
    p.stopAtMarkers = type % 2 == 0;
    p.width = widths[type];
    p.gap = 8;
    p.font = &font;
    p.layoutType = type;
    LayoutFlags f;
    const int n = LayoutLine(p, s, xs, &f);
    if (n < 0 || n > 120) std::abort();
  }
  (void)font.TextWidth(s);

  char trimmed[64];
  uint8_t sawN = 0;
  TextTrimLastChar(s, trimmed, sizeof trimmed, &sawN, true);
  if (std::strlen(trimmed) >= sizeof trimmed) std::abort();

  CText box;
  const int32_t rect[4] = {10, 10, 300, 110};
  box.Init(rect, nullptr, &font, uint8_t(size % 3 == 0));
  box.SetText(s, 0, -1, 1, 0);
  box.SetText(s, 0, 2, 1, 1);
  (void)box.MeasureLine(s);
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  using texttable::Utf8ToSjis;
  return {
      Utf8ToSjis("あい「あ」。▽⑳C1Hello world.⑳U1あ⑳K3い⑳Tキー@▼"),
      Utf8ToSjis("⑳z40　Aあ―――⑳x10⑳h5⑳X7⑳S1⑳w3⑳W⑳N⑳n⑳f1abc\r∴⑲⑳Bあ") + std::string(300, 'a'),
      std::string("\x87\x53\x43\x35\x84\xA0", 6) + Utf8ToSjis("ｱｲ…・・") + "\x87",
  };
}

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
      // A line stretched to a limit far beyond its width: the stretched pen
      // positions leave the 16-bit range and are held at its ends.
      std::string(
          "\x87\x53\x91\xA5\x43\x34\x84\xA0\xB1\xB2\x81\x29\x29\x29\x29\x87\x87\x50\x34\x7A\x30\x81\x40\x41"
          "\x82\xA0\x81\x5C\x81\x5C\x81\x5C\x87\x53\x78\x31\x30\xFF\x53\x43\x31\x48\x65\x6C\x6C\x87\x53\x2D"
          "\x86\x81\xA4\x87\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x53\x43\x31\x48"
          "\x65\x6C\x6C\x23\x20\x77\x6F\x72\x6C\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29"
          "\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x64\x68\x35\x87"
          "\x53\x58\x37\x87\x53\x53\x31\x87\x53\x87\x53\x11\x34\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40"
          "\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x69\x69\x69\x69"
          "\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x69\x29\x29"
          "\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\x53\x43\x31\x48\x65\x6C\xFF\xFF\x55\x32\x88\xF4\xEE\x39\x40\x40\x40\x40"
          "\x40\x23\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x29\x40",
          255),
  };
}

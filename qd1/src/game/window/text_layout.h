// The text cursor and the layout of one message line: where each glyph of
// the next line goes, with the program's line-breaking rules (MES_TOP,
// MES_TAIL, MES_STOP of the text pool), English word wrap, control codes that
// move the pen, and justification of lines broken by width.
#pragma once

#include <cstddef>
#include <cstdint>

class IKanji;

// The walking record of the layout and the printer.
struct TextCursor {
  int16_t x = 0, y = 0;
  int16_t homeX = 0, homeY = 0;
  int32_t lines = 0;
  const char* pos = nullptr;

  uint16_t Read();
  uint16_t Peek() const;
  uint16_t PeekNext() const;
  // Decimal digits and '-' signs (any '-' makes the value negative); a '.'
  // that ends the number is consumed with it.
  int32_t ReadNumber();
  // Bytes up to the next '@' (stepped over), a 0 byte or `size` - 1 bytes;
  // `out` is always terminated.
  void ReadName(char* out, size_t size);
  void NextLine(int lineHeight);
};

// Steps over a control code's letter and argument at `p` (just after the
// code prefix); the letter is returned (0 when the text ends), a number
// argument goes to `number`, a T name to `name`.
char ReadControlCode(const char*& p, int32_t* number, char* name, size_t nameSize);

struct LayoutParams {
  int startX = 0;
  int indent = 0;  // anchor of the justification when the line has no z code
  bool stopAtMarkers = false;
  int capacity = 120;  // glyph positions; the output holds capacity + 1
  int width = 0;       // layout width W
  int gap = 0;         // G; the break limit is W - G - 2
  const IKanji* font = nullptr;
  int layoutType = 0;
};

struct LayoutFlags {
  uint8_t noNewline = 0;  // an N code
  uint8_t keepVoice = 0;  // an n code
  uint8_t mouth = 0;      // a character outside "NoMouthAnime"
};

// Lays out the line that begins at `text`: `xs` receives the x of each glyph
// and then the end x (so it needs capacity + 1 entries); returns the glyph
// count.  `flags` may be null.
int LayoutLine(const LayoutParams& params, const char* text, int16_t* xs, LayoutFlags* flags);

// The width of the T code's button (0 for an unknown name) and its image
// file and vertical offset, from the table the pad hints choose.
struct ButtonGlyph {
  const char* name;
  const char* file;
  int width;
  int y;
};
const ButtonGlyph* FindButtonGlyph(const char* name);
// The pad-hint getters: controller glyphs shown, PlayStation-style glyphs.
void SetButtonGlyphHints(bool (*controller)(), bool (*playStation)());

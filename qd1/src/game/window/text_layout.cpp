/*
 * Turns one line of text into glyph x positions and decides where it breaks. LayoutLine walks the
 * characters, lets ReadControlCode consume each code with its argument, and remembers places to
 * fall back to. After the walk it may retreat to one of them, then stretches a full line to the
 * right limit. Button widths come from the table that the two hint callbacks select, so the same
 * text can break differently per input device.
 */
#include "game/window/text_layout.h"

#include <algorithm>
#include <cstring>

#include "game/text/def_text.h"
#include "game/window/kanji.h"
#include "game/window/text_rules.h"

uint16_t TextCursor::Read() { return ReadTextChar(pos); }
uint16_t TextCursor::Peek() const { return PeekTextChar(pos); }
uint16_t TextCursor::PeekNext() const { return PeekNextTextChar(pos); }

int32_t TextCursor::ReadNumber() { return ParseInt(pos, &pos); }

// Consumes the whole name and its '@' even when `out` is too small, so the excess is cut off
// rather than left behind as text.
void TextCursor::ReadName(char* out, size_t size) {
  size_t n = 0;
  while (*pos && *pos != '@') {
    if (n + 1 < size) out[n++] = *pos;
    ++pos;
  }
  if (*pos == '@') ++pos;
  if (size) out[n] = 0;
}

void TextCursor::NextLine(int lineHeight) {
  x = homeX;
  // Only the low 16 bits count, and the upper half is kept: 0x1FFFF becomes 0x10000.
  lines = static_cast<int32_t>((lines & ~0xFFFF) | ((lines + 1) & 0xFFFF));
  y = static_cast<int16_t>(y + lineHeight);
}

char ReadControlCode(const char*& p, int32_t* number, char* name, size_t nameSize) {
  const char letter = *p;
  // At the terminator nothing is consumed and the outputs stay untouched, so the caller's loop
  // still sees the end of the text.
  if (letter == 0) return 0;
  ++p;
  *number = 0;
  if (nameSize) name[0] = 0;
  switch (letter) {
    case 'A': case 'C': case 'F': case 'I': case 'K': case 'S': case 'U': case 'X': case 'Y':
    case 'f': case 'h': case 'q': case 'w': case 'x': case 'z':
      *number = ParseInt(p, &p);
      break;
    case 'B':
      // B's argument is one character, read here so that it is not laid out as a glyph.
      ReadTextChar(p);
      break;
    case 'T': {
      TextCursor c;
      c.pos = p;
      c.ReadName(name, nameSize);
      p = c.pos;
      break;
    }
    default:
      break;
  }
  return letter;
}

namespace {

constexpr int kLocal = 512;

// A stretched pen position as a 16-bit x: held at the type's ends (a very
// narrow line stretched to a wide limit can land far outside them).
int16_t StretchedX(float x) {
  // The negated test also catches NaN, which becomes 0; converting an out-of-range float to an
  // integer is undefined.
  if (!(x > -32768.0f)) return x != x ? 0 : -32768;
  if (x > 32767.0f) return 32767;
  return static_cast<int16_t>(x);
}

bool UEnds(int n, int layoutType) {
  return n == 0 || (n == 1 && (layoutType == 2 || layoutType == 3)) || (n == 2 && layoutType == 1);
}

}  // namespace

// `xs` needs one entry more than the capacity, because the end position is stored after the last
// glyph. Glyphs beyond the capacity still move x but are not stored.
int LayoutLine(const LayoutParams& in, const char* text, int16_t* xs, LayoutFlags* flags) {
  int lx[kLocal], lw[kLocal];
  uint16_t lc[kLocal];
  const int capacity = std::max(0, std::min(in.capacity, kLocal));
  const IKanji* font = in.font;
  int x = in.startX, count = 0;
  // A glyph must end before this limit. With width 600 and gap 0 it is 598, so a glyph 20 wide
  // fits at 577 but not at 578.
  const int limit = in.width - in.gap - 2;
  bool inWord = true, overflow = false, byWidth = false;
  uint16_t prev = 0;
  int wsCount = 0, wsX = in.startX, safeCount = 0, safeX = 0, pbCount = 0, pbX = in.startX, anchor = 0;
  auto width = [&font](uint16_t c) { return font ? font->CharWidth(c) : 0; };
  const char* p = text ? text : "";
  while (*p) {
    const uint16_t c = ReadTextChar(p);
    if (c == 0 || c == kCharCr) break;
    if (count == 0 && c == kCharIdeoSpace && IsWordChar(PeekTextChar(p))) continue;
    if (c == kCharWaitHere || c == kCharWaitAlt) {
      if (in.stopAtMarkers) break;
      continue;
    }
    if (c == kCharWaitEnd || c == kCharWaitLine) continue;
    if (c == kCharCode) {
      int32_t n = 0;
      char name[64];
      const char letter = ReadControlCode(p, &n, name, sizeof name);
      bool ends = false;
      switch (letter) {
        case 'K': x += 40; break;
        case 'T':
          if (const ButtonGlyph* b = FindButtonGlyph(name)) x += b->width;
          break;
        case 'U':
          if (UEnds(n, in.layoutType)) {
            // Lets the retreat to the safe point apply when a line ended here has run past the
            // full width.
            inWord = false;
            ends = true;
          }
          break;
        case 'X': x = in.startX + n; break;
        case 'x': x = n; break;
        case 'h': x += n; break;
        case 'z': anchor = n; break;
        case 'f':
          if (TextIsEnglish()) {
            if (const IKanji* f = FontByName(n == 1 ? "kanji_b" : n == 2 ? "kanji_i" : "kanji")) font = f;
          }
          break;
        case 'N':
          if (flags) flags->noNewline = 1;
          break;
        case 'n':
          if (flags) flags->keepVoice = 1;
          break;
        default: break;
      }
      if (ends) break;
      continue;
    }
    const int w = width(c);
    const uint16_t next = PeekTextChar(p);
    if (IsWordChar(c)) {
      if (!inWord) {
        // A kTail character before a word travels with it: if it has index 3 and the word starts
        // at 4, the word start is recorded as 3.
        if (prev && TextRuleHas(TextRule::kTail, prev)) {
          wsCount = pbCount;
          wsX = pbX;
        } else {
          wsCount = count;
          wsX = x;
        }
      }
      inWord = true;
    } else {
      inWord = false;
    }
    if (TextRuleHas(TextRule::kTail, c)) {
      // Needs room for the next character too, so a kTail character is not left last on the line.
      if (x + w + width(next) >= limit) {
        overflow = byWidth = true;
        break;
      }
    } else if (c == 0xA5 && next == 0xA5 && TextRuleHas(TextRule::kStop, prev)) {
      if (x + 2 * w >= limit) {
        overflow = byWidth = true;
        break;
      }
    }
    // kTop characters may pass the limit, so that they need not begin the next line.
    if (!TextRuleHas(TextRule::kTop, c) && x + w >= limit) {
      overflow = byWidth = true;
      break;
    }
    pbCount = count;
    pbX = x;
    if (count < capacity) {
      lx[count] = x;
      lw[count] = w;
      lc[count] = c;
      ++count;
    }
    // Records a break point that splits no word; outside English it must also respect the kTail
    // and kTop rules.
    if (next != 0 && !IsWordChar(c) && x + w < limit &&
        (TextIsEnglish() || (!TextRuleHas(TextRule::kTail, c) && !TextRuleHas(TextRule::kTop, next)))) {
      safeCount = count;
      safeX = x;
    }
    x += w;
    prev = c;
  }
  // A line broken by width inside a word moves the word to the next line,
  // unless the word began the line.
  if (byWidth && inWord && IsWordChar(prev) && (in.startX != 0 || wsCount != 0)) {
    count = wsCount;
    x = wsX;
    // Leaves the shortened line unstretched. If a word starts at index 3 and its third letter does
    // not fit, count drops from 5 to 3.
    overflow = false;
  }
  // A kTop glyph may hang past the limit but not the full width. At width 600, one 20 wide at 579
  // ends at 599 and stays; at 585 it ends at 605, and the line retreats if inWord is false.
  if (x >= in.width && !inWord) {
    count = safeCount;
    x = safeX;
    overflow = true;
  }
  if (flags) {
    // Runs after both retreats, so characters moved to the next line do not set the mouth flag.
    for (int i = 0; i < count; ++i) {
      if (!TextRuleHas(TextRule::kNoMouth, lc[i])) flags->mouth = 1;
    }
  }
  for (int i = 0; i < count; ++i) xs[i] = static_cast<int16_t>(lx[i]);
  // Stretches the line so that its last glyph ends at the limit. With base 0, limit 598 and a last
  // glyph 20 wide at 558, that glyph moves to 578 and one at 279 moves to 289.
  if (in.startX == in.indent && x != 0 && overflow && count > 2) {
    const int a = anchor ? anchor : in.indent;
    const int base = a ? a : in.startX;
    const int last = lx[count - 1];
    const int wl = lw[count - 1];
    // Avoids a division by zero when the last glyph stands on the base.
    if (last != base) {
      // The product comes first: a ratio rounded on its own (1.05 is not
      // exact in single precision) would put glyphs a pixel short.
      const float span = static_cast<float>(limit - wl - base);
      const float run = static_cast<float>(last - base);
      for (int i = 0; i < count; ++i) {
        // Glyphs left of the anchor or indent keep their place.
        if (a != 0 && lx[i] < a) continue;
        xs[i] = StretchedX(static_cast<float>(lx[i] - base) * span / run + static_cast<float>(base));
      }
    }
    // Neighbouring 0x815C glyphs keep their unstretched distance, so no gap opens between them.
    // Going left to right lets a longer run follow its already corrected predecessor.
    for (int i = 1; i < count; ++i) {
      if (lc[i] == 0x815C && lc[i - 1] == 0x815C) xs[i] = static_cast<int16_t>(xs[i - 1] + lx[i] - lx[i - 1]);
    }
  }
  xs[count] = static_cast<int16_t>(x);
  return count;
}

namespace {

// Names differ between the tables: TOUCHPAD exists only in kPlayStation. A name absent from the
// active table adds no width in LayoutLine.
constexpr ButtonGlyph kKeyboard[] = {
    {"LEFT", "st_hidari", 40, 0}, {"RIGHT", "st_migi", 40, 0}, {"UP", "st_ue", 40, 0},
    {"DOWN", "st_sita", 40, 0},   {"CTRL", "st_ctrl", 60, 0},  {"ENTER", "st_enter", 60, 0},
    {"ESC", "st_esc", 40, 0},     {"SHIFT", "st_shift", 60, 0}, {"SPACE", "st_space", 60, 0},
    {"TAB", "st_tab", 53, 0},     {"A", "st_a", 40, 0},        {"C", "st_c", 40, 0},
    {"D", "st_d", 40, 0},         {"E", "st_e", 40, 0},        {"Q", "st_q", 40, 0},
    {"S", "st_s", 40, 0},         {"V", "st_v", 40, 0},        {"W", "st_w", 40, 0},
    {"X", "st_x", 40, 0},         {"Z", "st_z", 40, 0},        {"ONE", "st_1", 40, 0},
    {"TWO", "st_2", 40, 0},       {"TREE", "st_3", 40, 0},     {"FOUR", "st_4", 40, 0},
    {"PLUS", "stm_plus", 30, 7},  {"MINUS", "stm_minus", 30, 7}, {"MULTI", "stm_multiplied", 30, 7},
    {"EQUAL", "stm_equal", 30, 7},
};
constexpr ButtonGlyph kController[] = {
    {"LEFT", "crosskey_l", 50, -6}, {"RIGHT", "crosskey_r", 50, -6}, {"UP", "crosskey_u", 50, -6},
    {"DOWN", "crosskey_d", 50, -6}, {"B", "key_b", 40, 0},           {"A", "key_a", 40, 0},
    {"Y", "key_y", 40, 0},          {"X", "key_x", 40, 0},           {"START", "key_start", 40, 0},
    {"BACK", "key_back", 40, 0},    {"PAD", "crosskey", 50, -6},     {"LB", "key_lb", 70, 2},
    {"RB", "key_rb", 70, 2},        {"STICKL", "stick_ls", 50, 0},   {"STICKR", "stick_rs", 50, 0},
    {"PLUS", "stm_plus", 30, 7},    {"MINUS", "stm_minus", 30, 7},   {"MULTI", "stm_multiplied", 30, 7},
    {"EQUAL", "stm_equal", 30, 7},
};
constexpr ButtonGlyph kPlayStation[] = {
    {"LEFT", "ps4_hidari", 50, -6},  {"RIGHT", "ps4_migi", 50, -6},   {"UP", "ps4_ue", 50, -6},
    {"DOWN", "ps4_sita", 50, -6},    {"B", "ps4_maru", 40, 0},        {"A", "ps4_batu", 40, 0},
    {"Y", "ps4_sankaku", 40, 0},     {"X", "ps4_sikaku", 40, 0},      {"START", "ps4_option", 40, 0},
    {"BACK", "ps4_share", 64, 8},    {"TOUCHPAD", "ps4_touch_pad_button", 186, 0},
    {"PAD", "ps4_jyuuji", 50, -6},   {"LB", "ps4_l1", 70, 2},         {"RB", "ps4_r1", 70, 2},
    {"STICKL", "ps4_pad_l", 50, 0},  {"STICKR", "ps4_pad_r", 50, 0},  {"PLUS", "stm_plus", 30, 7},
    {"MINUS", "stm_minus", 30, 7},   {"MULTI", "stm_multiplied", 30, 7}, {"EQUAL", "stm_equal", 30, 7},
};

bool (*g_ControllerHint)() = nullptr;
bool (*g_PlayStationHint)() = nullptr;

template <size_t N>
const ButtonGlyph* FindIn(const ButtonGlyph (&table)[N], const char* name) {
  for (const ButtonGlyph& b : table) {
    if (std::strcmp(b.name, name) == 0) return &b;
  }
  return nullptr;
}

}  // namespace

// The hints are asked at each lookup, so positions laid out before a device change keep the old
// widths. The second hint counts only when the first is true.
const ButtonGlyph* FindButtonGlyph(const char* name) {
  if (g_ControllerHint && g_ControllerHint()) {
    if (g_PlayStationHint && g_PlayStationHint()) return FindIn(kPlayStation, name);
    return FindIn(kController, name);
  }
  return FindIn(kKeyboard, name);
}

void SetButtonGlyphHints(bool (*controller)(), bool (*playStation)()) {
  g_ControllerHint = controller;
  g_PlayStationHint = playStation;
}

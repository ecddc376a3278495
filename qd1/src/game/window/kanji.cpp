/*
 * Finds, measures and draws the glyphs of bitmap fonts held in one relocated memory block. Load
 * reads the block and Adopt checks each record before it stores any pointer, so the lookups later
 * read records without range checks. FindGlyph normalises a character and searches the sorted
 * index; measuring and drawing go through it and fall back to the black square. A small name table
 * at the end hands out fonts without owning them.
 */
#include "game/window/kanji.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "framework/display/display_settings.h"
#include "framework/system/log.h"
#include "game/window/text_layout.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"

namespace {

// The root holds the glyph count at byte 0, the height base at 8 and the pool address at 12; the
// index starts at 20.
constexpr uint32_t kRootIndexOffset = 20;
// A record has its character code in bytes 0 and 1 and the two bitmap sizes in bytes 6 to 9; the
// letter bitmap follows at 10, then the outline.
constexpr uint32_t kGlyphHeader = 10;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The sizes are signed bytes, so 128 and above read as negative, which Adopt refuses.
int8_t Width(const uint8_t* g) { return static_cast<int8_t>(g[6]); }
int8_t Rows(const uint8_t* g) { return static_cast<int8_t>(g[7]); }
int8_t OutlineWidth(const uint8_t* g) { return static_cast<int8_t>(g[8]); }
int8_t OutlineRows(const uint8_t* g) { return static_cast<int8_t>(g[9]); }

bool IsBoxChar(uint16_t c) { return c >= 0x84A0 && c <= 0x84BE; }
uint16_t BoxStandIn() { return TextIsEnglish() ? uint16_t{'D'} : uint16_t{0x8366}; }

struct NamedFont {
  char name[32];
  IKanji* font;
};
NamedFont g_Fonts[8];

}  // namespace

// Index 4 is red 0, green and blue 255: 0x00FFFF when direct3d is set, 0xFFFF00 otherwise.
uint32_t TextColour(int i) {
  uint8_t r = 255, g = 255, b = 255;
  if (i == 1) {
    r = g = 0;
  } else if (i == 4) {
    r = 0;
  } else if (i == 5) {
    r = g = b = 128;
  }
  if (g_DisplaySettings.direct3d) return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16;
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16;
}

IKanji* IKanji::Create() {
  void* p = TaggedHeapAlloc(sizeof(CKanji), 1, "CKanji");
  return p ? new (p) CKanji() : nullptr;
}

void IKanji::Destroy(IKanji* font) {
  if (!font) return;
  font->~IKanji();
  TaggedHeapFree(font);
}

void CKanji::Clear() {
  index_ = pool_ = nullptr;
  count_ = heightBase_ = 0;
}

// The font is emptied first, so a failed read leaves no pointer into the old block.
const void* CKanji::Load(const char*, int, const char* fileName) {
  Clear();
  char path[256];
  std::snprintf(path, sizeof path, "etc/%s.dat", fileName);
  const auto* root = static_cast<const uint8_t*>(file_.Load(path));
  const auto* begin = static_cast<const uint8_t*>(file_.Block());
  if (!root) {
    LogPrint("CKanji: cannot read %s\n", path);
    return nullptr;
  }
  if (!Adopt(root, begin, begin + file_.Capacity())) {
    LogPrint("CKanji: damaged font %s\n", path);
    file_.Release();
    return nullptr;
  }
  return root;
}

bool CKanji::Adopt(const uint8_t* root, const uint8_t* begin, const uint8_t* end) {
  Clear();
  if (!root || root < begin || end < root || static_cast<size_t>(end - root) < kRootIndexOffset) return false;
  const uint32_t count = ReadU32(root);
  // Dividing the space avoids an overflow in count * 4: with 120 bytes from root to end, at most
  // 25 index entries fit.
  if (count > (static_cast<size_t>(end - root) - kRootIndexOffset) / 4) return false;
  // The pool field is a 32-bit absolute address, so a block that lies above 4 GiB fails the range
  // test below.
  const auto poolAddress = static_cast<uintptr_t>(ReadU32(root + 12));
  const auto* pool = reinterpret_cast<const uint8_t*>(poolAddress);
  if (pool < begin || pool >= end) return false;
  const uint8_t* index = root + kRootIndexOffset;
  const size_t poolBytes = static_cast<size_t>(end - pool);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Index entries count 16-bit units from the pool start, so an entry of 5 means byte 10. The
    // header must fit before its sizes are read.
    const size_t at = size_t{ReadU32(index + 4 * i)} * 2;
    if (at > poolBytes || poolBytes - at < kGlyphHeader) return false;
    const uint8_t* g = pool + at;
    if (Width(g) < 0 || Rows(g) < 0 || OutlineWidth(g) < 0 || OutlineRows(g) < 0) return false;
    // A 24 x 26 letter with a 28 x 30 outline takes 10 + 624 + 840 = 1474 bytes.
    const size_t bytes = kGlyphHeader + size_t(Width(g)) * size_t(Rows(g)) +
                         size_t(OutlineWidth(g)) * size_t(OutlineRows(g));
    if (poolBytes - at < bytes) return false;
    const uint16_t code = ReadU16(g);
    // Codes must rise strictly, because FindGlyph searches by halving; duplicates are refused too.
    if (i > 0 && code <= previous) return false;
    previous = code;
  }
  index_ = index;
  pool_ = pool;
  count_ = count;
  heightBase_ = ReadU32(root + 8);
  return true;
}

// Swaps a few codes by text language, then turns codes 0xA0 to 0xDF into two-byte ones through two
// parallel rule strings. The first must be sorted by byte value for the search to work.
uint16_t CKanji::NormalizeChar(uint16_t c) const {
  if (TextIsEnglish()) {
    switch (c) {
      case 0x8263: c = 0x22; break;
      case 0x8272: c = 0x27; break;
      case 0x8179: c = 0x5B; break;
      case 0x817A: c = 0x5D; break;
      case 0x8166: c = 0x27; break;
      default: break;
    }
  } else if (c == 0x8166) {
    c = 0x27;
  }
  if (c < 0xA0 || c > 0xDF) return c;
  const char* han = GetTextRule(TextRule::kHanKana);
  const size_t n = std::strlen(han);
  if (n == 0) return c;
  size_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const auto b = static_cast<uint8_t>(han[mid]);
    if (b == c) {
      lo = mid;
      break;
    }
    if (b < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (static_cast<uint8_t>(han[lo]) != c) return c;
  const char* zen = GetTextRule(TextRule::kZenKana);
  // Position 3 in the first string takes bytes 6 and 7 of the second, which must then be at least
  // 8 long; otherwise the code stays as it was.
  if (std::strlen(zen) < 2 * lo + 2) return c;
  return static_cast<uint16_t>(static_cast<uint8_t>(zen[2 * lo]) << 8 | static_cast<uint8_t>(zen[2 * lo + 1]));
}

// The empty test comes first because count_ - 1 would wrap round at 0. The search narrows to one
// candidate, which is compared once more at the end.
const uint8_t* CKanji::FindGlyph(uint16_t c) const {
  if (count_ == 0) return nullptr;
  c = NormalizeChar(c);
  uint32_t lo = 0, hi = count_ - 1;
  auto at = [this](uint32_t i) { return pool_ + size_t{ReadU32(index_ + 4 * i)} * 2; };
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const uint16_t code = ReadU16(at(mid));
    if (code == c) return at(mid);
    if (code < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const uint8_t* g = at(lo);
  return ReadU16(g) == c ? g : nullptr;
}

int32_t CKanji::CharWidth(uint16_t c) const {
  if (IsBoxChar(c)) c = BoxStandIn();
  const uint8_t* g = FindGlyph(c);
  if (!g) g = FindGlyph(kCharBlackSquare);
  return g ? Width(g) : 0;
}

int32_t CKanji::TextWidth(const char* text) const {
  int16_t xs[100];
  LayoutParams p;
  p.startX = 0;
  p.indent = 0;
  p.stopAtMarkers = true;
  // One less than the array, since the end x is stored after the last glyph.
  p.capacity = 99;
  p.width = 960;
  p.gap = 0;
  p.font = this;
  const int n = LayoutLine(p, text, xs, nullptr);
  return xs[n];
}

int32_t CKanji::LineHeight() const { return static_cast<int32_t>(heightBase_) + 4; }

int CKanji::DrawGlyph(uint16_t c, int x, int y, const GlyphTarget& t) const {
  // A space only moves the pen; no pixel is written, not even in the outline.
  if (c == kCharSpace) {
    const uint8_t* g = FindGlyph(kCharSpace);
    if (!g) g = FindGlyph(kCharBlackSquare);
    return g ? x + Width(g) : x;
  }
  if (TextIsEnglish()) y -= NormalizeChar(c) > 0x100 ? 3 : 4;
  const bool inverse = IsBoxChar(c);
  if (inverse) c = BoxStandIn();
  const uint8_t* g = FindGlyph(c);
  if (!g) g = FindGlyph(kCharBlackSquare);
  if (!g) return x;
  const uint32_t colour = TextColour(t.colourIndex) & 0x00FFFFFFu;
  const int w = Width(g), rows = Rows(g);
  const uint8_t* bits = g + kGlyphHeader;
  auto rowPtr = [](const GlyphLayer& l, int r) {
    // The second modulo keeps the row positive. With origin 150 and 160 rows, row 20 lands on row
    // 10.
    const int row = ((l.rowOrigin + r) % l.rowCount + l.rowCount) % l.rowCount;
    return reinterpret_cast<uint32_t*>(l.pixels + static_cast<size_t>(row) * static_cast<size_t>(l.pitch));
  };
  if (t.text.pixels && t.text.rowCount > 0) {
    for (int i = 0; i < rows; ++i) {
      if (y + i < 0 || y + i >= t.clipHeight || y + i >= t.text.rowCount) continue;
      uint32_t* row = rowPtr(t.text, y + i);
      for (int j = 0; j < w; ++j) {
        if (x + j < 0 || x + j >= t.clipWidth || (x + j) * 4 >= t.text.pitch) continue;
        const uint32_t a = bits[i * w + j];
        // An inverse glyph writes its whole cell, so coverage 0 becomes opaque and 255
        // transparent; a normal glyph leaves pixels without coverage alone.
        if (inverse) {
          row[x + j] = (255u - a) << 24 | colour;
        } else if (a != 0) {
          row[x + j] = a << 24 | colour;
        }
      }
    }
  }
  const int ow = OutlineWidth(g), orows = OutlineRows(g);
  const uint8_t* outline = bits + w * rows;
  if (t.shadow.pixels && t.shadow.rowCount > 0) {
    for (int i = 0; i < orows; ++i) {
      // The shadow layer is 4 pixels larger each way than the text layer, hence the wider clip.
      if (y + i < 0 || y + i >= t.clipHeight + 4 || y + i >= t.shadow.rowCount) continue;
      uint32_t* row = rowPtr(t.shadow, y + i);
      for (int j = 0; j < ow; ++j) {
        if (x + j < 0 || x + j >= t.clipWidth + 4 || (x + j) * 4 >= t.shadow.pitch) continue;
        const uint32_t a = outline[i * ow + j];
        // Keeping the larger alpha stops a glyph's faint outline edge from thinning its
        // neighbour's where they overlap.
        if (a != 0) row[x + j] = std::max(row[x + j], a << 24);
      }
    }
  }
  return x + w;
}

// Names are never removed, so the first empty slot ends the search. Registering a name again
// replaces its font, and null withdraws it. With all eight slots taken by other names nothing is
// stored.
void RegisterFont(const char* name, IKanji* font) {
  for (NamedFont& f : g_Fonts) {
    if (f.name[0] == 0 || std::strcmp(f.name, name) == 0) {
      std::snprintf(f.name, sizeof f.name, "%s", name);
      f.font = font;
      return;
    }
  }
}

IKanji* FontByName(const char* name) {
  for (const NamedFont& f : g_Fonts) {
    if (f.name[0] && std::strcmp(f.name, name) == 0) return f.font;
  }
  return nullptr;
}

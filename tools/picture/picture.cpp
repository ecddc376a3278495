/*
 * Draws pictures in memory, reads their text form and encodes them as DDS or PNG.
 * ParsePictureSource runs the commands in order on one Picture, through its drawing methods and
 * DrawWords, so later commands paint over earlier ones. Writes end in Set, which drops pixels
 * outside the picture, while At expects coordinates inside it. EncodeDds cuts the picture into 4 x
 * 4 blocks for EncodeBlock, which joins a colour part from ColourBlock with an alpha part where
 * the format has one. EncodePng hands the whole pixel buffer to libpng.
 */
#include "picture/picture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "font/font_block.h"
#include "texttable/sjis.h"

namespace picturetool {

// The caller must keep x and y inside the picture, as nothing is checked here; the encoders clamp
// to the last row and column first. The size_t cast makes the offset arithmetic wider than int
// where size_t is.
Rgba Picture::At(int x, int y) const {
  const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
  return Rgba{p[0], p[1], p[2], p[3]};
}

void Picture::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void Picture::Fill(int x, int y, int w, int h, Rgba c) {
  // Clipping the loop bounds keeps a rectangle far larger than the picture cheap; a negative width
  // or height draws nothing.
  for (int j = std::max(y, 0); j < std::min(y + h, height_); ++j) {
    for (int i = std::max(x, 0); i < std::min(x + w, width_); ++i) Set(i, j, c);
  }
}

void Picture::Gradient(int x, int y, int w, int h, Rgba from, Rgba to) {
  if (w <= 0) return;
  auto mix = [&](uint8_t a, uint8_t b, int i) {
    // The first column gets exactly `a` and the last exactly `b`: from 0 to 100 over five columns
    // gives 0, 25, 50, 75, 100. A single column would divide by zero, so it takes `a`.
    return static_cast<uint8_t>(w == 1 ? a : (a * (w - 1 - i) + b * i) / (w - 1));
  };
  // The blend is spread over the full width even when part of it lies outside the picture, so
  // clipping does not shift the colours.
  for (int i = 0; i < w; ++i) {
    Fill(x + i, y, 1, h, Rgba{mix(from.r, to.r, i), mix(from.g, to.g, i), mix(from.b, to.b, i), mix(from.a, to.a, i)});
  }
}

void Picture::Disc(int cx, int cy, int r, Rgba c) {
  if (r < 0) return;
  // Pixel (x, y) has its middle at (x + 0.5, y + 0.5); doubled, all sums stay whole.
  const long long r2 = 4LL * r * r;
  for (int y = std::max(cy - r, 0); y < std::min(cy + r + 1, height_); ++y) {
    for (int x = std::max(cx - r, 0); x < std::min(cx + r + 1, width_); ++x) {
      // The doubled distances are odd and so never zero: radius 0 draws nothing, and radius 1 sets
      // the 2 x 2 pixels around (cx, cy), where 1 + 1 <= 4.
      const long long dx = 2LL * (x - cx) + 1, dy = 2LL * (y - cy) + 1;
      if (dx * dx + dy * dy <= r2) Set(x, y, c);
    }
  }
}

namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Drops the low bits without rounding, so nearby colours can become equal.
uint16_t To565(const Rgba& c) {
  return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}
// Repeats the top bits in the freed low bits so that full scale is kept: 31 becomes 255 and 16
// becomes 132.
Rgba From565(uint16_t v) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return Rgba{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
              static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

int Distance(const Rgba& a, const Rgba& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The colour part of a block: the two colours furthest apart as end points
// (exact for blocks of one or two colours), then each pixel's nearest
// palette entry.
std::string ColourBlock(const Rgba px[16], bool allowTransparent) {
  bool transparent[16];
  bool anyTransparent = false;
  Rgba lo{}, hi{};
  bool anyColour = false;
  // Starting at -1 and letting j begin at i makes even a lone visible pixel pair with itself at
  // distance 0, so hi and lo are set whenever anyColour is.
  int widest = -1;
  for (int i = 0; i < 16; ++i) {
    transparent[i] = allowTransparent && px[i].a < 128;
    anyTransparent |= transparent[i];
    if (transparent[i]) continue;
    anyColour = true;
    for (int j = i; j < 16; ++j) {
      // Transparent pixels must not become end points, since their colour is not shown.
      if (allowTransparent && px[j].a < 128) continue;
      const int d = Distance(px[i], px[j]);
      if (d > widest) {
        widest = d;
        hi = px[i];
        lo = px[j];
      }
    }
  }
  std::string out;
  if (!anyColour) {  // wholly transparent
    Put16(out, 0x0000);
    Put16(out, 0xFFFF);
    Put32(out, 0xFFFFFFFFu);
    return out;
  }
  // End points are compared after reduction to 565, because the stored values decide the mode. Two
  // different colours may meet here as one.
  uint16_t c0 = To565(hi), c1 = To565(lo);
  Rgba pal[4];
  bool threeColour = anyTransparent;
  if (threeColour) {
    if (c0 > c1) std::swap(c0, c1);  // c0 <= c1 selects the three-colour mode
  } else if (c0 < c1) {
    // A larger first value selects the four-colour mode. The swap comes before the palette is
    // built, so the indexes match the stored order.
    std::swap(c0, c1);
  } else if (c0 == c1) {
    threeColour = true;  // one colour: index 0 is exact in either mode
  }
  pal[0] = From565(c0);
  pal[1] = From565(c1);
  if (!threeColour) {
    // Entries 2 and 3 lie one and two thirds of the way from entry 0 to entry 1: red values 255
    // and 0 give 170 and 85.
    pal[2] = Rgba{static_cast<uint8_t>((2 * pal[0].r + pal[1].r) / 3), static_cast<uint8_t>((2 * pal[0].g + pal[1].g) / 3),
                  static_cast<uint8_t>((2 * pal[0].b + pal[1].b) / 3), 255};
    pal[3] = Rgba{static_cast<uint8_t>((pal[0].r + 2 * pal[1].r) / 3), static_cast<uint8_t>((pal[0].g + 2 * pal[1].g) / 3),
                  static_cast<uint8_t>((pal[0].b + 2 * pal[1].b) / 3), 255};
  } else {
    pal[2] = Rgba{static_cast<uint8_t>((pal[0].r + pal[1].r) / 2), static_cast<uint8_t>((pal[0].g + pal[1].g) / 2),
                  static_cast<uint8_t>((pal[0].b + pal[1].b) / 2), 255};
  }
  uint32_t indexes = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    if (transparent[i]) {
      best = 3;
    } else {
      // In three-colour mode index 3 means transparent, so visible pixels choose among the first
      // three only.
      const int entries = threeColour ? 3 : 4;
      for (int k = 1; k < entries; ++k) {
        // The strict comparison keeps the lowest index on a tie, so a block of one colour gets
        // index 0 throughout.
        if (Distance(px[i], pal[k]) < Distance(px[i], pal[best])) best = k;
      }
    }
    indexes |= static_cast<uint32_t>(best) << (2 * i);
  }
  Put16(out, c0);
  Put16(out, c1);
  Put32(out, indexes);
  return out;
}

std::string ExplicitAlpha(const Rgba px[16]) {
  std::string out;
  for (int i = 0; i < 16; i += 2) {
    // Keeps the top four bits of each alpha, the first pixel of a pair in the low half: 0xFF and
    // 0x80 give 0x8F.
    out.push_back(static_cast<char>((px[i].a >> 4) | (px[i + 1].a & 0xF0)));
  }
  return out;
}

std::string InterpolatedAlpha(const Rgba px[16]) {
  // Starting from the opposite extremes lets the first pixel set both; a0 ends as the largest
  // alpha and a1 as the smallest.
  uint8_t a0 = 0, a1 = 255;
  for (int i = 0; i < 16; ++i) {
    a0 = std::max(a0, px[i].a);
    a1 = std::min(a1, px[i].a);
  }
  int pal[8];
  pal[0] = a0;
  pal[1] = a1;
  // Index 0 is a0, index 1 is a1, and 2 to 7 step down between them: 255 and 0 give 218 for index
  // 2 and 36 for index 7.
  for (int k = 1; k <= 6; ++k) pal[k + 1] = ((7 - k) * a0 + k * a1) / 7;  // a0 > a1: eight entries
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    // With equal end points the format reads the palette differently, but index 0 still means a0,
    // so the search is skipped.
    if (a0 != a1) {
      for (int k = 1; k < 8; ++k) {
        if (std::abs(px[i].a - pal[k]) < std::abs(px[i].a - pal[best])) best = k;
      }
    }
    bits |= static_cast<uint64_t>(best) << (3 * i);
  }
  std::string out;
  out.push_back(static_cast<char>(a0));
  out.push_back(static_cast<char>(a1));
  // Sixteen 3-bit indexes fill 48 bits, hence six bytes, lowest first.
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return out;
}

}  // namespace

std::string EncodeBlock(const Rgba px[16], DdsFormat format) {
  switch (format) {
    case DdsFormat::kDxt1:
      return ColourBlock(px, true);
    case DdsFormat::kDxt3:
      // The alpha part carries transparency here, so the colour part treats all pixels as visible
      // and avoids the three-colour mode's transparent index.
      return ExplicitAlpha(px) + ColourBlock(px, false);
    case DdsFormat::kDxt5:
      return InterpolatedAlpha(px) + ColourBlock(px, false);
  }
  return {};
}

std::string EncodeDds(const Picture& p, DdsFormat format) {
  const int bw = (p.width() + 3) / 4, bh = (p.height() + 3) / 4;
  const uint32_t blockBytes = format == DdsFormat::kDxt1 ? 8 : 16;
  std::string out = "DDS ";
  Put32(out, 124);                           // header size
  Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
  Put32(out, static_cast<uint32_t>(p.height()));
  Put32(out, static_cast<uint32_t>(p.width()));
  Put32(out, static_cast<uint32_t>(bw * bh) * blockBytes);  // linear size
  Put32(out, 0);                                            // depth
  Put32(out, 1);                                            // levels
  // Reserved words; their number keeps the pixel format at file offset 76.
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);   // pixel format size
  Put32(out, 0x4);  // FourCC present
  out += format == DdsFormat::kDxt1 ? "DXT1" : format == DdsFormat::kDxt3 ? "DXT3" : "DXT5";
  // Bit count and channel masks, which stay zero because the FourCC names the format.
  for (int i = 0; i < 5; ++i) Put32(out, 0);
  Put32(out, 0x1000);  // texture
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      Rgba px[16];
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
          const int x = std::min(bx * 4 + i, p.width() - 1), y = std::min(by * 4 + j, p.height() - 1);
          px[j * 4 + i] = p.width() > 0 && p.height() > 0 ? p.At(x, y) : Rgba{};
        }
      }
      out += EncodeBlock(px, format);
    }
  }
  return out;
}

std::string EncodePng(const Picture& p) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width());
  image.height = static_cast<png_uint_32>(p.height());
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports the size needed; the second call does the writing, and
  // `size` is then the length actually used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, p.pixels().data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, p.pixels().data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

void Picture::Blend(int x, int y, Rgba c, int alpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
  const Rgba under = At(x, y);
  // Coverage is scaled by the colour's own alpha, so coverage 128 with alpha 128 gives 64.
  const int a = alpha * c.a / 255;
  auto mix = [a](uint8_t over, uint8_t below) { return static_cast<uint8_t>((over * a + below * (255 - a)) / 255); };
  Set(x, y, Rgba{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b),
                 static_cast<uint8_t>(a + under.a * (255 - a) / 255)});
}

void DrawWords(Picture& p, int x, int y, int size, Rgba colour, const std::string& words) {
  // Keyed by Shift-JIS code, so a repeated character uses one glyph. The map must not change once
  // `line` holds pointers into it.
  std::map<uint16_t, fonttool::Glyph> glyphs;
  for (fonttool::Glyph& g : fonttool::RenderGlyphs(words, size, fonttool::FaceFiles{})) glyphs[g.code] = std::move(g);
  std::string sjis;
  try {
    sjis = texttable::Utf8ToSjis(words);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("words: ") + e.what());
  }
  std::vector<const fonttool::Glyph*> line;
  int width = 0, rows = 0;
  for (size_t i = 0; i < sjis.size(); ++i) {
    uint16_t code = static_cast<uint8_t>(sjis[i]);
    // These ranges are Shift-JIS lead bytes, which take the next byte along: 0x82 0xA0 becomes
    // 0x82A0. Other bytes are codes by themselves.
    if ((code >= 0x81 && code <= 0x9F) || (code >= 0xE0 && code <= 0xFC)) {
      code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(sjis[++i]));
    }
    const auto found = glyphs.find(code);
    // A character without a glyph is left out and takes no width.
    if (found == glyphs.end()) continue;
    line.push_back(&found->second);
    width += found->second.width;
    rows = std::max(rows, found->second.rows);
  }
  // Centring has to wait until the whole line is measured. Words wider than the picture get a
  // negative x, and Blend drops what falls outside.
  if (x == kMiddle) x = (p.width() - width) / 2;
  if (y == kMiddle) y = (p.height() - rows) / 2;
  for (const fonttool::Glyph* g : line) {
    for (int j = 0; j < g->rows; ++j) {
      for (int i = 0; i < g->width; ++i) p.Blend(x + i, y + j, colour, g->letter[size_t(j) * g->width + i]);
    }
    x += g->width;
  }
}

Picture ParsePictureSource(const std::string& text, const std::string& words) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  Picture p;
  bool sized = false;
  // Always throws, and the code after each call counts on that: the casts in `colour`, for
  // example, are reached only with values in 0..255.
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("line " + std::to_string(lineNo) + ": " + why);
  };
  auto colour = [&](std::istringstream& ls) {
    int r, g, b, a;
    if (!(ls >> r >> g >> b >> a)) fail("a colour needs R G B A");
    for (int v : {r, g, b, a}) {
      if (v < 0 || v > 255) fail("colour values are 0..255");
    }
    return Rgba{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
  };
  while (std::getline(in, line)) {
    ++lineNo;
    const size_t hash = line.find('#');
    // Cuts at the first '#' wherever it stands, so the words of a \"text\" line cannot contain
    // one.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string cmd;
    if (!(ls >> cmd)) continue;
    if (cmd == "size") {
      int w, h;
      if (!(ls >> w >> h) || w <= 0 || h <= 0 || w > 4096 || h > 4096) fail("size needs W H in 1..4096");
      // A second \"size\" starts again with an empty picture and discards what was drawn.
      p = Picture(w, h);
      sized = true;
      continue;
    }
    if (!sized) fail("'size' must come first");
    if (cmd == "text") {
      auto position = [&] {
        std::string t;
        if (!(ls >> t)) fail("text needs X Y SIZE R G B A");
        if (t == "mid") return kMiddle;
        try {
          size_t used = 0;
          const int v = std::stoi(t, &used);
          // Requires the whole word to be a number: \"12x\" stops after two of three characters
          // and is refused. Failing after the catch keeps that error from being swallowed by it.
          if (used == t.size()) return v;
        } catch (const std::exception&) {
        }
        fail("a text position is a number or \"mid\"");
        return 0;
      };
      // Separate statements read X before Y; as arguments of one call their order would not be
      // fixed.
      const int x = position();
      const int y = position();
      int size;
      if (!(ls >> size) || size < 4 || size > 100) fail("a text size is 4..100 pixels");
      const Rgba c = colour(ls);
      std::string own;
      // Takes the rest of the line, inner spaces included, so no check for leftover words follows.
      // If nothing is left, the caller's `words` are used.
      std::getline(ls >> std::ws, own);
      const std::string& shown = own.empty() ? words : own;
      try {
        if (!shown.empty()) DrawWords(p, x, y, size, c, shown);
      } catch (const std::exception& e) {
        // Rethrows drawing errors with the line number in front.
        fail(e.what());
      }
      continue;
    }
    if (cmd == "disc") {
      int cx, cy, r;
      if (!(ls >> cx >> cy >> r) || r < 0 || r > 4096) fail("disc needs CX CY RADIUS (0..4096)");
      p.Disc(cx, cy, r, colour(ls));
      std::string rest;
      if (ls >> rest) fail("unexpected '" + rest + "'");
      continue;
    }
    int x, y, w, h;
    if (!(ls >> x >> y >> w >> h)) fail(cmd + " needs X Y W H");
    if (cmd == "fill") {
      p.Fill(x, y, w, h, colour(ls));
    } else if (cmd == "gradient") {
      // Read into a variable first, so the left colour is taken from the line before the right
      // one.
      const Rgba from = colour(ls);
      p.Gradient(x, y, w, h, from, colour(ls));
    } else {
      fail("unknown command '" + cmd + "'");
    }
    std::string rest;
    if (ls >> rest) fail("unexpected '" + rest + "'");
  }
  // Reached by an empty text or one with nothing but comments.
  if (!sized) throw std::runtime_error("no 'size' line");
  return p;
}

}  // namespace picturetool

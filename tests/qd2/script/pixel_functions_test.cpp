// The pixel functions on a texture of our own over a byte vector, with guard
// bytes around its pixels and counted locks.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CMemory.h"
#include "PixelFunctions.h"
#include "support/qd2script/fake_texture.h"

namespace {

using irr::video::SColor;

using qdtest::FakeTexture;
using qdtest::kGuardBytes;

TEST(PixelFunctions, CompressAndDecompressTheTwoPixelExample) {
  CMemory m(8);
  for (int i = 0; i < 8; ++i) m.bytes[i] = static_cast<std::uint8_t>(i + 1);
  const std::string s = CompressPixels(&m, 2, 1);
  EXPECT_EQ(s, std::string("\x01\x02\x03\x05\x06\x07", 6));
  CMemory back(8);
  std::fill(back.bytes, back.bytes + 8, 0xEE);
  DecompressPixels(&back, 2, 1, s);
  EXPECT_EQ(std::vector<std::uint8_t>(back.bytes, back.bytes + 8),
            (std::vector<std::uint8_t>{1, 2, 3, 0, 5, 6, 7, 0}));
}

TEST(PixelFunctions, TextureLoadMakesBlackTransparentAndSaveReadsItBack) {
  for (int format : {3, 15}) {
    FakeTexture t(3, 2, format, /*pitch*/ 20);  // rows longer than 3 pixels
    CMemory m(2 * 2 * 4);
    const std::uint8_t px[4][4] = {{0, 0, 0, 9}, {1, 0, 0, 9}, {0, 0, 200, 9}, {255, 255, 255, 9}};
    for (int k = 0; k < 4; ++k) std::copy(px[k], px[k] + 4, m.bytes + 4 * k);
    TextureLoad(&t, &m, 2, 2);
    EXPECT_EQ(t.Pixel(0, 0)[3], 0) << "black becomes transparent";
    EXPECT_EQ(t.Pixel(1, 0)[3], 255);
    EXPECT_EQ(t.Pixel(0, 1)[2], 200);
    EXPECT_EQ(t.Pixel(0, 1)[3], 255);
    EXPECT_EQ(t.Pixel(2, 0)[0], 0) << "outside w is not written";
    EXPECT_EQ(t.locks, 1);
    EXPECT_EQ(t.unlocks, 1);

    CMemory saved(2 * 2 * 4);
    std::fill(saved.bytes, saved.bytes + saved.size, 0x77);
    TextureSave(&t, &saved, 2, 2);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(saved.bytes[4 * k], px[k][0]);
      EXPECT_EQ(saved.bytes[4 * k + 2], px[k][2]);
      EXPECT_EQ(saved.bytes[4 * k + 3], 0x77) << "the fourth byte is not copied";
    }
    EXPECT_TRUE(t.GuardsIntact());
  }
}

TEST(PixelFunctions, ThreeBytePixelsCopyThreeBytes) {
  FakeTexture t(2, 1, 2);
  CMemory m(6);
  for (int i = 0; i < 6; ++i) m.bytes[i] = static_cast<std::uint8_t>(10 + i);
  TextureLoad(&t, &m, 2, 1);
  EXPECT_EQ(t.Pixel(1, 0)[0], 13);
  EXPECT_EQ(t.Pixel(1, 0)[2], 15);
  EXPECT_TRUE(t.GuardsIntact());
}

TEST(PixelFunctions, DotPaintsASoftDisc) {
  FakeTexture t(9, 9, 3);
  t.Fill(0x10);
  DrawDot(&t, 4, 4, 0, SColor(255, 255, 0, 0));
  EXPECT_EQ(t.Pixel(4, 4)[2], 0x10) << "radius 0 paints nothing";

  DrawDot(&t, 4, 4, 3, SColor(255, 200, 100, 50));
  const std::uint8_t* c = t.Pixel(4, 4);
  EXPECT_EQ(c[0], 50);   // blue
  EXPECT_EQ(c[1], 100);  // green
  EXPECT_EQ(c[2], 200);  // red
  EXPECT_EQ(c[3], 255);  // alpha
  for (const auto& rim : {std::make_pair(7, 4), std::make_pair(1, 4), std::make_pair(4, 7), std::make_pair(4, 1)})
    EXPECT_EQ(t.Pixel(rim.first, rim.second)[2], 0x10) << "distance 3 keeps its value";
  // Distance 1: f = 8/9; red = 16 x 1/9 + 200 x 8/9, truncated.
  EXPECT_EQ(t.Pixel(5, 4)[2], static_cast<int>(16.f * (1.f - 8.f / 9.f) + 200.f * (8.f / 9.f)));
  EXPECT_EQ(t.Pixel(0, 0)[2], 0x10);
  EXPECT_EQ(t.locks, 2);
  EXPECT_EQ(t.unlocks, 2);

  // Black with any alpha erases the disc's pixels whatever their weight.
  t.Fill(0x10);
  DrawDot(&t, 4, 4, 3, SColor(0xFF000000));
  for (int x = 2; x <= 6; ++x) EXPECT_EQ(t.Pixel(x, 4)[0], 0) << x;
  EXPECT_EQ(t.Pixel(7, 4)[0], 0x10);
  EXPECT_EQ(t.Pixel(5, 6)[3], 0);  // distance sqrt(5): inside
  EXPECT_TRUE(t.GuardsIntact());
}

TEST(PixelFunctions, DotNearTheEdgesStaysInside) {
  FakeTexture t(4, 3, 14, /*pitch*/ 16, /*original*/ 8, 8);
  for (const auto& xy : {std::make_pair(0, 0), std::make_pair(3, 2), std::make_pair(-2, 1), std::make_pair(5, -1),
                         std::make_pair(2147483647, 2147483647), std::make_pair(-2147483647 - 1, 0)})
    DrawDot(&t, xy.first, xy.second, 3, SColor(255, 255, 255, 255));
  DrawDot(&t, 1, 1, 2147483647, SColor(255, 1, 2, 3));  // r squared does not overflow
  EXPECT_EQ(t.Pixel(1, 1)[0], 3);
  EXPECT_TRUE(t.GuardsIntact());
  // Row padding beyond 4 pixels of 3 bytes is never painted.
  for (int y = 0; y < 3; ++y)
    for (int b = 12; b < 16; ++b) EXPECT_EQ(t.bytes[kGuardBytes + y * 16 + b], 0) << y << " " << b;
}

TEST(PixelFunctions, LinePaintsBresenhamPoints) {
  FakeTexture t(8, 8, 3);
  // Radius 1 paints just the point itself: neighbours have weight 0.
  DrawLine(&t, 0, 0, 4, 2, 1, SColor(255, 255, 255, 255));
  const std::vector<std::pair<int, int>> painted = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool expected = false;
      for (const auto& p : painted) expected |= p.first == x && p.second == y;
      EXPECT_EQ(t.Pixel(x, y)[0] != 0, expected) << x << "," << y;
    }
  }
  // Steep and backwards: the same set of points.
  FakeTexture u(8, 8, 3);
  DrawLine(&u, 2, 4, 0, 0, 1, SColor(255, 255, 255, 255));
  for (const auto& p : std::vector<std::pair<int, int>>{{2, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}})
    EXPECT_NE(u.Pixel(p.first, p.second)[0], 0) << p.first << "," << p.second;
  EXPECT_TRUE(t.GuardsIntact());
  EXPECT_EQ(t.unlocks, 1);
}

// Which pixels of a 16 by 16 texture a radius-1 line paints.
std::vector<std::pair<int, int>> PaintedBy(irr::s32 x0, irr::s32 y0, irr::s32 x1, irr::s32 y1) {
  FakeTexture t(16, 16, 3);
  DrawLine(&t, x0, y0, x1, y1, 1, SColor(0xFFFFFFFF));
  EXPECT_TRUE(t.GuardsIntact());
  std::vector<std::pair<int, int>> painted;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (t.Pixel(x, y)[0]) painted.emplace_back(x, y);
  return painted;
}

std::vector<std::pair<int, int>> Span(int x0, int y0, int x1, int y1) {
  std::vector<std::pair<int, int>> points;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) points.emplace_back(x, y);
  return points;
}

// Only the steps whose discs can reach the texture are walked: a walk over
// the whole line (billions of steps) would pass the line's bound of work
// and be refused (thrown) at once.
TEST(PixelFunctions, FarOffLinesPaintOnlyWhatCrossesTheTexture) {
  const int far = 2000000000;
  std::vector<std::pair<int, int>> diagonal;
  for (int i = 0; i < 16; ++i) diagonal.emplace_back(i, i);
  std::vector<std::pair<int, int>> backwards = Span(0, 0, 0, 0);
  for (const auto& p : Span(1, 1, 15, 1)) backwards.push_back(p);
  const struct {
    irr::s32 x0, y0, x1, y1;
    std::vector<std::pair<int, int>> painted;
  } cases[] = {
      // y steps once, half way: after x = -1 forwards, after x = 1 backwards.
      {-far, 0, far, 1, Span(0, 1, 15, 1)},
      {far, 1, -far, 0, backwards},
      {-far, -far, far, far, diagonal},
      {3, -far, 4, far, Span(4, 0, 4, 15)},
      {-far, 20, far, 21, {}},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, diagonal},
      {INT32_MAX, 5, INT32_MIN, 5, Span(0, 5, 15, 5)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PaintedBy(c.x0, c.y0, c.x1, c.y1), c.painted) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
}

// The work of a line is bounded by its texture: a long line whose radius
// makes each of its millions of discs cover the texture is refused before
// anything is painted, and the texture is unlocked.  The bound leaves room
// for lines of big radii over a small texture and thick strokes across a
// big one.
TEST(PixelFunctions, LinesBeyondTheirTexturesBoundOfWorkAreRefused) {
  const irr::s32 far = 2000000000;
  for (irr::s32 r : {20000000, 2147483647}) {
    FakeTexture t(16, 16, 3);
    t.Fill(0x21);
    const std::vector<std::uint8_t> before = t.bytes;
    EXPECT_THROW(DrawLine(&t, -far, 0, far, 1, r, SColor(0xFFFFFFFF)), std::runtime_error) << r;
    EXPECT_EQ(t.bytes, before) << r;
    EXPECT_EQ(t.locks, t.unlocks) << r;
  }
  FakeTexture t(16, 16, 3);
  DrawLine(&t, -far, 0, far, 1, 30000, SColor(0xFFFFFFFF));  // 60,016 discs of 256 pixels
  EXPECT_GE(t.Pixel(8, 8)[0], 0xF0);
  DrawLine(&t, 0, 0, 15, 15, 2147483647, SColor(0xFFFFFFFF));  // 16 discs
  FakeTexture big(1024, 1024, 4);
  EXPECT_NO_THROW(DrawLine(&big, 0, 512, 1023, 512, 32, SColor(0xFFFFFFFF)));
}

TEST(PixelFunctions, LinesFromOutsideMatchTheirPointByPointWalk) {
  // Lines reaching in from a few thousand pixels away at odd slopes paint
  // what painting each of their Bresenham points as a dot paints.
  const struct {
    irr::s32 x0, y0, x1, y1, r;
  } cases[] = {{-3001, -1000, 3000, 1003, 1}, {3000, 1003, -3001, -1000, 2}, {-500, 4000, 20, -3999, 3},
               {17, -2500, -9, 2600, 1},     {-7000, 9, 7001, 6, 2},       {40, 40, -4000, -3999, 4}};
  for (const auto& c : cases) {
    FakeTexture line(16, 16, 3), dots(16, 16, 3);
    DrawLine(&line, c.x0, c.y0, c.x1, c.y1, c.r, SColor(255, 200, 100, 50));
    std::int64_t x = c.x0, y = c.y0, dx = std::abs(std::int64_t{c.x1} - c.x0), dy = std::abs(std::int64_t{c.y1} - c.y0);
    const int sx = c.x1 > c.x0 ? 1 : -1, sy = c.y1 > c.y0 ? 1 : -1;
    const bool xMajor = dy < dx;
    const std::int64_t n = xMajor ? dx : dy;
    std::int64_t e = -n;
    for (std::int64_t k = 0; k <= n; ++k) {
      DrawDot(&dots, static_cast<irr::s32>(x), static_cast<irr::s32>(y), c.r, SColor(255, 200, 100, 50));
      if (xMajor) x += sx; else y += sy;
      e += 2 * (xMajor ? dy : dx);
      if (e >= 0) {
        if (xMajor) y += sy; else x += sx;
        e -= 2 * n;
      }
    }
    EXPECT_EQ(line.bytes, dots.bytes) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

TEST(PixelFunctions, ClearZeroesEveryRowOfTheRealSize) {
  FakeTexture t(3, 2, 3, /*pitch*/ 16, /*original*/ 2, 1);
  t.Fill(0x33);
  ClearTexture(&t);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(t.Pixel(x, y)[1], 0) << x << "," << y;
  EXPECT_EQ(t.bytes[kGuardBytes + 12], 0x33) << "row padding is left";
  EXPECT_TRUE(t.GuardsIntact());
}

struct Refusal {
  const char* name;
  std::function<void(FakeTexture&, CMemory&)> call;
};

// Calls that must leave every byte of the texture and the buffer alone.
TEST(PixelFunctions, OutOfRangeCallsWriteNothing) {
  const Refusal cases[] = {
      {"save negative w", [](FakeTexture& t, CMemory& m) { TextureSave(&t, &m, -1, 2); }},
      {"load negative h", [](FakeTexture& t, CMemory& m) { TextureLoad(&t, &m, 2, -2); }},
      {"load beyond the buffer", [](FakeTexture& t, CMemory& m) { TextureLoad(&t, &m, 5, 4); }},
      {"save beyond the texture width", [](FakeTexture& t, CMemory& m) { TextureSave(&t, &m, 9, 1); }},
      {"load beyond the texture height", [](FakeTexture& t, CMemory& m) { TextureLoad(&t, &m, 1, 9); }},
      {"load with w x h overflowing 32 bits",
       [](FakeTexture& t, CMemory& m) { TextureLoad(&t, &m, 65536, 65536); }},
      {"compress wrapped w", [](FakeTexture&, CMemory& m) { EXPECT_EQ(CompressPixels(&m, 0xFFFFFFFFu, 1), ""); }},
      {"decompress wrapped h",
       [](FakeTexture&, CMemory& m) { DecompressPixels(&m, 1, 0x80000000u, std::string(3, 'x')); }},
      {"decompress beyond the buffer",
       [](FakeTexture&, CMemory& m) { DecompressPixels(&m, 5, 4, std::string(60, 'x')); }},
      {"decompress short string", [](FakeTexture&, CMemory& m) { DecompressPixels(&m, 2, 1, "abcde"); }},
      {"null buffer", [](FakeTexture& t, CMemory&) { TextureLoad(&t, nullptr, 1, 1); }},
      {"null texture", [](FakeTexture&, CMemory& m) { TextureSave(nullptr, &m, 1, 1); DrawDot(nullptr, 1, 1, 2, SColor(0xFFFFFFFF)); }},
      {"failed lock",
       [](FakeTexture& t, CMemory& m) {
         t.failLock = true;
         TextureLoad(&t, &m, 1, 1);
         DrawDot(&t, 1, 1, 2, SColor(0xFFFFFFFF));
         DrawLine(&t, 0, 0, 3, 3, 2, SColor(0xFFFFFFFF));
         ClearTexture(&t);
       }},
      {"negative radius", [](FakeTexture& t, CMemory&) { DrawDot(&t, 1, 1, -3, SColor(0xFFFFFFFF)); }},
      {"line far outside",
       [](FakeTexture& t, CMemory&) { DrawLine(&t, -100, -100, -50, -90, 3, SColor(0xFFFFFFFF)); }},
  };
  for (const Refusal& c : cases) {
    FakeTexture t(8, 8, 3);
    t.Fill(0x5C);
    CMemory m(64);  // 4 x 4 pixels of 4 bytes
    std::fill(m.bytes, m.bytes + 64, 0xC5);
    const std::vector<std::uint8_t> before = t.bytes;
    c.call(t, m);
    EXPECT_EQ(t.bytes, before) << c.name;
    for (int i = 0; i < 64; ++i) EXPECT_EQ(m.bytes[i], 0xC5) << c.name << " byte " << i;
    EXPECT_EQ(t.locks, t.failLock ? t.locks : t.unlocks) << c.name;
  }
}

TEST(PixelFunctions, OtherColourFormatsAreRefused) {
  for (int format : {0, 1, 10, 12, 13}) {
    FakeTexture t(2, 2, format, 8);
    t.Fill(0x44);
    const std::vector<std::uint8_t> before = t.bytes;
    CMemory m(16);
    TextureLoad(&t, &m, 1, 1);
    TextureSave(&t, &m, 1, 1);
    ClearTexture(&t);
    DrawDot(&t, 0, 0, 2, SColor(0xFFFFFFFF));
    DrawLine(&t, 0, 0, 1, 1, 2, SColor(0xFFFFFFFF));
    EXPECT_EQ(t.bytes, before) << format;
    EXPECT_EQ(t.locks, 0) << format;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.bytes[i], 0) << format;
  }
}

TEST(PixelFunctions, MemoryStartsZeroedAndClears) {
  CMemory m(5);
  ASSERT_NE(m.bytes, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.bytes[i], 0);
  m.set(2, 0x1FF);
  m.set(9, 1);  // outside: ignored
  EXPECT_EQ(m.get(2), 0xFFu);
  EXPECT_EQ(m.get(9), 0u);
  m.clear();
  EXPECT_EQ(m.get(2), 0u);
}

}  // namespace

// Icon files: the first image of a ".ico" as ARGB pixels, from the icon
// writer of tools/ and from hand-made bytes; damaged files are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "icon_writer.h"
#include "win32/cursor.h"
#include "win32/icon_file.h"

namespace {

std::vector<uint32_t> Picture() {
  // 3 x 2: opaque red, green, blue; white, transparent, half-transparent grey.
  return {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0x00000000u, 0x80808080u};
}

bool Decode(const std::string& bytes, int* w, int* h, std::vector<uint32_t>* argb) {
  return compat::win32::DecodeIconFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h, argb);
}

TEST(IconFile, ThirtyTwoBitImagesKeepTheirAlphaTwentyFourBitOnesTakeTheMask) {
  const std::vector<uint32_t> picture = Picture();
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(Decode(qdtools::WriteIcon(3, 2, picture, 32), &w, &h, &argb));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(argb, picture);

  ASSERT_TRUE(Decode(qdtools::WriteIcon(3, 2, picture, 24), &w, &h, &argb));
  const std::vector<uint32_t> masked = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0u, 0xFF808080u};
  EXPECT_EQ(argb, masked);
}

TEST(IconFile, PalettedImagesByHand) {
  // A 2 x 2 one-bit image: palette black and yellow, rows bottom-up, the
  // mask hides the top row's right pixel.
  std::string b;
  auto put = [&b](std::initializer_list<int> bytes) {
    for (int v : bytes) b += (char)v;
  };
  put({0, 0, 1, 0, 1, 0});                                            // directory
  put({2, 2, 2, 0, 1, 0, 1, 0, 40 + 8 + 8 + 8, 0, 0, 0, 22, 0, 0, 0});  // entry
  put({40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0});               // header
  for (int i = 0; i < 24; ++i) put({0});
  put({0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0});  // palette: black, yellow (BGRx)
  put({0x80, 0, 0, 0});                    // bottom row: yellow, black
  put({0x40, 0, 0, 0});                    // top row: black, yellow
  put({0x00, 0, 0, 0});                    // mask, bottom row
  put({0x40, 0, 0, 0});                    // mask, top row: right pixel hidden
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(Decode(b, &w, &h, &argb));
  EXPECT_EQ(argb, (std::vector<uint32_t>{0xFF000000u, 0u, 0xFFFFFF00u, 0xFF000000u}));
}

TEST(IconFile, DamagedFilesAreRefused) {
  const std::string good = qdtools::WriteIcon(3, 2, Picture(), 32);
  struct Case {
    const char* what;
    size_t at;
    char value;
  } cases[] = {{"cursor type", 2, 2},          {"no image", 4, 0},        {"offset past the end", 19, 9},
               {"size past the end", 15, 9},   {"zero width", 22 + 4, 0}, {"odd doubled height", 22 + 8, 5},
               {"compressed", 22 + 16, 1},     {"two planes", 22 + 12, 2}, {"15 bits", 22 + 14, 15}};
  int w, h;
  std::vector<uint32_t> argb;
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.at] = c.value;
    EXPECT_FALSE(Decode(bytes, &w, &h, &argb)) << c.what;
  }
  for (size_t cut = 0; cut < good.size(); cut += 7)
    EXPECT_FALSE(Decode(good.substr(0, cut), &w, &h, &argb)) << "cut at " << cut;
  // A PNG image inside is not read.
  std::string png = good.substr(0, 22) + "\x89PNG\r\n\x1a\n" + good.substr(30);
  EXPECT_FALSE(Decode(png, &w, &h, &argb));
}

TEST(IconFile, LoadImageReadsAnIconFile) {
  char path[] = "/tmp/qd_icon_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string bytes = qdtools::WriteIcon(3, 2, Picture(), 32);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  close(fd);
  const int live = compat::win32::LiveIcons();
  HICON icon = static_cast<HICON>(LoadImageA(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(compat::win32::LiveIcons(), live + 1);
  int w = 0, h = 0;
  const uint32_t* pixels = compat::win32::IconPixels(icon, &w, &h);
  EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + w * h), Picture());
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(LoadImageA(nullptr, path, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE), nullptr);
  std::remove(path);
  EXPECT_EQ(LoadImageA(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr) << "missing file";
}

}  // namespace

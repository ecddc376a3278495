// Pictures for the sample data: an RGBA picture in memory, its PNG, DDS
// (DXT1/DXT3/DXT5) and qd2 ETC1 files, and a small text form the build turns
// into them.
//
//   Picture p(32, 16);
//   p.Fill(0, 0, 32, 16, {255, 0, 0, 255});
//   std::string dds = EncodeDds(p, DdsFormat::kDxt1);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturetool {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Picture {
 public:
  Picture() = default;
  Picture(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height * 4, 0) {}

  int width() const { return width_; }
  int height() const { return height_; }
  // Rows top to bottom, 4 bytes a pixel in the order R, G, B, A.
  const std::vector<uint8_t>& pixels() const { return pixels_; }

  Rgba At(int x, int y) const;
  void Set(int x, int y, Rgba c);
  // Fills the rectangle (clipped to the picture).
  void Fill(int x, int y, int w, int h, Rgba c);
  // A left-to-right blend from `from` to `to` over the rectangle.
  void Gradient(int x, int y, int w, int h, Rgba from, Rgba to);
  // Sets every pixel whose middle lies within `r` of (cx, cy) (clipped).
  void Disc(int cx, int cy, int r, Rgba c);
  // Lays `c` over the pixel with the coverage `alpha` (0..255).
  void Blend(int x, int y, Rgba c, int alpha);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

enum class DdsFormat { kDxt1, kDxt3, kDxt5 };

// One 4 x 4 block (16 pixels, rows top to bottom) in the block format:
// 8 bytes for DXT1, 16 for DXT3 and DXT5.  A DXT1 block with a pixel of
// alpha below 128 uses the three-colour mode with index 3 transparent; a
// wholly transparent DXT1 block is colours (0x0000, 0xFFFF) with every index 3.
std::string EncodeBlock(const Rgba pixels[16], DdsFormat format);

// A ".dds" file: the 4-byte magic, the 124-byte header (height at file
// offset 12, width at 16, FourCC at 84) and one level of blocks, rows of
// blocks top to bottom; sizes that are not multiples of 4 are padded with
// copies of the edge pixels.
std::string EncodeDds(const Picture& picture, DdsFormat format);

// One ETC1 block (8 bytes, big-endian) for 16 pixels given row by row;
// alpha is ignored.  Both flips and both modes are tried and the closest
// kept.
std::string EncodeEtc1Block(const Rgba pixels[16]);

// An ".etc" file of qd2: a 16-byte header (payload size u32, extra u16,
// picture width and height u16, stored width and height u16, bits, format)
// and the blocks, rows of blocks top to bottom, edges padded with copies of
// the edge pixels.  24 bits: ETC1 blocks; 32 bits: 16-byte blocks of 4-bit
// alpha (a little-endian u64, pixel (x, y) at bits 4 * (x * 4 + y)) followed
// by the ETC1 block.  `format` is the header's format byte (0 or 1).  Empty
// for an empty or oversized picture or other bits.
std::string EncodeEtc(const Picture& picture, int bits = 24, int format = 0);

// A ".png" file (8-bit RGBA).  Empty on failure.
std::string EncodePng(const Picture& picture);

// Draws UTF-8 `words` in the sample game's font (the faces and the
// rendering of the font builder, tools/font) at `size` pixels: the cell's
// top left at (x, y), or centred in the picture along an axis whose
// position is kMiddle.  Throws std::runtime_error when a face cannot be
// opened or a character has no Shift-JIS code.
constexpr int kMiddle = -100000;
void DrawWords(Picture& p, int x, int y, int size, Rgba colour, const std::string& words);

// The text form, one command a line ('#' starts a comment):
//   size W H                      a picture of W x H, transparent black
//   fill X Y W H R G B A          a rectangle of one colour
//   gradient X Y W H R G B A R G B A   a left-to-right blend
//   disc CX CY RADIUS R G B A     a filled circle of one colour (a later
//                                 disc or fill over it cuts shapes, such
//                                 as a crescent)
//   text X Y SIZE R G B A [WORDS]  words in the sample's font (DrawWords);
//                                 X or Y "mid" centres them; without WORDS
//                                 the picture's `words` (none: nothing drawn)
// Throws std::runtime_error naming the line on a mistake.
Picture ParsePictureSource(const std::string& text, const std::string& words = "");

}  // namespace picturetool

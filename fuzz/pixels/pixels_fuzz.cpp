// Script-supplied sizes, coordinates, colours and pixel strings against a
// small buffer and a small texture (with guard bytes that must survive).
#include <irrlicht.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CMemory.h"
#include "PixelFunctions.h"
#include "support/qd2script/fake_texture.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
    pos_ = size_;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

const int kFormats[] = {2, 3, 14, 15, 0, 10};

}  // namespace

std::vector<std::string> QdFuzzSeeds() {
  std::string a(28, '\0');
  a[3] = 2;   // w
  a[7] = 1;   // h
  a[11] = 1;  // x
  a[15] = 1;  // y
  a[19] = 3;  // r
  a += "abcdefghijkl";
  return {a, std::string(40, '\x01'), std::string(40, '\x7f')};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Input in(data, size);
  const std::uint8_t shape = in.Byte();
  const irr::u32 tw = 1 + (shape & 7), th = 1 + (shape >> 3 & 7);
  const int format = kFormats[(shape >> 6) % 6];
  const irr::u32 extra = in.Byte() & 7;
  qdtest::FakeTexture texture(tw, th, format, tw * 4 + extra, 1 + (extra & 3), 1 + (extra >> 1));
  CMemory memory(in.Byte());
  const std::uint32_t w = in.U32(), h = in.U32();
  const std::int32_t x = in.S32(), y = in.S32(), r = in.S32() % 64;
  const irr::video::SColor colour(in.U32());
  const std::string pixels = in.Rest();

  DecompressPixels(&memory, w, h, pixels);
  (void)CompressPixels(&memory, w, h);
  TextureLoad(&texture, &memory, static_cast<irr::s32>(w), static_cast<irr::s32>(h));
  TextureSave(&texture, &memory, static_cast<irr::s32>(w), static_cast<irr::s32>(h));
  DrawDot(&texture, x, y, r, colour);
  // Lines: bounded in length so a run stays short.
  try {
    DrawLine(&texture, x % 64, y % 64, static_cast<std::int32_t>(w % 64), static_cast<std::int32_t>(h % 64), r,
             colour);
  } catch (const std::runtime_error&) {
    // A line whose work passes the bound is refused whole (a Lua error in the program).
  }
  ClearTexture(&texture);
  if (!texture.GuardsIntact()) std::abort();
  return 0;
}

// A texture of our own over a byte vector: settable size, original size,
// colour format and pitch, guard bytes around the pixels, counted locks and
// a lock that can be made to fail.
#pragma once

#include <irrlicht.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qdtest {

inline constexpr std::uint8_t kGuard = 0xA5;
inline constexpr std::size_t kGuardBytes = 64;

// The pixel block lies between two guard areas in one vector, so a write just outside it changes a
// guard byte that GuardsIntact can find, instead of foreign memory.
class FakeTexture : public irr::video::ITexture {
 public:
  // An original width or height of 0 falls back to the texture's own, each independently.
  FakeTexture(irr::u32 w, irr::u32 h, int format, irr::u32 pitch = 0, irr::u32 originalW = 0,
              irr::u32 originalH = 0)
      : ITexture("fake"), size_(w, h), original_(originalW ? originalW : w, originalH ? originalH : h),
        format_(format) {
    // A pitch of 0 means tightly packed rows: width 5 in format 2 gives 15 bytes. A larger pitch
    // leaves padding after each row.
    pitch_ = pitch ? pitch : w * (format == 2 || format == 14 ? 3 : 4);
    // With pitch 16 and height 4 this is 128 + 64 = 192 bytes, with pixels at 64 to 127.
    bytes.assign(kGuardBytes * 2 + std::size_t{pitch_} * h, 0);
    for (std::size_t i = 0; i < kGuardBytes; ++i) bytes[i] = bytes[bytes.size() - 1 - i] = kGuard;
  }
  void* lock(irr::video::E_TEXTURE_LOCK_MODE, irr::u32) override {
    // Counted before the outcome is known, so failed locks count too.
    ++locks;
    return failLock ? nullptr : bytes.data() + kGuardBytes;
  }
  void unlock() override { ++unlocks; }
  const irr::core::dimension2du& getOriginalSize() const override { return original_; }
  const irr::core::dimension2du& getSize() const override { return size_; }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_NULL; }
  irr::video::ECOLOR_FORMAT getColorFormat() const override {
    return static_cast<irr::video::ECOLOR_FORMAT>(format_);
  }
  irr::u32 getPitch() const override { return pitch_; }
  void regenerateMipMapLevels(void*) override {}

  // With pitch 16 and 4 bytes per pixel, Pixel(2, 1) is at 64 + 16 + 8 = 88.
  std::uint8_t* Pixel(irr::u32 x, irr::u32 y) { return bytes.data() + kGuardBytes + y * pitch_ + x * Bpp(); }
  irr::u32 Bpp() const { return format_ == 2 || format_ == 14 ? 3 : 4; }
  bool GuardsIntact() const {
    for (std::size_t i = 0; i < kGuardBytes; ++i)
      if (bytes[i] != kGuard || bytes[bytes.size() - 1 - i] != kGuard) return false;
    return true;
  }
  // Row padding is filled as well; the guards keep their value.
  void Fill(std::uint8_t v) { std::fill(bytes.begin() + kGuardBytes, bytes.end() - kGuardBytes, v); }

  std::vector<std::uint8_t> bytes;
  int locks = 0, unlocks = 0;
  bool failLock = false;

 private:
  irr::core::dimension2du size_, original_;
  int format_;
  irr::u32 pitch_;
};

}  // namespace qdtest

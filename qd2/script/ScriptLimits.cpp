/*
 * Checks sizes and counts from scripts and throws std::runtime_error through Refuse when one is
 * out of bounds. Refuse does not return, so the later steps of a check can rely on the tests
 * before them.
 */
#include "ScriptLimits.h"

#include <algorithm>
#include <stdexcept>

namespace scriptlimits {

void Refuse(const char* call, const std::string& why) { throw std::runtime_error(std::string(call) + ": " + why); }

void CheckImageSize(const char* call, const irr::video::IVideoDriver* driver, const irr::core::dimension2du& size,
                    irr::video::ECOLOR_FORMAT format) {
  // A missing driver gives 0 x 0, and a zero side is replaced by the default independently of the
  // other side.
  const irr::core::dimension2du driverMax = driver ? driver->getMaxTextureSize() : irr::core::dimension2du();
  const std::uint32_t maxW = driverMax.Width ? driverMax.Width : kDefaultMaxTextureSide;
  const std::uint32_t maxH = driverMax.Height ? driverMax.Height : kDefaultMaxTextureSide;
  const std::string asked = std::to_string(size.Width) + " x " + std::to_string(size.Height);
  if (size.Width == 0 || size.Height == 0 || size.Width > maxW || size.Height > maxH)
    Refuse(call, "size " + asked + " is outside 1 x 1 to " + std::to_string(maxW) + " x " + std::to_string(maxH));
  const std::uint32_t bits = irr::video::IImage::getBitsPerPixelFromFormat(format);
  if (bits == 0) Refuse(call, "colour format " + std::to_string(static_cast<int>(format)) + " has no pixel size");
  // At 16384 x 16384, 32 bits per pixel need 1073741824 bytes and pass, while 64 bits need
  // 2147483648, one more than kMaxImageBytes. Adding 7 rounds a partial byte up.
  const std::uint64_t bytes = (std::uint64_t{size.Width} * size.Height * bits + 7) / 8;
  if (bytes > kMaxImageBytes)
    Refuse(call, "size " + asked + " needs " + std::to_string(bytes) + " bytes of pixels, more than " +
                     std::to_string(kMaxImageBytes));
}

void CheckCount(const char* call, const char* what, std::uint64_t value, std::uint64_t lowest,
                std::uint64_t highest) {
  if (value < lowest || value > highest)
    Refuse(call, std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(lowest) + " to " +
                     std::to_string(highest));
}

// A negative radius counts as 0, a disc of one pixel. Radius 10 on 256 x 256 has side 21, so 441
// blends a step; the budget is the floor, 268435456, and 608697 steps pass where 608698 are
// refused. The floor governs up to an area of 8192 x 8192, beyond which 4 x area is larger.
void CheckLineWork(const char* call, std::uint64_t steps, std::int64_t radius, std::uint32_t width,
                   std::uint32_t height) {
  const std::uint64_t area = std::uint64_t{width} * height;
  const std::uint64_t side = 2 * static_cast<std::uint64_t>(std::max<std::int64_t>(radius, 0)) + 1;
  const std::uint64_t perStep =
      std::min<std::uint64_t>(std::min<std::uint64_t>(side, width) * std::min<std::uint64_t>(side, height), area);
  const std::uint64_t budget = std::max(kLineWorkFloor, 4 * area);
  // steps x perStep without overflow: compare by division.
  if (perStep != 0 && steps > budget / perStep)
    Refuse(call, "radius " + std::to_string(radius) + " over a " + std::to_string(width) + " x " +
                     std::to_string(height) + " texture paints " + std::to_string(steps) +
                     " discs, more than the texture's bound of " + std::to_string(budget) + " pixel blends");
}

}  // namespace scriptlimits

// Sizes and counts that scripts hand to the engine, checked where they
// enter, before the engine computes with them in 32 bits.  A value the
// engine cannot honour is refused with a Lua error that names the call: the
// check throws, and the binding's luabind entry raises it in the script.
// Products are taken in 64 bits.  Call these only from bindings.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>

namespace scriptlimits {

// The largest side a texture may have when the driver tells none.
constexpr std::uint32_t kDefaultMaxTextureSide = 16384;
// Pixel bytes of one texture, render target or image: the engine keeps
// image sizes and pitches in 32 bits.
constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFFu;
// The pixel blends one "line" may cost beyond four per texture pixel.
constexpr std::uint64_t kLineWorkFloor = std::uint64_t{1} << 28;
// Memo pages and the bytes of all of them together.
constexpr std::uint32_t kMaxMemoPages = 1024;
constexpr std::uint64_t kMaxMemoBytes = std::uint64_t{1} << 28;

// Throws the refusal "<call>: <why>".
[[noreturn]] void Refuse(const char* call, const std::string& why);

// A texture, render target or image of `size` in `format`: each side from 1
// to the driver's largest texture side, a colour format with a pixel size,
// and at most kMaxImageBytes of pixels.
void CheckImageSize(const char* call, const irr::video::IVideoDriver* driver, const irr::core::dimension2du& size,
                    irr::video::ECOLOR_FORMAT format);

// A count from `lowest` to `highest` (`what` names it in the refusal).
void CheckCount(const char* call, const char* what, std::uint64_t value, std::uint64_t lowest,
                std::uint64_t highest);

// The pixel blends a soft-brush line costs: `steps` discs, each painting at
// most its square clamped to the texture.  Refused beyond
// max(kLineWorkFloor, 4 x the texture's pixels).
void CheckLineWork(const char* call, std::uint64_t steps, std::int64_t radius, std::uint32_t width,
                   std::uint32_t height);

}  // namespace scriptlimits

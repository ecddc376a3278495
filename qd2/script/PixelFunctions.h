// Pixels between textures, image buffers and strings, and a soft brush that
// paints into textures.  Scripts reach them as "texture_save",
// "texture_load", "compress", "decompress", "clear2", "dot" and "line".
//
// Only the colour formats 2 and 14 (3 bytes a pixel) and 3 and 15 (4 bytes)
// are accepted.  A call whose sizes do not fit the buffer, the string or the
// texture, or whose texture cannot be locked, prints one debug line and
// writes nothing.  Texture rows are addressed with the locked pitch.  A
// "line" whose discs would cost more than its texture's bound of pixel
// blends (ScriptLimits.h) is a Lua error and paints nothing.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <string>

class CMemory;

// Bytes a pixel of a texture colour format: 3, 4, or 0 for any other format.
std::uint32_t PixelBytes(irr::s32 colorFormat);

void TextureSave(irr::video::ITexture* texture, CMemory* memory, irr::s32 w, irr::s32 h);
void TextureLoad(irr::video::ITexture* texture, CMemory* memory, irr::s32 w, irr::s32 h);
// w x h pixels of 4 bytes each, as 3 bytes each; "" when refused.
std::string CompressPixels(CMemory* memory, std::uint32_t w, std::uint32_t h);
void DecompressPixels(CMemory* memory, std::uint32_t w, std::uint32_t h, const std::string& data);
void ClearTexture(irr::video::ITexture* texture);
void DrawDot(irr::video::ITexture* texture, irr::s32 x, irr::s32 y, irr::s32 r, irr::video::SColor colour);
void DrawLine(irr::video::ITexture* texture, irr::s32 x0, irr::s32 y0, irr::s32 x1, irr::s32 y1, irr::s32 r,
              irr::video::SColor colour);

// One soft disc into locked pixels of `width` x `height` with rows of
// `pitch` bytes and `b` bytes a pixel; everything outside is left alone.
void Brush(std::uint8_t* pixels, std::uint32_t pitch, std::uint32_t b, std::uint32_t width, std::uint32_t height,
           irr::s32 x, irr::s32 y, irr::s32 r, irr::video::SColor colour);

// What the drawing display classes share: the process-wide 2D options set
// around each draw, the screen copy into a texture, the release of textures
// through the pool, and the quad geometry of sprites and rectangles.
// Everything draws through the game's video driver (g_VideoDriver); without
// one nothing is drawn.
#pragma once

#include <irrlicht.h>

#include <cstdint>

class CDisplayObject;
class CSafeMesh;

namespace display2d {

// Sets the object's blend options (`add`, `src_alpha`, `mask`) for the next
// draw, plus the sprite options when `full` is set (`mono`, `subtract`,
// `mode3D`, `alpha_tex`).
void PublishOptions(const CDisplayObject& o, bool full, std::uint8_t mono = 0, float subtract = 0.0f);
// Back to the defaults: all 0, `alpha_tex` 1.
void ResetOptions();

// The colour with its alpha byte replaced by `alpha`, as fractions of 255.
irr::video::SColorf DrawColor(std::uint32_t argb, std::int32_t alpha);
// The shadow colour of the text classes: `shadow`'s own alpha scaled by the
// context's alpha (a product over 256), as fractions of 255.
irr::video::SColorf ShadowColor(std::uint32_t shadow, std::int32_t contextAlpha);

// Copies the letterbox rectangle of the back buffer into `texture` at (0, 0).
void CopyLetterbox(irr::video::ITexture* texture);

// Hands the texture to the release pool (when there is one), unless its
// name keeps it.
void ReleaseToPool(irr::video::ITexture* texture);

// Four vertices (0, 0), (w, 0), (0, h), (w, h) moved by (x, y) with the
// given texture coordinates (u0, v0)-(u1, v1), indices 0 2 1 1 2 3.
void WriteQuad(CSafeMesh& mesh, float x, float y, float w, float h, float u0, float v0, float u1, float v1);

// Draws the object's mesh bracketed by its first draw cache.
void DrawMesh(CDisplayObject& o, const irr::video::ITexture* texture, const irr::scene::IMeshBuffer* mesh,
              const irr::core::vector2df& at, bool blend);

// The largest grid a 16-bit index can reach.
constexpr std::uint32_t kMaxGridVertices = 65536;

}  // namespace display2d

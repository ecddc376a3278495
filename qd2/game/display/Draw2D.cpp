/*
 * Shared drawing helpers of the display objects: global sprite options, colours, quads and the
 * final driver call. An object publishes its options, fills its mesh and draw colour, calls
 * DrawMesh and then resets the options, which otherwise stay in force for later draws. Textures on
 * their way out pass through ReleaseToPool.
 */
#include "display/Draw2D.h"

#include <cmath>
#include <cstdlib>

#include "CDisplayObject.h"
#include "CGraphics.h"
#include "CReleasePool.h"
#include "Letterbox.h"
#include "qd2/video/CVideoEx.h"

namespace display2d {

void PublishOptions(const CDisplayObject& o, bool full, std::uint8_t mono, float subtract) {
  qd2video::CVideoEx& ex = qd2video::VideoEx();
  ex.g_SpriteBlendMode = o.add;
  ex.g_SpriteReverseSubtract = o.src_alpha;
  ex.g_SpriteMask = o.mask;
  // A partial publish leaves the remaining options at whatever was last set, normally the values
  // from ResetOptions.
  if (!full) return;
  ex.g_SpriteMono = mono;
  ex.g_SpriteSubtract = subtract;
  ex.g_SpriteAs3D = o.mode3D;
  ex.g_SpriteRatioFlag = o.alpha_tex;
}

void ResetOptions() {
  qd2video::CVideoEx& ex = qd2video::VideoEx();
  ex.g_SpriteMono = 0;
  ex.g_SpriteSubtract = 0.0f;
  ex.g_SpriteBlendMode = 0;
  ex.g_SpriteReverseSubtract = 0;
  ex.g_SpriteMask = 0;
  ex.g_SpriteAs3D = 0;
  // The resting value of this one is 1, not 0.
  ex.g_SpriteRatioFlag = 1;
}

irr::video::SColorf DrawColor(std::uint32_t argb, std::int32_t alpha) {
  // The given alpha replaces the colour's top byte and keeps only its low 8 bits, so 256 would
  // become 0. 0x80FF0000 with alpha 255 gives opaque red.
  const irr::video::SColor c((argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha & 0xFF) << 24));
  return irr::video::SColorf(c.getRed() / 255.0f, c.getGreen() / 255.0f, c.getBlue() / 255.0f, c.getAlpha() / 255.0f);
}

irr::video::SColorf ShadowColor(std::uint32_t shadow, std::int32_t contextAlpha) {
  // Dividing by 256 makes an opaque shadow under alpha 255 come out at 65025 >> 8 = 254.
  const std::uint32_t alpha = ((shadow >> 24) * static_cast<std::uint32_t>(contextAlpha & 0xFF)) >> 8;
  return DrawColor(shadow, static_cast<std::int32_t>(alpha));
}

void CopyLetterbox(irr::video::ITexture* texture) {
  if (!g_VideoDriver || !texture) return;
  const float s = g_Letterbox.scale;
  // The offsets are used without their sign, and the scaled size is cut to whole pixels.
  g_VideoDriver->copyBackBufferToTexture(texture, 0, 0, std::abs(g_Letterbox.x), std::abs(g_Letterbox.y),
                                         static_cast<irr::s32>(static_cast<float>(kLogicalWidth) * s),
                                         static_cast<irr::s32>(static_cast<float>(kLogicalHeight) * s));
}

void ReleaseToPool(irr::video::ITexture* texture) {
  if (!texture || IsKeptTexture(texture)) return;
  // Without a pool nothing happens; the caller's own reference is not touched here.
  if (CReleasePool* pool = CReleasePool::Instance()) pool->AddTexture(texture);
}

void WriteQuad(CSafeMesh& mesh, float x, float y, float w, float h, float u0, float v0, float u1, float v1) {
  CSafeMesh::Buffer* b = mesh.Rebuild(4, 6);
  const irr::video::SColor white(0xFFFFFFFF);
  const irr::core::vector3df normal(0.0f, 0.0f, 0.0f);
  // Corners go top left, top right, bottom left, bottom right, the order the indices below rely
  // on. White vertices leave the tint to the draw colour.
  b->Vertices.push_back(irr::video::S3DVertex(irr::core::vector3df(x, y, 0.0f), normal, white, {u0, v0}));
  b->Vertices.push_back(irr::video::S3DVertex(irr::core::vector3df(x + w, y, 0.0f), normal, white, {u1, v0}));
  b->Vertices.push_back(irr::video::S3DVertex(irr::core::vector3df(x, y + h, 0.0f), normal, white, {u0, v1}));
  b->Vertices.push_back(irr::video::S3DVertex(irr::core::vector3df(x + w, y + h, 0.0f), normal, white, {u1, v1}));
  // Both triangles turn the same way and share the edge between corners 1 and 2.
  for (irr::u16 i : {0, 2, 1, 1, 2, 3}) b->Indices.push_back(i);
  b->recalculateBoundingBox();
  TouchMeshBuffer(b);
}

void DrawMesh(CDisplayObject& o, const irr::video::ITexture* texture, const irr::scene::IMeshBuffer* mesh,
              const irr::core::vector2df& at, bool blend) {
  if (!g_VideoDriver || !mesh) return;
  // The cache's begin and end enclose the draw and must stay paired, which is why the early return
  // comes first.
  o.caches[0].begin();
  g_VideoDriver->draw2DMeshBuffer(texture, mesh, at, 0, o.draw_color, blend, o.transform);
  o.caches[0].end(o.ext_only);
}

}  // namespace display2d

/*
 * Draws one image, or a rectangle cut from it, as a quad that is kept between frames. Load and
 * SetSpriteTexture choose the texture and size, SetRect the cut, and Render turns these into a
 * mesh when something it shows has changed. The texture is offered to the release pool only on
 * destruction, not when another replaces it.
 */
#include "display/CSprite.h"

#include <cmath>

#include "CGraphics.h"
#include "display/Draw2D.h"
#include "hooks/SysHooks.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

}  // namespace

CSprite::CSprite() : mesh(new CSafeMesh) {}

CSprite::~CSprite() {
  if (texture) display2d::ReleaseToPool(texture);
}

void CSprite::Load(const std::string& f) {
  file = f;
  irr::video::ITexture* t = g_VideoDriver ? g_VideoDriver->getTexture(f.c_str()) : nullptr;
  SetTexture(t);
  if (t) {
    dirty = 1;
    SetSize(t->getSize());
  } else {
    SysDebugPrintf("can not load texture '%s'\n", f.c_str());
  }
}

void CSprite::SetRect(const irr::core::rectf& r) {
  source[0] = r.UpperLeftCorner.X;
  source[1] = r.UpperLeftCorner.Y;
  source[2] = r.LowerRightCorner.X;
  source[3] = r.LowerRightCorner.Y;
  // Render does not compare the source rectangle with a cached one, so only this flag makes a new
  // cut visible.
  dirty = 1;
}

void CSprite::SetSpriteTexture(irr::video::ITexture* t) {
  SetTexture(t);
  if (t) SetSize(t->getSize());
}

void CSprite::Render(const SDrawContext& context) {
  if (context.alpha == 0 || !texture) return;
  // The quad stands at the absolute place: a parent that moves moves it,
  // so the place is what decides a rebuild.
  const irr::core::vector2df at(abs_pos.X + context.offsetX, abs_pos.Y + context.offsetY);
  const bool same = Near(size.Width, cached_size.Width) && Near(size.Height, cached_size.Height) &&
                    Near(at.X, cached_at.X) && Near(at.Y, cached_at.Y) && context.alpha == cached_sprite_alpha &&
                    color == cached_sprite_color;
  if (!same || dirty || !mesh->GetMeshBuffer()) {
    cached_size = size;
    cached_at = at;
    cached_sprite_alpha = context.alpha;
    cached_sprite_color = color;
    dirty = 0;
    float u0 = 0.0f, v0 = 0.0f, u1 = size.Width, v1 = size.Height;
    // Only the width decides whether there is a cut. Without one, the sprite's size serves as the
    // pixel range, so a 200 wide sprite on a 100 wide texture gets u from 0 to 2.
    if (source[2] - source[0] != 0.0f) {
      u0 = source[0];
      v0 = source[1];
      u1 = source[2];
      v1 = source[3];
    }
    const irr::core::dimension2du& original = texture->getOriginalSize();
    // An original size of zero counts as 1, which avoids a division by zero.
    const float tw = original.Width ? static_cast<float>(original.Width) : 1.0f;
    const float th = original.Height ? static_cast<float>(original.Height) : 1.0f;
    display2d::WriteQuad(*mesh, at.X, at.Y, size.Width, size.Height, u0 / tw, v0 / th, u1 / tw, v1 / th);
    UpdateCache();
  }
  // The colour's own alpha byte is dropped here; the inherited alpha takes its place.
  draw_color = display2d::DrawColor(color, context.alpha);
  display2d::DrawMesh(*this, texture, mesh->GetMeshBuffer(), draw_pos, texture->hasAlpha());
}

/*
 * Draws a single-colour quad, keeping its colour and its geometry in separate caches. Render
 * publishes the shared sprite options, refreshes whichever cache is stale, draws without a texture
 * and resets the options. The reset has to follow the draw, because the options are global to all
 * objects.
 */
#include "display/CRect.h"

#include <algorithm>
#include <cmath>

#include "display/Draw2D.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

}  // namespace

CRect::CRect() : mesh(new CSafeMesh) {}

void CRect::Render(const SDrawContext& context) {
  // Nothing is drawn at alpha 0, and the options stay untouched, so they
  // cannot reach the next object's draw.
  if (context.alpha == 0) return;
  display2d::PublishOptions(*this, false);
  if (dirty || color != cached_color || context.alpha != cached_alpha) {
    // Going between alpha 255 and less also forces a new quad; 200 to 100 changes only the colour.
    if ((context.alpha == 255) != (cached_alpha == 255)) dirty = 1;
    cached_color = color;
    cached_alpha = context.alpha;
    const irr::video::SColor c(color);
    // The shift divides by 256: colour alpha 255 under inherited alpha 128 gives 32641 >> 8 = 127.
    const std::uint32_t a = std::min<std::uint32_t>((c.getAlpha() * static_cast<std::uint32_t>(context.alpha) + 1) >> 8, 255);
    draw_color = irr::video::SColorf(c.getRed() / 255.0f, c.getGreen() / 255.0f, c.getBlue() / 255.0f, a / 255.0f);
    UpdateCache();
  }
  const irr::core::vector2df at(abs_pos.X + context.offsetX, abs_pos.Y + context.offsetY);
  const bool same = Near(size.Width, cached_size.Width) && Near(size.Height, cached_size.Height) &&
                    Near(at.X, cached_at.X) && Near(at.Y, cached_at.Y);
  if (!same || dirty || !mesh->GetMeshBuffer()) {
    cached_size = size;
    cached_at = at;
    dirty = 0;
    display2d::WriteQuad(*mesh, at.X, at.Y, size.Width, size.Height, 0.0f, 0.0f, 0.0f, 0.0f);
    UpdateCache();
  }
  display2d::DrawMesh(*this, nullptr, mesh->GetMeshBuffer(), draw_pos, true);
  display2d::ResetOptions();
}

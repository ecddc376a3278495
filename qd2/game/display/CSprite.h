// "Sprite": one textured quad, optionally cut from a source rectangle of
// its texture.  The quad is built in absolute screen coordinates and
// rebuilt only when its size, place, colour or alpha change.
#pragma once

#include <string>

#include "CReleasePool.h"
#include "display/CGUI.h"
#include "irr_ptr.h"

class CSprite : public CGUI {
 public:
  CSprite();
  // The texture goes to the release pool unless its name keeps it.
  ~CSprite() override;

  void Render(const SDrawContext& context) override;

  // Script "load": the texture of that name from the driver, the sprite
  // taking its size; a name the driver cannot load is told to the debug
  // output and leaves the sprite without a texture.
  void Load(const std::string& file);
  // Script "setRect": the source rectangle in texture pixels (x0, y0, x1,
  // y1); a zero width draws the whole (0, 0, width, height).
  void SetRect(const irr::core::rectf& r);
  // Script "setTexture": the sprite takes the texture and its size.
  void SetSpriteTexture(irr::video::ITexture* t);

  irr::scene::IMeshBuffer* GetMeshBuffer() const { return mesh->GetMeshBuffer(); }

  std::string file;  // name of the loaded image
  float source[4] = {0.0f, 0.0f, 0.0f, 0.0f};

 private:
  irr_ptr<CSafeMesh> mesh;
  irr::core::dimension2df cached_size{-1.0f, -1.0f};
  irr::core::vector2df cached_at{0.0f, 0.0f};
  std::uint32_t cached_sprite_color = 0;
  std::int32_t cached_sprite_alpha = -1;
};

// "Sprite9": a textured grid of vertices (2 by 2 after a load) that scripts
// reshape ("setMeshSize") and move point by point ("setVertice").  Texture
// coordinates are in texture pixels, positions relative to the draw
// position.  A texture a script gave ("setTexture") is never handed to the
// release pool by this sprite; neither is one named "capture..." or "rt...".
#pragma once

#include <string>
#include <vector>

#include "CReleasePool.h"
#include "display/CGUI.h"
#include "irr_ptr.h"

class CSprite9 : public CGUI {
 public:
  using Grid = std::vector<std::vector<irr::core::vector2df>>;

  CSprite9();
  ~CSprite9() override;

  void Render(const SDrawContext& context) override;
  // Loads again from `file_name` (after a layout adjustment).
  void Reload() override;
  void Serialize(CBinarySerializer& s) override;

  // Script "load", "load2", "load3": the texture of that name with a 2 by 2
  // grid over it; "load" on an adjusted sprite is "load3".
  void Load(const std::string& name);
  void Load2(const std::string& name);
  void Load3(const std::string& name);
  // Script "setMeshSize": `rows` rows of `columns` points, all (0, 0).
  // Negative sizes or more points than 16-bit indices reach are refused.
  bool SetMeshSize(irr::s32 columns, irr::s32 rows);
  // Script "setVertice": a point outside the grid is ignored.
  bool SetVertice(irr::s32 column, irr::s32 row, const irr::core::vector2df& uv, const irr::core::vector2df& at);
  // Script "createTexture": a "capture" render target of that size; kind 0
  // makes it the drawn texture, any other kind the second one.  A size the
  // driver cannot make is a Lua error (called from scripts only).
  void CreateTexture(irr::s32 kind, irr::s32 width, irr::s32 height);
  // Script "setTexture": the texture is kept (never pooled by this sprite).
  void SetSprite9Texture(irr::video::ITexture* t);
  void SetTextureExt(irr::video::ITexture* t);
  irr::video::ITexture* GetTextureExt() const { return texture_ext; }
  // Script "clear_": lets go of the texture (see ReleaseTexture).
  void Clear() { ReleaseTexture(); }

  // Rebuilds the grid mesh when something it shows changed; true when it did.
  bool BuildGeometry(const SDrawContext& context);

  irr::s32 Columns() const { return uv_grid.empty() ? 0 : static_cast<irr::s32>(uv_grid[0].size()); }
  irr::s32 Rows() const { return static_cast<irr::s32>(uv_grid.size()); }
  irr::scene::IMeshBuffer* GetMeshBuffer() const { return mesh->GetMeshBuffer(); }

  std::string file_name;
  Grid uv_grid;
  Grid pos_grid;
  std::uint8_t redraw = 0;
  std::uint8_t keep_texture = 0;
  std::uint8_t mono = 0;
  float subtract = 0.0f;
  std::uint8_t hold_render_target = 0;

 private:
  // Unless kept, the texture goes to the release pool and the sprite lets
  // go of it.
  void ReleaseTexture();
  // The loads' common part: the texture by name and a 2 by 2 grid whose
  // positions span `span` times the texture size.
  irr::video::ITexture* LoadGrid(const std::string& name, float spanX, float spanY);

  irr::video::ITexture* texture_ext = nullptr;  // held with a reference
  irr_ptr<CSafeMesh> mesh;
  irr::core::dimension2df cached_size{-1.0f, -1.0f};
  std::uint8_t cached_mono = 0;
  float cached_subtract = 0.0f;
};

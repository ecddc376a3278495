/*
 * Keeps two grids of equal shape, texture coordinates and positions, and turns them into an
 * indexed mesh. The loads fill a 2 by 2 grid, scripts may resize it and move its points, and
 * Render has BuildGeometry refresh the mesh before drawing it through the transform. Changes to
 * the grids must set `dirty`, as the rebuild test does not look at the points. Serialize reads a
 * whole saved record before it touches the sprite. The keep flag and the texture's name decide
 * whether a replaced texture goes to the release pool.
 */
#include "display/CSprite9.h"

#include <cmath>

#include "CGraphics.h"
#include "Letterbox.h"
#include "ScriptLimits.h"
#include "display/Draw2D.h"
#include "hooks/SysHooks.h"
#include "qd2/mesh/CBinarySerializer.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

// A position beyond the end gives 0; the plain unsigned difference would wrap to a huge count and
// let any size pass.
irr::u32 Remaining(const CBinarySerializer& s) { return s.Position < s.Length ? s.Length - s.Position : 0; }

// Reads a grid into `grid`.  Counts that the bytes left cannot hold, rows of
// different lengths or more points than 16-bit indices reach fail the read.
void ReadGrid(CBinarySerializer& s, CSprite9::Grid& grid) {
  grid.clear();
  irr::u32 rows = 0;
  s.SerializeU32(rows);
  // Each row needs at least the 4 bytes of its count. The product is taken in 64 bits because
  // 0x40000000 rows times 4 would wrap to 0 in 32.
  if (s.hasFailed() || static_cast<irr::u64>(rows) * 4 > Remaining(s)) {
    s.Failed = true;
    return;
  }
  irr::u64 points = 0;
  for (irr::u32 r = 0; r < rows; ++r) {
    irr::u32 count = 0;
    s.SerializeU32(count);
    points += count;
    // A point takes 8 bytes, so this test comes before the row is allocated and bounds its size by
    // the data really there. The first row sets the length for the rest.
    if (s.hasFailed() || static_cast<irr::u64>(count) * 8 > Remaining(s) ||
        points > display2d::kMaxGridVertices || (r > 0 && count != grid[0].size())) {
      s.Failed = true;
      grid.clear();
      return;
    }
    std::vector<irr::core::vector2df> row(count);
    for (auto& p : row) {
      s.SerializeF32(p.X);
      s.SerializeF32(p.Y);
    }
    grid.push_back(std::move(row));
  }
}

// Writes the layout ReadGrid expects: the row count, then for each row its point count and x, y
// pairs. A 2 by 2 grid takes 4 + 2 * (4 + 16) = 44 bytes.
void WriteGrid(CBinarySerializer& s, const CSprite9::Grid& grid) {
  irr::u32 rows = static_cast<irr::u32>(grid.size());
  s.SerializeU32(rows);
  for (const auto& row : grid) {
    irr::u32 count = static_cast<irr::u32>(row.size());
    s.SerializeU32(count);
    for (irr::core::vector2df p : row) {
      s.SerializeF32(p.X);
      s.SerializeF32(p.Y);
    }
  }
}

// Whether the GUI record that ends a sprite string is all there; the read
// position is left where it was.
bool GuiRecordFits(CBinarySerializer& s) {
  const irr::u32 mark = s.Position;
  irr::u32 field = 0;
  // These trial reads have to match what CGUI::Serialize reads, or a short record would pass. Only
  // the position is restored; a failure stays set on the stream.
  for (int i = 0; i < 3; ++i) s.SerializeU32(field);
  CDisplayObjectData data;
  SerializeDisplayData(s, data);
  irr::core::stringc text;
  s.SerializeString(text);
  const bool fits = !s.hasFailed();
  s.Position = mark;
  return fits;
}

}  // namespace

CSprite9::CSprite9() : mesh(new CSafeMesh) {}

CSprite9::~CSprite9() {
  ReleaseTexture();
  if (texture_ext) texture_ext->drop();
}

void CSprite9::ReleaseTexture() {
  // A kept texture stays set on the sprite. A pooled one is cleared below, so a second call cannot
  // pool it again.
  if (!texture || keep_texture || IsKeptTexture(texture)) return;
  display2d::ReleaseToPool(texture);
  SetTexture(nullptr);
}

irr::video::ITexture* CSprite9::LoadGrid(const std::string& name, float spanX, float spanY) {
  // Must come before the keep flag is cleared below, since the flag still describes the old
  // texture here.
  ReleaseTexture();
  // Stored even when the texture cannot be loaded, so Reload can try the name again. In that case
  // the grid also stays as it was.
  file_name = name;
  irr::video::ITexture* t = g_VideoDriver ? g_VideoDriver->getTexture(name.c_str()) : nullptr;
  // The sprite's own image from now on: a kept texture it replaces loses
  // only this sprite's reference.
  SetTexture(t);
  keep_texture = 0;
  if (t) {
    const irr::core::dimension2du s = t->getSize();
    const float w = static_cast<float>(s.Width), h = static_cast<float>(s.Height);
    SetMeshSize(2, 2);
    SetVertice(0, 0, {0.0f, 0.0f}, {0.0f, 0.0f});
    SetVertice(1, 0, {w, 0.0f}, {w * spanX, 0.0f});
    SetVertice(0, 1, {0.0f, h}, {0.0f, h * spanY});
    SetVertice(1, 1, {w, h}, {w * spanX, h * spanY});
    dirty = 1;
  }
  align = ALIGN_LEFT | ALIGN_TOP;
  return t;
}

void CSprite9::Load(const std::string& name) {
  if (adjust) {
    Load3(name);
    return;
  }
  if (irr::video::ITexture* t = LoadGrid(name, 1.0f, 1.0f)) SetSize(t->getSize());
}

void CSprite9::Load3(const std::string& name) {
  const bool scaled = adjust_size == 1;
  // With scaling on, a 400 by 240 image gets a grid and a size of 960 by 544.
  const float kx = scaled ? 960.0f / 400.0f : 1.0f, ky = scaled ? 544.0f / 240.0f : 1.0f;
  if (irr::video::ITexture* t = LoadGrid(name, kx, ky)) {
    const irr::core::dimension2du s = t->getSize();
    SetSize(static_cast<float>(s.Width) * kx, static_cast<float>(s.Height) * ky);
  }
  // Set even after a failed load; from here on Load also takes this path.
  adjust = 1;
}

void CSprite9::Load2(const std::string& name) {
  // Only the grid is stretched, its width to 1.25 times the texture's, while the size stays that
  // of the texture.
  if (irr::video::ITexture* t = LoadGrid(name, 400.0f / 960.0f * 3.0f, 249.0f / 544.0f * 3.0f))
    SetSize(t->getSize());
}

void CSprite9::Reload() {
  // Load3 is used whichever load came first, so a successful reload replaces a reshaped grid with
  // a 2 by 2 one and marks the sprite adjusted.
  if (!file_name.empty()) Load3(file_name);
}

bool CSprite9::SetMeshSize(irr::s32 columns, irr::s32 rows) {
  if (columns < 0 || rows < 0 ||
      static_cast<irr::u64>(columns) * static_cast<irr::u64>(rows) > display2d::kMaxGridVertices) {
    SysDebugPrintf("error Sprite9 mesh size %d x %d refused\n", columns, rows);
    return false;
  }
  const std::vector<irr::core::vector2df> row(static_cast<std::size_t>(columns));
  // Both grids always get the same shape here; SetVertice relies on it, checking bounds against
  // `uv_grid` alone and then indexing both.
  uv_grid.assign(static_cast<std::size_t>(rows), row);
  pos_grid.assign(static_cast<std::size_t>(rows), row);
  dirty = 1;
  return true;
}

bool CSprite9::SetVertice(irr::s32 column, irr::s32 row, const irr::core::vector2df& uv,
                          const irr::core::vector2df& at) {
  if (row < 0 || column < 0 || row >= Rows() || column >= Columns()) return false;
  uv_grid[row][column] = uv;
  pos_grid[row][column] = at;
  dirty = 1;
  return true;
}

void CSprite9::CreateTexture(irr::s32 kind, irr::s32 width, irr::s32 height) {
  if (!g_VideoDriver || width <= 0 || height <= 0) return;
  const irr::core::dimension2du size(static_cast<irr::u32>(width), static_cast<irr::u32>(height));
  // Checked before anything changes, so a Lua error leaves the sprite with its old texture.
  scriptlimits::CheckImageSize("createTexture", g_VideoDriver, size, irr::video::ECF_A8R8G8B8);
  irr::video::ITexture* t = g_VideoDriver->addRenderTargetTexture(size, "capture", irr::video::ECF_A8R8G8B8);
  if (kind == 0) {
    SetTexture(t);
    if (t) SetSize(t->getSize());
  } else {
    SetTextureExt(t);
  }
}

void CSprite9::SetSprite9Texture(irr::video::ITexture* t) {
  ReleaseTexture();
  SetTexture(t);
  if (t) {
    // Set only after the release above, which has to see the flag of the previous texture.
    keep_texture = 1;
    SetSize(t->getSize());
  }
}

void CSprite9::SetTextureExt(irr::video::ITexture* t) {
  // The new texture is grabbed before the old is dropped, so passing the one already held cannot
  // free it.
  if (t) t->grab();
  if (texture_ext) texture_ext->drop();
  texture_ext = t;
}

bool CSprite9::BuildGeometry(const SDrawContext& context) {
  PrepareDrawState(context);
  const bool screenScaled = texture && texture->isScreenSizedTarget();
  // The coordinates on a screen-sized target depend on the letterbox scale, which is not among the
  // cached values, so the mesh is rebuilt each time. `hold_render_target` skips that for one call.
  if (screenScaled && !hold_render_target) dirty = 1;
  hold_render_target = 0;
  if (!dirty && Near(size.Width, cached_size.Width) && Near(size.Height, cached_size.Height) &&
      mono == cached_mono && subtract == cached_subtract && mesh->GetMeshBuffer())
    return false;
  cached_size = size;
  cached_mono = mono;
  cached_subtract = subtract;
  dirty = 0;
  const irr::u32 rows = static_cast<irr::u32>(Rows()), columns = static_cast<irr::u32>(Columns());
  // The test keeps the unsigned subtraction from wrapping on an empty grid. A 3 by 3 grid has 4
  // cells and so 24 indices.
  const irr::u32 cells = rows > 1 && columns > 1 ? (rows - 1) * (columns - 1) : 0;
  CSafeMesh::Buffer* b = mesh->Rebuild(rows * columns, cells * 6);
  float su = 1.0f, sv = 1.0f;
  if (texture) {
    const irr::core::dimension2du& original = texture->getOriginalSize();
    // On a target 1440 pixels wide at letterbox scale 1.5, a coordinate of 960 becomes 960 * 1.5 /
    // 1440 = 1.
    const float k = screenScaled ? g_Letterbox.scale : 1.0f;
    su = original.Width ? k / static_cast<float>(original.Width) : 0.0f;
    sv = original.Height ? k / static_cast<float>(original.Height) : 0.0f;
  }
  const irr::video::SColor white(0xFFFFFFFF);
  for (irr::u32 r = 0; r < rows; ++r)
    for (irr::u32 c = 0; c < columns; ++c) {
      const irr::core::vector2df p = pos_grid[r][c], uv = uv_grid[r][c];
      b->Vertices.push_back(irr::video::S3DVertex(irr::core::vector3df(p.X, p.Y, 0.0f),
                                                  irr::core::vector3df(0.0f, 0.0f, 0.0f), white,
                                                  irr::core::vector2df(uv.X * su, uv.Y * sv)));
    }
  for (irr::u32 r = 0; r + 1 < rows; ++r)
    for (irr::u32 c = 0; c + 1 < columns; ++c) {
      // Fits 16 bits because SetMeshSize and ReadGrid limit the number of points.
      const irr::u16 k = static_cast<irr::u16>(r * columns + c);
      const irr::u16 down = static_cast<irr::u16>(k + columns);
      // Two triangles share the diagonal from the cell's top left to its bottom right; a 2 by 2
      // grid gives 0, 3, 1 and 0, 2, 3.
      for (irr::u16 i : {k, static_cast<irr::u16>(down + 1), static_cast<irr::u16>(k + 1), k, down,
                         static_cast<irr::u16>(down + 1)})
        b->Indices.push_back(i);
    }
  b->recalculateBoundingBox();
  TouchMeshBuffer(b);
  UpdateCache();
  return true;
}

void CSprite9::Render(const SDrawContext& context) {
  if (!visible || context.alpha == 0 || !texture) return;
  display2d::PublishOptions(*this, true, mono, subtract);
  CDisplayObject::Render(context);
  redraw = BuildGeometry(context) ? 1 : 0;
  // The grid stands at the draw position before `transform` turns or scales
  // it, so a centre given on the screen (the cursor's) stays where it is
  // wherever the sprite is drawn.  The driver moves by its position after
  // the matrix: it gets the draw position through the matrix's linear part.
  const irr::core::matrix4& m = transform;
  // With a plain scale of 2 and a draw position of (100, 50) this gives (200, 100), so a point p
  // lands at 2 * (p + (100, 50)).
  const irr::core::vector2df at(m[0] * draw_pos.X + m[1] * draw_pos.Y, m[4] * draw_pos.X + m[5] * draw_pos.Y);
  display2d::DrawMesh(*this, texture, mesh->GetMeshBuffer(), at, texture->hasAlpha() && has_alpha == 1);
  display2d::ResetOptions();
}

void CSprite9::Serialize(CBinarySerializer& s) {
  if (!s.IsReading()) {
    irr::core::stringc text(file_name.c_str(), static_cast<irr::u32>(file_name.size()));
    s.SerializeString(text);
    WriteGrid(s, uv_grid);
    WriteGrid(s, pos_grid);
    CGUI::Serialize(s);
    return;
  }
  // Everything is read and checked before the sprite changes.
  irr::core::stringc text(file_name.c_str(), static_cast<irr::u32>(file_name.size()));
  s.SerializeString(text);
  Grid uv, at;
  ReadGrid(s, uv);
  ReadGrid(s, at);
  // Comparing the first rows is enough, as ReadGrid accepts only rows of one length.
  const bool sameShape = uv.size() == at.size() && (uv.empty() || uv[0].size() == at[0].size());
  if (s.hasFailed() || !sameShape || !GuiRecordFits(s)) {
    s.Failed = true;
    return;
  }
  // The plain load (whatever the adjustment), then the saved grids and data
  // win over what it set.
  const std::string name(text.c_str(), text.size());
  // Has to run before the grids are assigned, because a successful load writes its own 2 by 2
  // grid.
  if (irr::video::ITexture* t = LoadGrid(name, 1.0f, 1.0f)) SetSize(t->getSize());
  uv_grid = std::move(uv);
  pos_grid = std::move(at);
  dirty = 1;
  CGUI::Serialize(s);
}

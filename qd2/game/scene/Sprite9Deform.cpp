/*
 * Moves the points of a sprite's grid by smooth noise that changes with time. The size is checked
 * against the target first, so a refused call leaves the sprite untouched. Each point is then
 * computed afresh from its row and column, not from its last position, so offsets do not add up
 * over calls. The result goes to the mesh buffer if there is one, else to the position grid.
 */
#include "scene/Sprite9Deform.h"

#include "CReleasePool.h"
#include "display/CSprite9.h"
#include "hooks/SysHooks.h"
#include "CPerlinNoise.h"

namespace {

bool GridHolds(const CSprite9::Grid& grid, irr::s32 columns, irr::s32 rows) {
  if (grid.size() < static_cast<std::size_t>(rows)) return false;
  for (irr::s32 j = 0; j < rows; ++j)
    if (grid[static_cast<std::size_t>(j)].size() < static_cast<std::size_t>(columns)) return false;
  return true;
}

}  // namespace

bool Sprite9Deform(CSprite9& sprite, irr::s32 width, irr::s32 height, irr::s32 columns, irr::s32 rows, irr::f32 time,
                   irr::f32 speed, irr::f32 amplitude, irr::s32 octaves) {
  irr::scene::IMeshBuffer* buffer = sprite.GetMeshBuffer();
  // At least 2 columns and rows keep the divisions by columns - 1 and rows - 1 below from being by
  // zero; the 64-bit product cannot overflow.
  const irr::u64 points = columns >= 2 && rows >= 2 ? static_cast<irr::u64>(columns) * static_cast<irr::u64>(rows) : 0;
  // The vertices are written through an S3DVertex pointer, so another vertex type would have the
  // wrong pitch.
  const bool fits = points != 0 && (buffer ? buffer->getVertexCount() >= points &&
                                                 buffer->getVertexType() == irr::video::EVT_STANDARD
                                           : GridHolds(sprite.pos_grid, columns, rows));
  if (!fits) {
    SysDebugPrintf("error Sprite9 deform %d x %d does not fit the mesh\n", columns, rows);
    return false;
  }
  sprite.hold_render_target = 1;
  CPerlinNoise& noise = ProgramNoise();
  const float z = time * speed;
  const float scale = 10.0f * amplitude;
  irr::video::S3DVertex* vertices = buffer ? static_cast<irr::video::S3DVertex*>(buffer->getVertices()) : nullptr;
  for (irr::s32 j = 0; j < rows; ++j) {
    const float fy = static_cast<float>(j) / static_cast<float>(rows);
    const bool edgeRow = j == 0 || j == rows - 1;
    for (irr::s32 l = 0; l < columns; ++l) {
      const float fx = static_cast<float>(l) / static_cast<float>(columns);
      const bool edgeColumn = l == 0 || l == columns - 1;
      // Border points slide only along their own border and corners stay put, so the outline
      // remains width by height.
      const float dx = edgeColumn ? 0.0f : static_cast<float>(noise.get3D(fx, fy, z, octaves)) * scale;
      const float dy = edgeRow ? 0.0f : static_cast<float>(noise.get3D(fx, fy, z + 1000.0f, octaves)) * scale;
      // With 5 columns and a width of 200, column 1 rests at 1 * 200 / 4 = 50, while its noise
      // coordinate is 1 / 5 = 0.2.
      const float x = static_cast<float>(static_cast<double>(l) * width / (columns - 1)) + dx;
      const float y = static_cast<float>(static_cast<double>(j) * height / (rows - 1)) + dy;
      if (vertices)
        vertices[static_cast<irr::u64>(j) * static_cast<irr::u64>(columns) + static_cast<irr::u64>(l)].Pos.set(x, y,
                                                                                                             0.0f);
      else
        sprite.pos_grid[static_cast<std::size_t>(j)][static_cast<std::size_t>(l)].set(x, y);
    }
  }
  if (vertices) {
    buffer->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    TouchMeshBuffer(buffer);
  } else
    sprite.dirty = 1;
  return true;
}

// Programmatic skinned meshes for fixtures, tests and benchmarks: source buffers from
// positions and indices, weights, and a "ribbon" of joints along x whose
// vertices are weighted by at most two neighbouring joints.
#pragma once

#include <irrlicht.h>
#include <CSkinnedMesh.h>

#include <vector>

namespace qdmesh {

using irr::core::vector3df;
using irr::scene::CSkinnedMesh;
using irr::scene::ISkinnedMesh;
using irr::scene::SSkinMeshBuffer;

inline SSkinMeshBuffer* AddSourceBuffer(CSkinnedMesh* mesh, const std::vector<vector3df>& positions,
                                        const std::vector<irr::u16>& indices) {
  SSkinMeshBuffer* b = mesh->addMeshBuffer();
  for (const vector3df& p : positions)
    b->Vertices_Standard.push_back(irr::video::S3DVertex(p, vector3df(0, 0, 1), 0xFFFFFFFF, irr::core::vector2df(p.X, p.Y)));
  for (irr::u16 i : indices) b->Indices.push_back(i);
  return b;
}

inline void AddWeight(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, irr::u16 buffer, irr::u32 vertex, float strength) {
  ISkinnedMesh::SWeight* w = mesh->addWeight(joint);
  w->buffer_id = buffer;
  w->vertex_id = vertex;
  w->strength = strength;
}

// A chain of `joints` joints, joint i at x = i (its local matrix moves it by
// 1 along x from its parent); one source buffer of `rows` (joints + 1)
// vertices at (i, r, 0), two triangles per joint and pair of rows; a vertex of
// column i is weighted 0.7 by joint min(i, joints - 1) and 0.3 by joint i - 1.
// Not finalized.
inline void BuildRibbon(CSkinnedMesh* mesh, irr::u32 joints, irr::u32 rows = 2) {
  std::vector<vector3df> pos;
  std::vector<irr::u16> idx;
  for (irr::u32 i = 0; i <= joints; ++i)
    for (irr::u32 r = 0; r < rows; ++r) pos.push_back(vector3df(float(i), float(r), 0));
  for (irr::u32 i = 0; i < joints; ++i)
    for (irr::u32 r = 0; r + 1 < rows; ++r) {
      const irr::u16 a = irr::u16(rows * i + r), b = irr::u16(a + rows);
      idx.insert(idx.end(), {a, irr::u16(a + 1), b, irr::u16(a + 1), irr::u16(b + 1), b});
    }
  AddSourceBuffer(mesh, pos, idx);
  std::vector<ISkinnedMesh::SJoint*> list;
  for (irr::u32 i = 0; i < joints; ++i) {
    ISkinnedMesh::SJoint* j = mesh->addJoint(i ? list.back() : 0);
    j->Name = irr::core::stringc("joint") + irr::core::stringc(i);
    j->NodeName = j->Name;
    if (i) j->LocalMatrix.setTranslation(vector3df(1, 0, 0));
    list.push_back(j);
  }
  for (irr::u32 i = 0; i <= joints; ++i) {
    const irr::u32 main = i < joints ? i : joints - 1;
    for (irr::u32 row = 0; row < rows; ++row) {
      const irr::u32 v = rows * i + row;
      if (i > 0 && i - 1 != main) {
        AddWeight(mesh, list[main], 0, v, 0.7f);
        AddWeight(mesh, list[i - 1], 0, v, 0.3f);
      } else {
        AddWeight(mesh, list[main], 0, v, 1.0f);
      }
    }
  }
}

// Colours changing along the ribbon (red up by 7 and blue down by 6 a
// joint) and across it (green from `greenBase` by `greenStep` a row), so a
// vertex moved to another place or blended with the wrong joint shows.
inline void ColourRibbon(CSkinnedMesh* mesh, irr::u32 greenBase, irr::u32 greenStep) {
  auto& v = mesh->LocalBuffers[0]->Vertices_Standard;
  for (irr::u32 i = 0; i < v.size(); ++i)
    v[i].Color = irr::video::SColor(255, 30 + irr::u32(v[i].Pos.X) * 7, greenBase + irr::u32(v[i].Pos.Y) * greenStep,
                                    230 - irr::u32(v[i].Pos.X) * 6);
}

// Poses a ribbon at `bend` degrees: joint i turns by (0.3 bend, 0, bend + i % 3)
// and sits 1 along x from its parent, the same on the scene nodes driving a
// GPU-skinned node (nodes[i] drives joint i) and on the local matrices of a
// copy skinned on the processor.
inline void PoseRibbon(float bend, const std::vector<irr::scene::ISceneNode*>& nodes, CSkinnedMesh* cpu) {
  for (irr::u32 i = 0; i < nodes.size(); ++i) {
    const vector3df rotation(bend * 0.3f, 0, bend + float(i % 3));
    const vector3df translation(i ? 1.f : 0.f, 0, 0);
    nodes[i]->setRotation(rotation);
    nodes[i]->setPosition(translation);
    cpu->AllJoints[i]->LocalMatrix.setRotationDegrees(rotation);
    cpu->AllJoints[i]->LocalMatrix.setTranslation(translation);
  }
}

}  // namespace qdmesh

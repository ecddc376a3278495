// The static mesh file ("bm") and the skinned mesh file ("bsm"): one call
// sequence per format on a CBinarySerializer.  Neither has a header: a static
// mesh file is its buffer count and buffer records (vertex type, indices,
// vertices, material, box); a skinned mesh file is the mesh's GPU-skinning
// chains, joints, joint children, box, interpolation mode, five flags, morph
// records and morph target names.
//
// Reads check what the engine relies on afterwards and answer false for a
// damaged file (short data, unknown vertex type, index beyond the vertices,
// palette over 20 joints or naming a missing joint, a vertex slot beyond its
// palette, a child index beyond the joints, a joint with two parents or a
// joint tree deeper than MaxJointDepth, morph records that do not match the
// sub-buffers); the reason goes to the debug output.
#pragma once

#include <irrlicht.h>

#include <CSkinnedMesh.h>

#include "qd2/mesh/CBinarySerializer.h"

// Deepest joint tree a skinned mesh file may hold.
const irr::u32 MaxJointDepth = 256;

// Reads a static mesh file into mesh (its buffers are appended).
bool SerializeStaticMesh(CBinarySerializer& s, irr::scene::SMesh* mesh, irr::video::IVideoDriver* driver);

// Writes mesh as a static mesh file: every buffer as standard vertices, the
// distinct vertices its indices use (equal vertices welded), texture
// coordinates (u, v) stored as (1 - v, u), the box recomputed.  The mesh is
// not changed.  False (the bytes then incomplete) when a buffer uses more
// vertices than 16-bit indices can name.
bool SerializeStaticMesh(CBinarySerializer& s, const irr::scene::IMesh* mesh);

// Both directions.  Reading fills a new mesh and finalizes it; false for a
// damaged file.  Writing stores the mesh (not changed); false when a joint's
// child is not one of the mesh's joints.
bool SerializeSkinnedMesh(CBinarySerializer& s, irr::scene::CSkinnedMesh& mesh, irr::video::IVideoDriver* driver);

// The parts of the skinned format, in file order.
void SerializeSkinBufferList(CBinarySerializer& s, irr::core::array<irr::scene::SSkinMeshBuffer*>& list,
	irr::video::IVideoDriver* driver);
void SerializeSkinBuffer(CBinarySerializer& s, irr::scene::SSkinMeshBuffer* first, irr::video::IVideoDriver* driver);
void SerializeJoints(CBinarySerializer& s, irr::core::array<irr::scene::ISkinnedMesh::SJoint*>& joints);
bool SerializeJointChildren(CBinarySerializer& s, irr::scene::CSkinnedMesh& mesh);
void SerializeMorphRecords(CBinarySerializer& s,
	irr::core::array<irr::core::array<irr::scene::CSkinnedMesh::SMorphRecord> >& records);

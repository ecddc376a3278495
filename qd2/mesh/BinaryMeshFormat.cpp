/*
 * Reads and writes two headerless mesh formats through a serializer, where the order of calls is
 * the file layout. The static format has a separate reader and writer; the skinned one uses the
 * same functions for both directions, branching on IsReading. Counts are compared with the bytes
 * left before memory is taken for them, and short data marks the serializer as failed, which stops
 * the loops. A skinned mesh is read in full, then checked for consistent indices, palettes, joints
 * and morph records, and only then finalized. Adding, dropping or moving a call on one side shifts
 * all data after it.
 */
#include "qd2/mesh/BinaryMeshFormat.h"

#include <cstring>
#include <map>
#include <vector>

#include <irrRenderGlobals.h>

#include "qd2/platform/hooks/SysHooks.h"
#include "qd2/platform/memory/SysMemory.h"

using namespace irr;

namespace
{

// Bytes left to read.
u32 Left(const CBinarySerializer& s)
{
	// Gives 0 rather than a huge unsigned number when the position is at or past the end.
	return s.Position < s.Length ? s.Length - s.Position : 0;
}

// Returns false in every case, so a caller can log and fail in one statement.
bool Refuse(const char* why)
{
	SysDebugPrintf("Binary mesh file damaged: %s\n", why);
	return false;
}

// Vertex i of a buffer of any type, seen as its standard part.
video::S3DVertex StandardVertex(const scene::IMeshBuffer* mb, u32 i)
{
	// Steps by the pitch of the real type but copies only the leading S3DVertex part, so the extra
	// fields of larger types are left out.
	const u32 pitch = video::getVertexPitchFromType(mb->getVertexType());
	video::S3DVertex v;
	memcpy(static_cast<void*>(&v), static_cast<const u8*>(mb->getVertices()) + (size_t)pitch * i, sizeof v);
	return v;
}

u32 IndexAt(const scene::IMeshBuffer* mb, u32 i)
{
	if (mb->getIndexType() == video::EIT_32BIT)
		return reinterpret_cast<const u32*>(mb->getIndices())[i];
	return mb->getIndices()[i];
}

struct VertexBytes
{
	u8 b[sizeof(video::S3DVertex)];
	bool operator<(const VertexBytes& o) const { return memcmp(b, o.b, sizeof b) < 0; }
};

} // namespace

bool SerializeStaticMesh(CBinarySerializer& s, scene::SMesh* mesh, video::IVideoDriver* driver)
{
	u32 buffers = 0;
	s.SerializeU32(buffers);
	for (u32 n = 0; n < buffers && !s.hasFailed(); ++n)
	{
		u32 type = 0;
		s.SerializeU32(type);
		if (s.hasFailed())
			break;
		// Tested before the cast below, since the type decides the vertex size used for the rest
		// of the record.
		if (type > video::EVT_SKINNING)
			return Refuse("vertex type outside 0..3");

		scene::CDynamicMeshBuffer* mb = new scene::CDynamicMeshBuffer((video::E_VERTEX_TYPE)type, video::EIT_16BIT);
		bool ok = false;
		// A block that runs once: break leaves it with ok still false, and the code after it drops
		// the buffer.
		do
		{
			u32 indices = 0;
			s.SerializeU32(indices);
			// The product is formed in 64 bits, so a huge count cannot wrap round and pass. With
			// 10 bytes left, 5 indices pass and 6 fail.
			if (s.hasFailed() || (u64)indices * 2 > Left(s))
			{
				s.Failed = true;
				break;
			}
			mb->getIndexBuffer().set_used(indices);
			s.SerializeBytes(mb->getIndexBuffer().pointer(), indices * 2);
			if (indices)
				SysDevTouch(mb->getIndexBuffer().pointer());

			u32 vertices = 0;
			s.SerializeU32(vertices);
			const u32 size = CBinarySerializer::VertexSize((video::E_VERTEX_TYPE)type);
			if (s.hasFailed() || (u64)vertices * size > Left(s))
			{
				s.Failed = true;
				break;
			}
			mb->getVertexBuffer().set_used(vertices);
			s.SerializeBytes(mb->getVertexBuffer().pointer(), vertices * size);
			if (vertices)
				SysDevTouch(mb->getVertexBuffer().pointer());

			// Indices come before the vertices in the file, so they can be checked only now that
			// the vertex count is known.
			const u16* idx = static_cast<const u16*>(mb->getIndexBuffer().pointer());
			bool inside = true;
			for (u32 i = 0; i < indices; ++i)
				if (idx[i] >= vertices)
					inside = false;
			if (!inside)
			{
				mb->drop();
				return Refuse("index beyond the vertices");
			}

			s.SerializeMaterial(mb->getMaterial(), driver);
			core::aabbox3df box;
			s.SerializeBox(box);
			// The box must be in the buffer before the mesh's recalculateBoundingBox at the end,
			// which joins the boxes of the buffers.
			mb->setBoundingBox(box);
			ok = !s.hasFailed();
		} while (false);

		if (!ok)
		{
			mb->drop();
			break;
		}
		mesh->addMeshBuffer(mb);
		// The mesh took its own reference in addMeshBuffer. Buffers added before a later failure
		// stay in the mesh.
		mb->drop();
	}
	if (s.hasFailed())
		return Refuse("file ends early");
	mesh->recalculateBoundingBox();
	return true;
}

bool SerializeStaticMesh(CBinarySerializer& s, const scene::IMesh* mesh)
{
	// The count is written first, so each buffer must yield a record; a null one is stored with no
	// indices or vertices, a default material and a zero box.
	u32 buffers = mesh->getMeshBufferCount();
	s.SerializeU32(buffers);
	for (u32 n = 0; n < buffers; ++n)
	{
		const scene::IMeshBuffer* mb = mesh->getMeshBuffer(n);
		core::podarray<u16> indices;
		core::podarray<video::S3DVertex> vertices;
		// Maps each distinct vertex to its place in the new list. Source indices 7, 9, 7 become 0,
		// 1, 0, and if vertices 7 and 9 have the same bytes, 0, 0, 0.
		std::map<VertexBytes, u16> welded;
		const u32 count = mb ? mb->getIndexCount() : 0;
		for (u32 i = 0; i < count; ++i)
		{
			const u32 at = IndexAt(mb, i);
			if (at >= mb->getVertexCount())
				continue;
			VertexBytes key;
			const video::S3DVertex v = StandardVertex(mb, at);
			memcpy(key.b, &v, sizeof key.b);
			std::map<VertexBytes, u16>::iterator found = welded.find(key);
			if (found == welded.end())
			{
				// the file's 16-bit indices name 65536 vertices at most
				if (vertices.size() > 0xFFFF)
					return false;
				// The index is the list size before the push, so it names the vertex added on the
				// next line. The last possible one gets 65535.
				found = welded.insert(std::make_pair(key, (u16)vertices.size())).first;
				vertices.push_back(v);
			}
			indices.push_back(found->second);
		}

		u32 type = video::EVT_STANDARD;
		s.SerializeU32(type);
		s.SerializeIndexArray(indices);
		if (indices.size())
			SysDevTouch(indices.pointer());
		for (u32 i = 0; i < vertices.size(); ++i)
		{
			core::vector2df& uv = vertices[i].TCoords;
			// (0.2, 0.7) is stored as (0.3, 0.2). The turn comes after the welding and works on
			// the copies, so the source mesh keeps its coordinates.
			uv.set(1.0f - uv.Y, uv.X);
		}
		s.SerializeVertexArray(vertices);
		if (vertices.size())
			SysDevTouch(vertices.pointer());

		video::SMaterial material = mb ? mb->getMaterial() : video::SMaterial();
		s.SerializeMaterial(material, 0);

		core::aabbox3df box(0, 0, 0, 0, 0, 0);
		for (u32 i = 0; i < vertices.size(); ++i)
		{
			// The first position replaces the zero box; otherwise the origin would be part of
			// every box.
			if (i == 0)
				box.reset(vertices[i].Pos);
			else
				box.addInternalPoint(vertices[i].Pos);
		}
		s.SerializeBox(box);
	}
	return true;
}

void SerializeSkinBuffer(CBinarySerializer& s, scene::SSkinMeshBuffer* first, video::IVideoDriver* driver)
{
	// Walks a chain of buffers linked by Next. When reading, the chain grows as it goes: each
	// record ends with a byte that says whether another follows.
	for (scene::SSkinMeshBuffer* b = first; b && !s.hasFailed();)
	{
		if (s.IsReading())
		{
			// The tangent array stands twice in a row in the file, so both directions make this
			// call twice.
			s.SerializeVertexArray(b->Vertices_Tangents);
			s.SerializeVertexArray(b->Vertices_Tangents);
			s.SerializeVertexArray(b->Vertices_2TCoords);
			s.SerializeVertexArray(b->Vertices_Skinning);
		}
		else
		{
			core::podarray<video::S3DVertexTangents> tangents(b->Vertices_Tangents);
			s.SerializeVertexArray(tangents);
			s.SerializeVertexArray(tangents);
			s.SerializeVertexArray(b->Vertices_2TCoords);
			// the exchange of texture coordinates happens in a copy
			core::podarray<video::S3DVertexSkinning> skinning(b->Vertices_Skinning);
			s.SerializeVertexArray(skinning);
		}
		s.SerializeVertexArray(b->Vertices_Standard);
		s.SerializeIndexArray(b->Indices);
		s.SerializeU32Array(b->JointPalette);
		s.SerializeMatrix(b->Transformation);
		s.SerializeMaterial(b->Material, driver);
		u32 vertexType = (u32)b->VertexType;
		s.SerializeU32(vertexType);
		if (s.IsReading())
		{
			// an unknown type ends the read: the enumeration cannot hold it
			if (vertexType > video::EVT_SKINNING)
			{
				// Logged only if the number was really read; after short data it means nothing.
				if (!s.hasFailed())
					Refuse("vertex type outside 0..3");
				// Ends the outer loops too, and SerializeSkinnedMesh then answers false.
				s.Failed = true;
			}
			else
				b->VertexType = (video::E_VERTEX_TYPE)vertexType;
		}
		s.SerializeBox(b->BoundingBox);
		u32 hintVertex = b->MappingHint_Vertex;
		u32 hintIndex = b->MappingHint_Index;
		bool recalculate = b->BoundingBoxNeedsRecalculated;
		s.SerializeU32(hintVertex);
		s.SerializeU32(hintIndex);
		s.SerializeBool(recalculate);
		u8 next = b->Next ? 1 : 0;
		s.SerializeU8(next);
		if (s.IsReading())
		{
			// The mask keeps the number within the four mapping values of the enumeration: 6 & 3
			// gives 2.
			b->MappingHint_Vertex = (scene::E_HARDWARE_MAPPING)(hintVertex & 3);
			b->MappingHint_Index = (scene::E_HARDWARE_MAPPING)(hintIndex & 3);
			b->BoundingBoxNeedsRecalculated = recalculate;
			if (next == 1 && !s.hasFailed())
				b->Next = new scene::SSkinMeshBuffer(video::EVT_STANDARD);
		}
		b = b->Next;
	}
}

void SerializeSkinBufferList(CBinarySerializer& s, core::array<scene::SSkinMeshBuffer*>& list,
	video::IVideoDriver* driver)
{
	u32 count = list.size();
	s.SerializeU32(count);
	if (s.IsReading())
	{
		list.clear();
		// the smallest chain record is far over 64 bytes
		if ((u64)count * 64 > Left(s))
		{
			s.Failed = true;
			return;
		}
		// The chain heads are made before their contents are read. Their standard type is a
		// placeholder until the record supplies the real one.
		list.reallocate(count);
		for (u32 i = 0; i < count; ++i)
			list.push_back(new scene::SSkinMeshBuffer(video::EVT_STANDARD));
	}
	for (u32 i = 0; i < list.size() && !s.hasFailed(); ++i)
		SerializeSkinBuffer(s, list[i], driver);
}

void SerializeJoints(CBinarySerializer& s, core::array<scene::ISkinnedMesh::SJoint*>& joints)
{
	u32 count = joints.size();
	s.SerializeU32(count);
	if (s.IsReading())
	{
		// Joints are owned by plain pointer, so they are deleted here before the list is cleared.
		for (u32 i = 0; i < joints.size(); ++i)
			delete joints[i];
		joints.clear();
		// two strings, a matrix and a count: at least 76 bytes a joint
		if ((u64)count * 76 > Left(s))
		{
			s.Failed = true;
			return;
		}
		joints.reallocate(count);
		for (u32 i = 0; i < count; ++i)
			joints.push_back(new scene::ISkinnedMesh::SJoint());
	}
	// All joints exist before the first is filled. Children are stored in a later part, as they
	// may name a joint further down the list.
	for (u32 i = 0; i < joints.size() && !s.hasFailed(); ++i)
	{
		scene::ISkinnedMesh::SJoint* j = joints[i];
		s.SerializeString(j->Name);
		s.SerializeString(j->NodeName);
		s.SerializeMatrix(j->LocalMatrix);
		s.SerializeU32Array(j->AttachedMeshes);
	}
}

// Stores child pointers as positions in AllJoints and turns them back when reading, so
// SerializeJoints must have run first. It returns true even if the data ran out;
// SerializeSkinnedMesh tests the serializer for that afterwards.
bool SerializeJointChildren(CBinarySerializer& s, scene::CSkinnedMesh& mesh)
{
	core::array<scene::ISkinnedMesh::SJoint*>& joints = mesh.AllJoints;
	for (u32 i = 0; i < joints.size() && !s.hasFailed(); ++i)
	{
		scene::ISkinnedMesh::SJoint* j = joints[i];
		core::array<u32> children;
		if (!s.IsReading())
		{
			for (u32 c = 0; c < j->Children.size(); ++c)
			{
				const s32 at = mesh.getJointIndex(j->Children[c]);
				if (at < 0)
					return Refuse("a joint's child is not one of the mesh's joints");
				children.push_back((u32)at);
			}
		}
		s.SerializeU32Array(children);
		if (s.IsReading())
		{
			j->Children.clear();
			for (u32 c = 0; c < children.size(); ++c)
			{
				if (children[c] >= joints.size())
					return Refuse("child index beyond the joints");
				j->Children.push_back(joints[children[c]]);
			}
		}
	}
	return true;
}

void SerializeMorphRecords(CBinarySerializer& s, core::array<core::array<scene::CSkinnedMesh::SMorphRecord> >& records)
{
	u32 targets = records.size();
	s.SerializeU32(targets);
	if (s.IsReading())
	{
		records.clear();
		// A target takes at least the 4 bytes of its record count; a record below takes at least
		// 8, for the counts of its two arrays.
		if ((u64)targets * 4 > Left(s))
		{
			s.Failed = true;
			return;
		}
		records.reallocate(targets);
	}
	for (u32 t = 0; t < targets && !s.hasFailed(); ++t)
	{
		if (s.IsReading())
			records.push_back(core::array<scene::CSkinnedMesh::SMorphRecord>());
		// Taken after the push_back above, which could otherwise move the lists and leave the
		// reference dangling.
		core::array<scene::CSkinnedMesh::SMorphRecord>& list = records[t];
		u32 count = list.size();
		s.SerializeU32(count);
		if (s.IsReading())
		{
			list.clear();
			if ((u64)count * 8 > Left(s))
			{
				s.Failed = true;
				return;
			}
			list.reallocate(count);
		}
		for (u32 r = 0; r < count && !s.hasFailed(); ++r)
		{
			if (s.IsReading())
				list.push_back(scene::CSkinnedMesh::SMorphRecord());
			s.SerializeU16Array(list[r].VertexNumbers);
			s.SerializeVector3Array(list[r].Values);
		}
	}
}

namespace
{

// What the partition guarantees and skinning and drawing rely on.
bool CheckSkinnedMesh(const scene::CSkinnedMesh& mesh)
{
	const u32 jointCount = mesh.AllJoints.size();
	// Flattens the chains in file order. Morph record k of a target belongs to entry k of this
	// list, so the order matters.
	std::vector<const scene::SSkinMeshBuffer*> subs;
	for (u32 c = 0; c < mesh.HardwareBuffers.size(); ++c)
		for (const scene::SSkinMeshBuffer* b = mesh.HardwareBuffers[c]; b; b = b->Next)
			subs.push_back(b);

	for (const scene::SSkinMeshBuffer* b : subs)
	{
		const u32 vertices = b->getVertexCount();
		for (u32 i = 0; i < b->Indices.size(); ++i)
			if (b->Indices[i] >= vertices)
				return Refuse("index beyond the vertices");
		if (b->JointPalette.size() > SKIN_PALETTE_MAX_JOINTS)
			return Refuse("palette over 20 joints");
		for (u32 p = 0; p < b->JointPalette.size(); ++p)
			if (b->JointPalette[p] >= jointCount)
				return Refuse("palette names a missing joint");
		// All four slots must be within the palette, whatever their weights; a skinned vertex with
		// an empty palette is refused.
		if (b->VertexType == video::EVT_SKINNING)
			for (u32 v = 0; v < b->Vertices_Skinning.size(); ++v)
				for (u32 k = 0; k < 4; ++k)
					if (b->Vertices_Skinning[v].JointIndex[k] >= b->JointPalette.size())
						return Refuse("vertex slot beyond its palette");
	}

	// a forest no deeper than the limit: one parent at most, no cycles
	std::vector<s32> parent(jointCount, -1);
	for (u32 i = 0; i < jointCount; ++i)
	{
		const scene::ISkinnedMesh::SJoint* j = mesh.AllJoints[i];
		for (u32 c = 0; c < j->Children.size(); ++c)
		{
			const s32 child = mesh.getJointIndex(j->Children[c]);
			// The test for a negative child comes first because the next one uses it as an index.
			// A joint that is its own child is refused as well.
			if (child < 0 || parent[child] >= 0 || (u32)child == i)
				return Refuse("a joint with two parents");
			parent[child] = (s32)i;
		}
	}
	for (u32 i = 0; i < jointCount; ++i)
	{
		u32 depth = 0;
		// Climbs to the root and counts joints on the way. In a cycle each joint has a parent and
		// the climb would not end, so the limit also catches cycles. A chain of 256 joints passes,
		// one of 257 does not.
		for (s32 at = (s32)i; at >= 0; at = parent[at])
			if (++depth > MaxJointDepth)
				return Refuse("joint tree too deep");
	}

	for (u32 t = 0; t < mesh.MorphRecords.size(); ++t)
	{
		const core::array<scene::CSkinnedMesh::SMorphRecord>& list = mesh.MorphRecords[t];
		if (list.size() != subs.size())
			return Refuse("morph records do not match the sub-buffers");
		for (u32 k = 0; k < list.size(); ++k)
		{
			if (list[k].VertexNumbers.size() != list[k].Values.size())
				return Refuse("morph record with unequal lists");
			for (u32 e = 0; e < list[k].VertexNumbers.size(); ++e)
				if (list[k].VertexNumbers[e] >= subs[k]->getVertexCount())
					return Refuse("morph record names a missing vertex");
		}
	}
	return true;
}

} // namespace

bool SerializeSkinnedMesh(CBinarySerializer& s, scene::CSkinnedMesh& mesh, video::IVideoDriver* driver)
{
	SerializeSkinBufferList(s, mesh.HardwareBuffers, driver);
	SerializeJoints(s, mesh.AllJoints);
	if (!SerializeJointChildren(s, mesh))
		return false;
	s.SerializeBox(mesh.BoundingBox);
	u32 interpolation = (u32)mesh.InterpolationMode;
	s.SerializeU32(interpolation);
	if (s.IsReading())
		mesh.InterpolationMode = interpolation < scene::EIM_COUNT ? (scene::E_INTERPOLATION_MODE)interpolation : scene::EIM_LINEAR;
	s.SerializeBool(mesh.HasAnimation);
	s.SerializeBool(mesh.PreparedForSkinning);
	s.SerializeBool(mesh.ReservedFlag);
	s.SerializeBool(mesh.AnimateNormals);
	s.SerializeBool(mesh.HardwareSkinning);
	SerializeMorphRecords(s, mesh.MorphRecords);
	s.SerializeStringArray(mesh.MorphTargetNames);
	if (!s.IsReading())
		return true;
	// One test covers all parts above, and it must precede the check, which would otherwise judge
	// half-read data.
	if (s.hasFailed())
		return Refuse("file ends early");
	if (!CheckSkinnedMesh(mesh))
		return false;
	// Runs only on a mesh that passed the check, as it may rely on valid indices.
	mesh.finalize();
	return true;
}

// Skinning on the graphics card: the partition of a skinned mesh into chains of
// sub-buffers of at most 20 joints each, the morph records derived from its
// morph targets, and the per-node skinning step that fills a node's joint
// matrices and palettes (SHMSpecial).

#include "CSkinnedMesh.h"
#include "IAnimatedMeshSceneNode.h"
#include "os.h"

#include <stdio.h>
#include <string.h>
#include <map>
#include <vector>

#include "qd2/platform/memory/SysMemory.h"

namespace irr
{
namespace scene
{

namespace
{

//! Joints a sub-buffer's palette holds at most: the vertex program receives
//! this many 3x4 matrices per draw.
const u32 MaxPaletteJoints = 20;

// One joint's pull on one vertex. Joint is an index into AllJoints, not a palette slot.
struct SInfluence
{
	u32 Joint;
	f32 Weight;
};

//! Position of the first occurrence of what in name, -1 when absent.
s32 findFirst(const core::stringc& name, const char* what)
{
	const char* at = strstr(name.c_str(), what);
	return at ? (s32)(at - name.c_str()) : -1;
}

//! The name ends with what, and that is the first occurrence of what.
bool endsWithFirst(const core::stringc& name, const char* what)
{
	const s32 len = (s32)strlen(what);
	const s32 at = findFirst(name, what);
	// "head_ecShape" matches "ecShape": found at 5, and 12 - 7 = 5. The test at >= 0 is needed
	// because a six-letter name gives 6 - 7 = -1, which equals the answer for "absent".
	return at >= 0 && at == (s32)name.size() - len;
}

//! Reduces a vertex's influences to its two strongest, normalised; a vertex
//! nobody weights counts as weighted 1 by joint 0.
void keepTwoStrongest(std::vector<SInfluence>& list)
{
	// Leaves exactly two entries, strongest first. Weights 0.5, 0.3 and 0.2 become 0.5 / 0.8 =
	// 0.625 and 0.3 / 0.8 = 0.375. If the two kept weights do not sum above 0, the first gets 1
	// and the second 0.
	const u32 n = (u32)list.size();
	if (n == 0)
	{
		SInfluence one = { 0, 1.f };
		list.push_back(one);
	}
	else if (n != 1)
	{
		for (u32 p = 0; p + 1 < n; ++p)
			for (u32 u = p + 1; u < n; ++u)
				if (list[u].Weight > list[p].Weight)
				{
					const SInfluence t = list[p];
					list[p] = list[u];
					list[u] = t;
				}
	}
	SInfluence kept[2];
	for (u32 k = 0; k < 2; ++k)
	{
		if (k < list.size())
			kept[k] = list[k];
		else
		{
			// Repeating the first joint with weight 0 fills the pair without claiming another
			// palette slot.
			kept[k].Joint = list[0].Joint;
			kept[k].Weight = 0.f;
		}
	}
	const f32 sum = kept[0].Weight + kept[1].Weight;
	if (sum > 0.f)
	{
		kept[0].Weight /= sum;
		kept[1].Weight /= sum;
	}
	else
	{
		kept[0].Weight = 1.f;
		kept[1].Weight = 0.f;
	}
	list.assign(kept, kept + 2);
}

} // end namespace


s32 CSkinnedMesh::getJointIndex(const SJoint* joint) const
{
	for (u32 i = 0; i < AllJoints.size(); ++i)
		if (AllJoints[i] == joint)
			return (s32)i;
	return -1;
}


// Returns the mode in force after the call. Clearing the owner in both directions undoes the tie
// to a node's private buffers that skinMeshHardware() sets up.
bool CSkinnedMesh::setHardwareSkinning(bool on)
{
	if (HardwareSkinning == on)
		return HardwareSkinning;

	if (!on)
	{
		// the chains stay for a later switch back; software skinning works
		// on the source buffers
		HardwareSkinning = false;
		SkinningBuffers = &LocalBuffers;
		SkinningBuffersOwner.set(0, 0, 0);
		return false;
	}

	// a mesh is partitioned once: switching back on reuses the chains
	if (HardwareBuffers.empty())
		partitionForHardwareSkinning();

	HardwareSkinning = true;
	if (!HardwareBuffers.empty())
	{
		SkinningBuffers = &HardwareBuffers;
		SkinningBuffersOwner.set(0, 0, 0);
	}
	checkForAnimation();
	return true;
}


// Splits each source buffer into a chain of sub-buffers linked by Next, each with its own palette,
// vertices and indices. It gathers influences per vertex, cuts them to two, then walks the
// triangles in order and starts a new sub-buffer when the palette is full. A vertex used by
// several sub-buffers is copied into each. The lists of source vertices gathered on the way let
// buildMorphRecords() renumber the morph targets.
void CSkinnedMesh::partitionForHardwareSkinning()
{
	// static pose (the cached values exist once the mesh was prepared)
	if (PreparedForSkinning)
	{
		// Software skinning may have moved the source vertices, and the sub-buffers must be copied
		// from the rest pose.
		for (u32 i = 0; i < AllJoints.size(); ++i)
		{
			SJoint* joint = AllJoints[i];
			for (u32 j = 0; j < joint->Weights.size(); ++j)
			{
				const SWeight& w = joint->Weights[j];
				if (w.buffer_id >= LocalBuffers.size() || w.vertex_id >= LocalBuffers[w.buffer_id]->getVertexCount())
					continue;
				video::S3DVertex* v = LocalBuffers[w.buffer_id]->getVertex(w.vertex_id);
				v->Pos = w.StaticPos;
				v->Normal = w.StaticNormal;
				LocalBuffers[w.buffer_id]->boundingBoxNeedsRecalculated();
			}
		}
	}

	// influence lists: per source buffer, per vertex
	std::vector<std::vector<std::vector<SInfluence> > > influences(LocalBuffers.size());
	for (u32 b = 0; b < LocalBuffers.size(); ++b)
		influences[b].resize(LocalBuffers[b]->getVertexCount());
	for (u32 i = 0; i < AllJoints.size(); ++i)
	{
		const SJoint* joint = AllJoints[i];
		for (u32 j = 0; j < joint->Weights.size(); ++j)
		{
			const SWeight& w = joint->Weights[j];
			if (w.buffer_id >= influences.size() || w.vertex_id >= influences[w.buffer_id].size())
				continue;
			std::vector<SInfluence>& list = influences[w.buffer_id][w.vertex_id];
			u32 k = 0;
			// A joint listed twice for a vertex gets one entry with the summed weight: 0.25 and
			// 0.25 count as 0.5 when the strongest are chosen.
			while (k < list.size() && list[k].Joint != i)
				++k;
			if (k < list.size())
				list[k].Weight += w.strength;
			else
			{
				SInfluence add = { i, w.strength };
				list.push_back(add);
			}
		}
	}

	// per sub-buffer over all chains: its source vertices, for the morph step
	core::array<core::array<u32> > sourceVertices;
	// per chain: its source buffer
	core::array<u32> chainSource;

	for (u32 b = 0; b < LocalBuffers.size(); ++b)
	{
		SSkinMeshBuffer* source = LocalBuffers[b];
		std::vector<std::vector<SInfluence> >& lists = influences[b];
		for (u32 v = 0; v < lists.size(); ++v)
			keepTwoStrongest(lists[v]);

		const u32 vertexCount = source->getVertexCount();
		const u16* indices = source->getIndices();
		u32 indexCount = source->getIndexCount();
		if (indexCount % 3)
		{
			os::Printer::log("Skinned Mesh: partial triangle dropped", ELL_WARNING);
			indexCount -= indexCount % 3;
		}
		bool indicesValid = true;
		for (u32 t = 0; t < indexCount; ++t)
			if (indices[t] >= vertexCount)
				indicesValid = false;
		if (!indicesValid)
		{
			os::Printer::log("Skinned Mesh: index beyond the vertices, buffer not partitioned", ELL_WARNING);
			continue;
		}

		SSkinMeshBuffer* previous = 0;
		u32 s = 0;
		while (s < indexCount)
		{
			SSkinMeshBuffer* sub = new SSkinMeshBuffer(video::EVT_SKINNING);
			if (!previous)
			{
				sub->Material = source->Material;
				HardwareBuffers.push_back(sub);
				// Buffers without triangles or with bad indices yield no chain, so chain numbers
				// can lag behind buffer numbers. If buffer 0 is skipped, chain 0 belongs to buffer
				// 1.
				chainSource.push_back(b);
			}
			else
				previous->Next = sub;
			previous = sub;

			// pass 1: where the palette fills up
			std::map<u32, u32> slotOf;
			std::map<u32, u32> numberOf;
			// Collects joints vertex by vertex and stops at the vertex that brings the palette to
			// 20. That vertex may have been entered only in part, so its triangle must not be
			// emitted here.
			u32 t = s;
			while (t < indexCount)
			{
				const u32 v = indices[t];
				if (numberOf.find(v) == numberOf.end())
				{
					const std::vector<SInfluence>& list = lists[v];
					for (u32 k = 0; k < list.size(); ++k)
					{
						if (slotOf.find(list[k].Joint) != slotOf.end())
							continue;
						if (slotOf.size() == MaxPaletteJoints)
							break;
						const u32 slot = (u32)slotOf.size();
						slotOf[list[k].Joint] = slot;
						sub->JointPalette.push_back(list[k].Joint);
					}
					const u32 number = (u32)numberOf.size();
					numberOf[v] = number;
				}
				if (slotOf.size() == MaxPaletteJoints)
					break;
				++t;
			}
			// Rounds down to whole triangles. With s = 0 and the palette full at position 31, e is
			// 30: ten triangles are emitted, and the next sub-buffer starts at 30 with an empty
			// palette.
			u32 e = (t / 3) * 3;
			// two joints a vertex: a palette cannot fill within one triangle
			if (e <= s)
				e = s + 3;

			// pass 2: the vertices and indices of positions s .. e - 1
			core::array<u32> emitted;
			std::map<u32, u16> emittedNumber;
			sub->Indices.reallocate(e - s);
			for (u32 p = s; p < e; ++p)
			{
				const u32 v = indices[p];
				std::map<u32, u16>::iterator found = emittedNumber.find(v);
				u16 number;
				if (found == emittedNumber.end())
				{
					// Vertices are numbered afresh in order of first use, so number is also the
					// vertex's position in both emitted and Vertices_Skinning.
					number = (u16)emitted.size();
					emittedNumber[v] = number;
					emitted.push_back(v);

					const video::S3DVertex* from = source->getVertex(v);
					video::S3DVertexSkinning to(*from);
					const std::vector<SInfluence>& list = lists[v];
					for (u32 k = 0; k < 4; ++k)
					{
						const SInfluence& in = list[k < list.size() ? k : 0];
						std::map<u32, u32>::iterator slot = slotOf.find(in.Joint);
						// Converts the mesh-wide joint index to this sub-buffer's slot, which is
						// below 20 and fits a byte.
						to.JointIndex[k] = (u8)(slot != slotOf.end() ? slot->second : 0);
						to.JointWeight[k] = in.Weight;
					}
					sub->Vertices_Skinning.push_back(to);
				}
				else
					number = found->second;
				sub->Indices.push_back(number);
			}
			// Added once per sub-buffer, in chain order. The running counter k in
			// buildMorphRecords() and skinMeshHardware() relies on this same order.
			sourceVertices.push_back(emitted);

			printf("use = %d (%d-%d) v(%d)\n", (int)sub->JointPalette.size(), (int)s, (int)e,
				(int)sub->Vertices_Skinning.size());
			s = e;
		}
	}

	buildMorphRecords(sourceVertices, chainSource);
}


// Translates each morph target from source vertex numbers to sub-buffer vertex numbers. Targets
// sharing a name prefix form a group: its first target stores full positions, the others store
// offsets from a reference target, which the name endings below can move.
void CSkinnedMesh::buildMorphRecords(const core::array<core::array<u32> >& sourceVertices,
		const core::array<u32>& chainSource)
{
	const u32 firstNew = MorphRecords.size();
	u32 reference = 0;
	core::stringc prefix;
	bool warned = false;

	for (u32 d = 0; d < MorphTargetNames.size() && d < MorphTargets.size(); ++d)
	{
		const core::stringc& name = MorphTargetNames[d];
		// The first nine characters, or the whole name if shorter, decide the group; a change
		// starts a new one.
		const core::stringc key = name.subString(0, core::min_(9u, name.size()));
		bool absolute;
		if (d > 0 && key == prefix)
		{
			absolute = false;
			// Such a target is measured from its direct predecessor, and that reference stays for
			// the targets after it.
			if (endsWithFirst(name, "ecShape"))
				reference = d - 1;
		}
		else
		{
			printf("----------------------\n");
			prefix = key;
			reference = d;
			absolute = true;
		}

		MorphRecords.push_back(core::array<SMorphRecord>());
		core::array<SMorphRecord>& records = MorphRecords[firstNew + d];
		u32 entries = 0;
		u32 k = 0;
		for (u32 c = 0; c < HardwareBuffers.size(); ++c)
		{
			const u32 src = c < chainSource.size() ? chainSource[c] : c;
			for (SSkinMeshBuffer* sub = HardwareBuffers[c]; sub; sub = sub->Next, ++k)
			{
				// Added even if it stays empty, so that record k of every target belongs to
				// sub-buffer k.
				records.push_back(SMorphRecord());
				SMorphRecord& record = records.getLast();
				if (k >= sourceVertices.size())
					continue;
				const core::array<u32>& verts = sourceVertices[k];
				for (u32 j = 0; j < verts.size(); ++j)
				{
					const u32 n = verts[j];
					if (src >= MorphTargets[d].size() || n >= MorphTargets[d][src].size() ||
						src >= MorphTargets[reference].size() || n >= MorphTargets[reference][src].size())
					{
						if (!warned)
							os::Printer::log("Skinned Mesh: morph target lacks a vertex of its buffer", ELL_WARNING);
						warned = true;
						continue;
					}
					const core::vector3df& P = MorphTargets[d][src][n].Pos;
					if (absolute)
					{
						record.Values.push_back(P);
						record.VertexNumbers.push_back((u16)j);
						++entries;
						continue;
					}
					const core::vector3df& R = MorphTargets[reference][src][n].Pos;
					const f32 eps = 1e-6f;
					// An offset within 1e-6 on all three axes is left out, so the record lists
					// only vertices that the target moves.
					if (R.X - eps <= P.X && P.X <= R.X + eps &&
						R.Y - eps <= P.Y && P.Y <= R.Y + eps &&
						R.Z - eps <= P.Z && P.Z <= R.Z + eps)
						continue;
					record.Values.push_back(P - R);
					record.VertexNumbers.push_back((u16)j);
					++entries;
				}
			}
		}
		printf("%d:%d %s %d\n", (int)d, (int)reference, name.c_str(), (int)entries);

		// Later targets of the group are measured from this one: if d is 1, target 2 stores its
		// offsets from target 1.
		if (endsWithFirst(name, "mcShape"))
		{
			printf("hit\n");
			reference = d;
		}
	}
}


// Prepares one node for drawing: applies changed morph weights to its own vertex copies, refreshes
// the matrices of joints that moved, then refills the palettes. The shared chains are selected
// first, so the early returns leave the mesh on them.
void CSkinnedMesh::skinMeshHardware(ISceneNode* node)
{
	SkinningBuffers = &HardwareBuffers;
	SkinningBuffersOwner.set(0, 0, 0);
	if (!node || node->getType() != ESNT_ANIMATED_MESH)
		return;
	SHMSpecial* s = static_cast<IAnimatedMeshSceneNode*>(node)->getHardwareSkinningData();
	if (!s)
		return;

	// morph targets: the node's own copies of the chains
	if (!MorphRecords.empty())
	{
		if (s->Buffers.empty())
		{
			// Made once per node. The copies keep the order of chains and sub-buffers, because the
			// morph records are looked up by running number.
			for (u32 c = 0; c < HardwareBuffers.size(); ++c)
			{
				SSkinMeshBuffer* previous = 0;
				for (SSkinMeshBuffer* from = HardwareBuffers[c]; from; from = from->Next)
				{
					SSkinMeshBuffer* copy = new SSkinMeshBuffer(video::EVT_SKINNING);
					copy->Material = from->Material;
					copy->Vertices_Skinning.reallocate(from->Vertices_Skinning.size());
					for (u32 v = 0; v < from->Vertices_Skinning.size(); ++v)
						copy->Vertices_Skinning.push_back(from->Vertices_Skinning[v]);
					copy->Indices.reallocate(from->Indices.size());
					for (u32 i = 0; i < from->Indices.size(); ++i)
						copy->Indices.push_back(from->Indices[i]);
					copy->JointPalette = from->JointPalette;
					if (previous)
						previous->Next = copy;
					else
						s->Buffers.push_back(copy);
					previous = copy;
				}
			}
		}
		// The mesh's buffers are the node's copies until the next node is
		// skinned or this node dies; then its shared chains again.
		SkinningBuffers = &s->Buffers;
		SkinningBuffersOwner.set(s, &SkinningBuffers, &HardwareBuffers);

		const u32 targets = core::min_(MorphRecords.size(), s->MorphWeights.size());
		// The copies start out unmorphed, which matches an applied weight of 0.
		while (s->AppliedMorphWeights.size() < s->MorphWeights.size())
			s->AppliedMorphWeights.push_back(0.f);
		u32 k = 0;
		for (u32 c = 0; c < s->Buffers.size(); ++c)
		{
			for (SSkinMeshBuffer* b = s->Buffers[c]; b; b = b->Next, ++k)
			{
				bool changed = false;
				for (u32 j = 0; j < targets; ++j)
				{
					// Only the change since the last call is applied: going from 0.25 to 0.75 adds
					// half the offset. Unchanged targets cost nothing.
					const f32 delta = s->MorphWeights[j] - s->AppliedMorphWeights[j];
					if (delta == 0.f || k >= MorphRecords[j].size())
						continue;
					const SMorphRecord& r = MorphRecords[j][k];
					const u32 entries = core::min_(r.Values.size(), r.VertexNumbers.size());
					const bool absolute = (j == s->AbsoluteMorphIndex);
					for (u32 e = 0; e < entries; ++e)
					{
						const u32 v = r.VertexNumbers[e];
						if (v >= b->Vertices_Skinning.size())
							continue;
						if (absolute)
							b->Vertices_Skinning[v].Pos = r.Values[e];
						else
							b->Vertices_Skinning[v].Pos += r.Values[e] * delta;
					}
					changed = true;
				}
				if (changed)
				{
					// The vertices were changed in place, so the buffer is marked for the driver
					// to upload again.
					SysDevTouch(b->Vertices_Skinning.pointer());
					b->setDirty(EBT_VERTEX);
				}
			}
		}
		// Must wait until all sub-buffers are done, since each of them computes its delta from the
		// old applied weights.
		for (u32 j = 0; j < targets; ++j)
			s->AppliedMorphWeights[j] = s->MorphWeights[j];
	}

	// one matrix and change count per joint; a new entry is never computed
	const u32 jointCount = AllJoints.size();
	if (s->JointChangeCounts.size() < jointCount)
	{
		while (s->JointChangeCounts.size() < jointCount)
			s->JointChangeCounts.push_back(0);
		// Resets the old entries too, so that every joint with a live node is computed again.
		for (u32 i = 0; i < s->JointChangeCounts.size(); ++i)
			s->JointChangeCounts[i] = SHMSpecial::NeverComputed;
		// Bones above the node are kept alive by the node's own parents.
		s->JointNodes.releaseAncestorsOf(node);
	}
	while (s->JointMatrices.size() < jointCount)
		s->JointMatrices.push_back(core::matrix4());

	if (s->JointNodes.empty())
		return;

	bool anyChanged = false;
	for (u32 i = 0; i < jointCount; ++i)
	{
		ISceneNode* jointNode = s->JointNodes.live(i, node);
		if (!jointNode)
			continue; // stays at the identity
		// The stored count tells whether the node has moved since its matrix was built; an unmoved
		// joint skips the matrix product.
		if (jointNode->TransformChangeCount == s->JointChangeCounts[i])
			continue;
		s->JointChangeCounts[i] = jointNode->TransformChangeCount;
		// A vertex passes first through the inverse matrix into the joint's space, then through
		// the joint node's current absolute transformation.
		s->JointMatrices[i].setbyproduct(jointNode->getAbsoluteTransformation(),
			AllJoints[i]->GlobalInversedMatrix);
		anyChanged = true;
	}
	// The palettes depend only on these matrices, so they can stay as they are.
	if (!anyChanged)
		return;

	node->updateCommandCache();
	u32 k = 0;
	for (u32 i = 0; i < SkinningBuffers->size(); ++i)
	{
		for (SSkinMeshBuffer* b = (*SkinningBuffers)[i]; b; b = b->Next, ++k)
		{
			if (k >= s->Palettes.size())
				s->Palettes.push_back(core::array<f32>());
			core::array<f32>& palette = s->Palettes[k];
			const u32 floats = 12 * b->JointPalette.size();
			while (palette.size() < floats)
				palette.push_back(0.f);
			for (u32 p = 0; p < b->JointPalette.size(); ++p)
			{
				const u32 joint = b->JointPalette[p];
				if (joint >= s->JointMatrices.size())
					continue;
				const core::matrix4& m = s->JointMatrices[joint];
				// Each slot takes 12 consecutive floats; slot 2 occupies 24 to 35.
				for (u32 f = 0; f < 12; ++f)
					palette[12 * p + f] = m[f];
			}
			if (b->getVertexType() != video::EVT_SKINNING)
				break;
		}
	}
}

} // end namespace scene
} // end namespace irr

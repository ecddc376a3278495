// The GPU-skinning state of one animated-mesh scene node: the scene nodes that
// drive the mesh's joints, their skinning matrices, one joint palette per
// sub-buffer and, for meshes with morph targets, the node's own morphed copies
// of the sub-buffer chains.  The node creates it on its first
// getHardwareSkinningData() call and destroys it with itself; the mesh's
// skinMesh(node) fills it.

#ifndef S_HM_SPECIAL_H_INCLUDED
#define S_HM_SPECIAL_H_INCLUDED

#include "IReferenceCounted.h"
#include "irrArray.h"
#include "matrix4.h"
#include "SSkinMeshBuffer.h"

namespace irr
{
namespace scene
{

class ISceneNode;

struct SHMSpecial : public virtual IReferenceCounted
{
	SHMSpecial() : AbsoluteMorphIndex(0) {}

	//! Releases every sub-buffer of every copied chain.
	virtual ~SHMSpecial()
	{
		for (u32 i = 0; i < Buffers.size(); ++i)
		{
			SSkinMeshBuffer* b = Buffers[i];
			while (b)
			{
				SSkinMeshBuffer* next = b->Next;
				b->drop();
				b = next;
			}
		}
	}

	//! Copies the wanted weights, marks none applied yet and takes the
	//! highest target with a weight as the one applied as absolute positions
	//! (unchanged when every weight is 0).
	void setMorphWeights(const core::array<f32>& weights)
	{
		MorphWeights = weights;
		AppliedMorphWeights.set_used(weights.size());
		for (u32 i = 0; i < weights.size(); ++i)
		{
			AppliedMorphWeights[i] = 0.f;
			if (weights[i] != 0.f)
				AbsoluteMorphIndex = i;
		}
	}

	//! The node's own copies of the sub-buffer chains (meshes with morph
	//! targets only); owned.
	core::array<SSkinMeshBuffer*> Buffers;
	//! Wanted weight per morph target.
	core::array<f32> MorphWeights;
	//! Weight per target already applied to Buffers.
	core::array<f32> AppliedMorphWeights;
	//! One palette per sub-buffer over all chains in order: 12 f32 per slot,
	//! rows 0 to 2 of the slot joint's skinning matrix.
	core::array<core::array<f32> > Palettes;
	//! Per joint, the scene node that drives it (0: the joint stays at the
	//! identity).
	core::array<ISceneNode*> JointNodes;
	//! A JointChangeCounts entry whose matrix was never computed.
	static const u32 NeverComputed = 0xFFFFFFFFu;
	//! Per joint, the node's TransformChangeCount when its matrix was made.
	core::array<u32> JointChangeCounts;
	//! Per joint, the skinning matrix (rows 0 to 2 are used).
	core::array<core::matrix4> JointMatrices;
	//! The morph target whose records are absolute positions.
	u32 AbsoluteMorphIndex;
};

} // end namespace scene
} // end namespace irr

#endif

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
#include "ISceneNode.h"

namespace irr
{
namespace scene
{

//! The scene nodes that drive a skinned node's joints, one entry per joint
//! (0: the joint stays at the identity).  Each node is held by a reference,
//! so that a script removing a bone leaves a node that simply stops moving;
//! except an ancestor of the skinned node itself, which holding would keep
//! alive through its own child (a cycle): the first skinning pass lets go of
//! those, and such an entry counts only while it is still an ancestor.
class SJointNodeList
{
public:
	SJointNodeList() {}
	~SJointNodeList() { clear(); }

	void push_back(ISceneNode* node)
	{
		Entry e = { node, node != 0 };
		if (node)
			node->grab();
		Entries.push_back(e);
	}

	void clear()
	{
		for (u32 i = 0; i < Entries.size(); ++i)
			if (Entries[i].Held)
				Entries[i].Node->drop();
		Entries.clear();
	}

	u32 size() const { return Entries.size(); }
	bool empty() const { return Entries.empty(); }

	//! The node stored for joint i, for comparison only: an entry that is
	//! not held may be gone (see live).
	ISceneNode* operator[](u32 i) const { return Entries[i].Node; }

	//! Lets go of the entries that are ancestors of owner.
	void releaseAncestorsOf(const ISceneNode* owner)
	{
		for (const ISceneNode* p = owner ? owner->getParent() : 0; p; p = p->getParent())
			for (u32 i = 0; i < Entries.size(); ++i)
				if (Entries[i].Held && Entries[i].Node == p)
				{
					Entries[i].Held = false;
					Entries[i].Node->drop(); // its parent holds it
				}
	}

	//! The node of joint i for the skinned node owner: a held node, or one
	//! that is still an ancestor of owner; else 0 (compared, never touched).
	ISceneNode* live(u32 i, const ISceneNode* owner) const
	{
		if (i >= Entries.size())
			return 0;
		const Entry& e = Entries[i];
		if (!e.Node || e.Held)
			return e.Node;
		for (const ISceneNode* p = owner ? owner->getParent() : 0; p; p = p->getParent())
			if (p == e.Node)
				return e.Node;
		return 0;
	}

private:
	SJointNodeList(const SJointNodeList&);
	SJointNodeList& operator=(const SJointNodeList&);

	struct Entry
	{
		ISceneNode* Node;
		bool Held;
	};
	core::array<Entry> Entries;
};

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
	//! Per joint, the scene node that drives it.
	SJointNodeList JointNodes;
	//! A JointChangeCounts entry whose matrix was never computed.
	static const u32 NeverComputed = 0xFFFFFFFFu;
	//! Per joint, the node's TransformChangeCount when its matrix was made.
	core::array<u32> JointChangeCounts;
	//! Per joint, the skinning matrix (rows 0 to 2 are used).
	core::array<core::matrix4> JointMatrices;
	//! The morph target whose records are absolute positions.
	u32 AbsoluteMorphIndex;
};

//! One reference to a node's skinning state, or none: a mesh whose buffers
//! are that node's morphed copies holds it, so the copies outlive the node
//! until the mesh points elsewhere.
class SHMSpecialHold
{
public:
	SHMSpecialHold() : Held(0) {}
	~SHMSpecialHold() { set(0); }

	void set(SHMSpecial* s)
	{
		if (s)
			s->grab();
		if (Held)
			Held->drop();
		Held = s;
	}

	SHMSpecial* get() const { return Held; }

private:
	SHMSpecialHold(const SHMSpecialHold&);
	SHMSpecialHold& operator=(const SHMSpecialHold&);

	SHMSpecial* Held;
};

} // end namespace scene
} // end namespace irr

#endif

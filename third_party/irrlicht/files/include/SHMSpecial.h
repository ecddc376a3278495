// The GPU-skinning state of one animated-mesh scene node: the scene nodes that
// drive the mesh's joints, their skinning matrices, one joint palette per
// sub-buffer and, for meshes with morph targets, the node's own morphed copies
// of the sub-buffer chains.  The node creates it on its first
// getHardwareSkinningData() call and destroys it with itself; the mesh's
// skinMesh(node) fills it.  Nothing in it holds its node, so a node's
// references never go round through its own state.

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

struct SHMSpecial;

//! The scene nodes that drive a skinned node's joints, one entry per joint
//! (0: the joint stays at the identity).  Each node is held by a reference,
//! so that a script removing a bone leaves a node that simply stops moving;
//! except the skinned node itself and its ancestors (its owner), which
//! holding would keep alive through the owner's own state or its parent's
//! child list (a cycle): such an entry is only compared, and it counts only
//! while it is still the owner or one of its ancestors.
class SJointNodeList
{
public:
	SJointNodeList() : Owner(0) {}
	~SJointNodeList() { clear(); }

	//! The skinned node whose joints these are; set before the first push_back.
	void setOwner(const ISceneNode* owner) { Owner = owner; }

	void push_back(ISceneNode* node)
	{
		Entry e = { node, node != 0 && !isOwnerOrAncestor(node) };
		if (e.Held)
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

	//! Lets go of the entries that have become owner or one of its ancestors
	//! since they were stored (a node moved under a bone).  The owner calls
	//! it whenever it or a node above it gets a new parent.  The references
	//! go last, after the walk: the top-most of
	//! them may have been held by this list alone, and then it goes with
	//! everything below it, this list among them.
	void releaseAncestorsOf(const ISceneNode* owner)
	{
		core::array<ISceneNode*> released;
		for (const ISceneNode* p = owner; p; p = p->getParent())
			for (u32 i = 0; i < Entries.size(); ++i)
				if (Entries[i].Held && Entries[i].Node == p)
				{
					Entries[i].Held = false;
					released.push_back(Entries[i].Node);
				}
		for (u32 i = 0; i < released.size(); ++i)
			released[i]->drop();
	}

	//! The node of joint i for the skinned node owner: a held node, or one
	//! that is still owner or an ancestor of it; else 0 (compared, never
	//! touched).
	ISceneNode* live(u32 i, const ISceneNode* owner) const
	{
		if (i >= Entries.size())
			return 0;
		const Entry& e = Entries[i];
		if (!e.Node || e.Held)
			return e.Node;
		for (const ISceneNode* p = owner; p; p = p->getParent())
			if (p == e.Node)
				return e.Node;
		return 0;
	}

private:
	SJointNodeList(const SJointNodeList&);
	SJointNodeList& operator=(const SJointNodeList&);

	bool isOwnerOrAncestor(const ISceneNode* node) const
	{
		for (const ISceneNode* p = Owner; p; p = p->getParent())
			if (p == node)
				return true;
		return false;
	}

	struct Entry
	{
		ISceneNode* Node;
		bool Held;
	};
	core::array<Entry> Entries;
	const ISceneNode* Owner;
};

//! A mesh's weak link to the node skinning state whose morphed copies its
//! SkinningBuffers points at.  Neither holds the other: the mesh is cached and
//! outlives its nodes, and the state dies with its node.  When the state dies
//! first, it points the mesh back at its shared chains; when the mesh dies or
//! points elsewhere first, the link is simply cut.
class SHMSpecialLink
{
public:
	typedef core::array<SSkinMeshBuffer*> BufferList;

	SHMSpecialLink() : Linked(0), Target(0), Fallback(0) {}
	~SHMSpecialLink() { set(0, 0, 0); }

	//! Links to s (0: to none); when s dies, *target becomes fallback.
	inline void set(SHMSpecial* s, BufferList** target, BufferList* fallback);

	SHMSpecial* get() const { return Linked; }

	//! Called by the linked state as it dies.
	void stateGone()
	{
		if (Target)
			*Target = Fallback;
		Linked = 0;
		Target = 0;
		Fallback = 0;
	}

private:
	SHMSpecialLink(const SHMSpecialLink&);
	SHMSpecialLink& operator=(const SHMSpecialLink&);

	SHMSpecial* Linked;
	BufferList** Target;
	BufferList* Fallback;
};

struct SHMSpecial : public virtual IReferenceCounted
{
	//! owner: the skinned node this state belongs to (never held).
	explicit SHMSpecial(const ISceneNode* owner) : AbsoluteMorphIndex(0)
	{
		JointNodes.setOwner(owner);
	}

	//! Points the meshes that use its copies back at their own chains, then
	//! releases every sub-buffer of every copied chain.
	virtual ~SHMSpecial()
	{
		while (!Links.empty())
		{
			SHMSpecialLink* link = Links.getLast();
			Links.erase(Links.size() - 1);
			link->stateGone();
		}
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
	//! The meshes' links that point at this state's copies (not held).
	core::array<SHMSpecialLink*> Links;

private:
	SHMSpecial(const SHMSpecial&);
	SHMSpecial& operator=(const SHMSpecial&);
};

inline void SHMSpecialLink::set(SHMSpecial* s, BufferList** target, BufferList* fallback)
{
	if (Linked != s && Linked)
	{
		for (u32 i = 0; i < Linked->Links.size(); ++i)
			if (Linked->Links[i] == this)
			{
				Linked->Links.erase(i);
				break;
			}
	}
	if (s && Linked != s)
		s->Links.push_back(this);
	Linked = s;
	Target = s ? target : 0;
	Fallback = s ? fallback : 0;
}

} // end namespace scene
} // end namespace irr

#endif

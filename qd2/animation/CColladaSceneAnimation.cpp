/*
 * Binds animators to the nodes of a scene subtree by node name and keeps the play time for them.
 * Names are resolved through one global table that a ColladaNodeTable fills when built and empties
 * when destroyed, so two must not overlap. Attaching releases the old root, adds the animators to
 * the nodes, then writes the default morph weights and matrices. controlUpdate advances the time
 * in the reference-counted TimeControl, and animateSceneNodes runs the animators directly on their
 * nodes.
 */
#include "qd2/animation/CColladaSceneAnimation.h"

#include <cassert>
#include <cfloat>
#include <cstdio>
#include <string>
#include <unordered_map>

#include <SHMSpecial.h>

using namespace irr;

// Node lookup table -------------------------------------------------------------

namespace {

std::unordered_map<std::string, scene::ISceneNode*> g_nodeTable;
bool g_nodeTableInUse = false;

void AddSubtree(scene::ISceneNode* node) {
	// When names repeat, the node visited last replaces the earlier one, while ColladaFindNode
	// returns the first in the same parent-before-children order.
	g_nodeTable[node->getName()] = node;
	const core::list<scene::ISceneNode*>& children = node->getChildren();
	for (core::list<scene::ISceneNode*>::ConstIterator it = children.begin(); it != children.end(); ++it)
		AddSubtree(*it);
}

}  // namespace

ColladaNodeTable::ColladaNodeTable(scene::ISceneNode* root) {
	assert(!g_nodeTableInUse && "the node lookup table is not re-entrant");
	g_nodeTableInUse = true;
	g_nodeTable.clear();
	if (root) AddSubtree(root);
}

ColladaNodeTable::~ColladaNodeTable() {
	g_nodeTable.clear();
	g_nodeTableInUse = false;
}

scene::ISceneNode* ColladaNodeTable::find(const core::stringc& name) const {
	auto it = g_nodeTable.find(name.c_str());
	return it == g_nodeTable.end() ? 0 : it->second;
}

// Searches depth first without the global table, so it can be called while a ColladaNodeTable
// exists.
scene::ISceneNode* ColladaFindNode(scene::ISceneNode* root, const core::stringc& name) {
	if (!root) return 0;
	if (name == root->getName()) return root;
	const core::list<scene::ISceneNode*>& children = root->getChildren();
	for (core::list<scene::ISceneNode*>::ConstIterator it = children.begin(); it != children.end(); ++it)
		if (scene::ISceneNode* found = ColladaFindNode(*it, name)) return found;
	return 0;
}

// Scene animation ---------------------------------------------------------------

CColladaSceneAnimation::CColladaSceneAnimation(scene::ISceneManager* sceneManager)
    : SceneManager(sceneManager), AttachedRoot(0), TimeControl(new SColladaTimeControl), Attached(false) {}

CColladaSceneAnimation::~CColladaSceneAnimation() {
	// Detaching comes first because it walks Animators to take each one off its node;
	// clearAnimators only drops the references.
	detachSceneNode();
	clearAnimators();
	DefaultMorphWeights.clear();
	NodeMatrices.clear();
	NodeNames.clear();
	TimeControl->drop();
}

void CColladaSceneAnimation::setAnimator(const core::stringc& name, CColladaSceneNodeAnimator* animator,
	bool listName) {
	// The new reference is taken before the old one is dropped, so setting the same animator again
	// cannot destroy it. A null animator is stored as an entry without one.
	if (animator) animator->grab();
	AnimatorMap::Node* n = Animators.find(name);
	if (n) {
		if (n->getValue()) n->getValue()->drop();
		n->setValue(animator);
		return;
	}
	Animators.insert(name, animator);
	if (!listName) return;
	bool listed = false;
	// A name can be listed already although the map had no entry for it, since clearAnimators
	// leaves NodeNames alone.
	for (u32 i = 0; i < NodeNames.size() && !listed; ++i) listed = NodeNames[i] == name;
	if (!listed) NodeNames.push_back(name);
}

void CColladaSceneAnimation::clearAnimators() {
	for (AnimatorMap::Iterator it = Animators.getIterator(); !it.atEnd(); it++)
		if (it->getValue()) it->getValue()->drop();
	Animators.clear();
}

f32 CColladaSceneAnimation::controlGetTimeLength() {
	return TimeControl->EndTime - TimeControl->StartTime;
}

void CColladaSceneAnimation::controlPlayStart() {
	TimeControl->Paused = false;
	// This value marks "no previous tick": the next controlUpdate counts zero elapsed time, so a
	// pause is not added to the play time. Time itself is kept, and play goes on from there.
	TimeControl->PreviousTick = 0xFFFFFFFFu;
}

void CColladaSceneAnimation::controlPause() {
	TimeControl->Paused = true;
}

bool CColladaSceneAnimation::controlIsEnd() {
	if (TimeControl->Loop) return false;
	if (TimeControl->Speed >= 0.f) return TimeControl->Time >= controlGetTimeLength();
	return TimeControl->Time < 0.f;
}

void CColladaSceneAnimation::controlSetLoopFlag(bool loop) {
	TimeControl->Loop = loop;
}

bool CColladaSceneAnimation::controlGetLoopFlag() {
	return TimeControl->Loop;
}

void CColladaSceneAnimation::controlSetTimePos(f32 time) {
	TimeControl->Time = time;
}

f32 CColladaSceneAnimation::controlGetTimePos() {
	return TimeControl->getRelativeTime();
}

// Signed distance by which Time has left the range: with a length of 2.0, Time 2.5 gives 0.5, Time
// -0.3 gives -0.3, and anything from 0 to 2.0 gives 0.
f32 CColladaSceneAnimation::controlGetOverTime() {
	const f32 length = controlGetTimeLength(), t = TimeControl->Time;
	if (t > length) return t - length;
	if (t < 0.f) return t;
	return 0.f;
}

void CColladaSceneAnimation::controlSetSpeedRatio(f32 speed) {
	TimeControl->Speed = speed;
}

f32 CColladaSceneAnimation::controlGetSpeedRatio() {
	return TimeControl->Speed;
}

void CColladaSceneAnimation::controlUpdate(u32 timeMs) {
	if (!Attached) return;
	SColladaTimeControl& tc = *TimeControl;
	// An empty or reversed range has nothing to play, so the time is held at 0, even while paused.
	if (tc.StartTime >= tc.EndTime) {
		tc.Time = 0.f;
		return;
	}
	if (tc.Paused) return;
	if (tc.PreviousTick == 0xFFFFFFFFu) tc.PreviousTick = timeMs;
	// Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
	// is 32 ms.
	const u32 d = timeMs - tc.PreviousTick;
	tc.PreviousTick = timeMs;
	// Milliseconds become seconds scaled by Speed: 16 ms at speed 2 adds 0.032. The sum is neither
	// wrapped nor clamped here, which lets controlIsEnd and controlGetOverTime see an overrun.
	tc.Time = tc.Time + f32(double(d)) * 0.001f * tc.Speed;
}

// Adds every animator to the node of its name, or removes it, depending on `add`. The caller
// supplies the table because only one can exist. A name without a node is reported and skipped.
void CColladaSceneAnimation::moveAnimators(const ColladaNodeTable& table, bool add) {
	for (AnimatorMap::Iterator it = Animators.getIterator(); !it.atEnd(); it++) {
		scene::ISceneNode* node = table.find(it->getKey());
		if (!node) {
			printf("Not found 2 %s\n", it->getKey().c_str());
			continue;
		}
		// A node named "root" never takes an animator of its own.
		if (!strcmp(node->getName(), "root") || !it->getValue()) continue;
		if (add)
			node->addAnimator(it->getValue());
		else
			node->removeAnimator(it->getValue());
		// Done on adding and removing alike, so no time remembered from the earlier binding stays
		// in the animator.
		it->getValue()->PreviousTime = FLT_MAX;
	}
}

void CColladaSceneAnimation::attachSceneNode(scene::ISceneNode* root) {
	// Must run before the table below is built, since detaching builds its own. With a null root
	// this call is all that happens.
	detachSceneNode();
	if (!root) return;
	ColladaNodeTable table(root);
	Attached = true;
	root->grab();
	AttachedRoot = root;
	moveAnimators(table, true);
	for (core::map<core::stringc, core::array<f32> >::Iterator it = DefaultMorphWeights.getIterator(); !it.atEnd();
	     it++) {
		scene::ISceneNode* node = table.find(it->getKey());
		if (!node) {
			printf("Not found 0\n");
			continue;
		}
		if (node->getType() != scene::ESNT_ANIMATED_MESH) continue;
		// Weights go only to meshes that have hardware skinning data; others are passed over
		// silently.
		if (scene::SHMSpecial* special = static_cast<scene::IAnimatedMeshSceneNode*>(node)->getHardwareSkinningData())
			special->setMorphWeights(it->getValue());
	}
	for (core::map<core::stringc, core::matrix4>::Iterator it = NodeMatrices.getIterator(); !it.atEnd(); it++) {
		scene::ISceneNode* node = table.find(it->getKey());
		if (!node) {
			printf("Not found 1\n");
			continue;
		}
		const core::matrix4& m = it->getValue();
		// The translation is in elements 3, 7 and 11 of the stored matrix.
		const core::vector3df position(m[3], m[7], m[11]);
		switch (node->getType()) {
		case scene::ESNT_DUMMY_TRANSFORMATION:
			// This node type takes the whole matrix. It is written through a reference, so the
			// change has to be flagged by hand.
			static_cast<scene::IDummyTransformationSceneNode*>(node)->getRelativeTransformationMatrix() = m;
			node->setTransformationChanged(true);
			break;
		case scene::ESNT_CAMERA: {
			core::vector3df r = m.getRotationDegrees();
			// Cameras get the X angle negated and a half turn about Y: (10, 30, 0) becomes (-10,
			// 210, 0).
			r.X = -r.X;
			r.Y = r.Y + 180.f;
			node->setPosition(position);
			node->setRotation(r);
			break;
		}
		default:
			// Only position and rotation are carried over; any scale in the matrix is not applied.
			node->setPosition(position);
			node->setRotation(m.getRotationDegrees());
			break;
		}
	}
}

void CColladaSceneAnimation::detachSceneNode() {
	Attached = false;
	if (!AttachedRoot) return;
	{
		// The inner block ends the table, whose pointers lead into the subtree, before the root's
		// reference is released.
		ColladaNodeTable table(AttachedRoot);
		moveAnimators(table, false);
	}
	// The animators are off the nodes before the subtree may go.
	AttachedRoot->drop();
	AttachedRoot = 0;
}

// Works from AttachedRoot, not Attached, so it also runs on a clone that was never attached
// itself. The table is rebuilt from the whole subtree on each call.
void CColladaSceneAnimation::animateSceneNodes() {
	if (!AttachedRoot) return;
	ColladaNodeTable table(AttachedRoot);
	for (AnimatorMap::Iterator it = Animators.getIterator(); !it.atEnd(); it++) {
		scene::ISceneNode* node = table.find(it->getKey());
		if (node && it->getValue()) it->getValue()->animateNode(node, 0);
	}
}

IColladaSceneAnimation* CColladaSceneAnimation::clone() {
	CColladaSceneAnimation* c = new CColladaSceneAnimation(SceneManager);
	// The clone shares the root with its own reference, but Attached stays false and its animators
	// are not added to the nodes, so controlUpdate does nothing until attachSceneNode is called.
	c->AttachedRoot = AttachedRoot;
	if (AttachedRoot) AttachedRoot->grab();
	c->NodeNames = NodeNames;
	for (AnimatorMap::Iterator it = Animators.getIterator(); !it.atEnd(); it++) {
		if (!it->getValue()) continue;
		CColladaSceneNodeAnimator* a = static_cast<CColladaSceneNodeAnimator*>(it->getValue()->createClone(0, 0));
		// Each copied animator is moved to the clone's own time control, so the two animations
		// play independently.
		a->setTimeControl(c->TimeControl);
		c->Animators.insert(it->getKey(), a);  // the clone's one reference
	}
	for (core::map<core::stringc, core::array<f32> >::Iterator it = DefaultMorphWeights.getIterator(); !it.atEnd();
	     it++)
		c->DefaultMorphWeights.insert(it->getKey(), it->getValue());
	c->TimeControl->copyTimeFrom(*TimeControl);
	return c;
}

u32 CColladaSceneAnimation::getSceneNodeNameCount() {
	return NodeNames.size();
}

core::stringc CColladaSceneAnimation::getSceneNodeName(u32 index) {
	return index < NodeNames.size() ? NodeNames[index] : core::stringc();
}

// The pointer is returned without an added reference; a caller that keeps it must grab it. Null
// means an unknown name or an entry without an animator.
CColladaSceneNodeAnimator* CColladaSceneAnimation::getSceneNodeAnimatorFromNodeName(const core::stringc& name) {
	AnimatorMap::Node* n = Animators.find(name);
	return n ? n->getValue() : 0;
}

void CColladaSceneAnimation::addSceneNodeAnimator(IColladaSceneAnimation* other, const c8* name) {
	if (!other || !name) return;
	CColladaSceneNodeAnimator* a = other->getSceneNodeAnimatorFromNodeName(name);
	if (!a) {
		printf("not found animation '%s\n", name);
		return;
	}
	a->grab();  // held across the replacement, which may release it
	AnimatorMap::Node* n = Animators.find(name);
	if (n) {
		if (n->getValue()) n->getValue()->drop();
		n->setValue(a);
	} else {
		Animators.insert(name, a);
	}
	// The animator is shared, not copied, so from here on it follows this object's time in `other`
	// as well. It is not added to a node here; attachSceneNode does that.
	a->setTimeControl(TimeControl);
	if (CColladaSceneAnimation* o = dynamic_cast<CColladaSceneAnimation*>(other))
		TimeControl->copyTimeFrom(*o->TimeControl);
}

void CColladaSceneAnimation::setTimeRange(f32 start, f32 end) {
	TimeControl->StartTime = start;
	// The loop start is reset with the range, so setLoopStartTime has to be called after this.
	TimeControl->LoopStartTime = start;
	TimeControl->EndTime = end;
}

void CColladaSceneAnimation::setLoopStartTime(f32 time) {
	TimeControl->LoopStartTime = time;
}

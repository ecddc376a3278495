/*
 * Mixes several animations on one scene by keeping one blend animator per node name and hanging
 * those animators on the nodes of the attached subtree. Adding or removing an animation takes the
 * blenders off the nodes, rebuilds their child lists and puts them back; the scene then runs them
 * as ordinary node animators. Animations and AnimationWeights are parallel arrays, and child i of
 * a blender stands for entry i of both, so a change to one has to reach the others.
 */
#include "qd2/animation/CColladaSceneAnimationBlend.h"

#include "qd2/animation/CColladaSceneAnimation.h"

using namespace irr;

// The placeholder is a blender without children, whose animateNode returns before touching the
// node, so a single one can fill in wherever an animation does not drive a node.
CColladaSceneAnimationBlend::CColladaSceneAnimationBlend(scene::ISceneManager* sceneManager)
    : SceneManager(sceneManager), AttachedRoot(0), Placeholder(new CColladaSceneNodeAnimatorMotionBlend) {}

CColladaSceneAnimationBlend::~CColladaSceneAnimationBlend() {
	// Detaching comes first because it walks NodeBlenders, which clearAnimations empties.
	detachSceneNode();
	clearAnimations();
	Placeholder->drop();
}

void CColladaSceneAnimationBlend::rebuildBlenders() {
	for (u32 n = 0; n < NodeNames.size(); ++n) {
		BlenderMap::Node* entry = NodeBlenders.find(NodeNames[n]);
		if (!entry) continue;
		CColladaSceneNodeAnimatorMotionBlend* blender = entry->getValue();
		blender->clearAnimators();
		for (u32 i = 0; i < Animations.size(); ++i) {
			CColladaSceneNodeAnimator* a =
				Animations[i] ? Animations[i]->getSceneNodeAnimatorFromNodeName(NodeNames[n]) : 0;
			// The placeholder fills the slot so that later children keep their index. If the
			// second of three animations lacks this node, weights 0.5, 0.3, 0.2 become 0.5, 0,
			// 0.2.
			blender->addAnimator(a ? a : Placeholder);
			blender->setAnimatorWeight(i, a ? AnimationWeights[i] : 0.f);
		}
	}
}

void CColladaSceneAnimationBlend::releaseBlenders() {
	for (BlenderMap::Iterator it = NodeBlenders.getIterator(); !it.atEnd(); it++) it->getValue()->drop();
	NodeBlenders.clear();
	NodeNames.clear();
}

void CColladaSceneAnimationBlend::addAnimation(IColladaSceneAnimation* animation) {
	// Null is accepted and still takes a slot. A new entry starts at weight 0 and does not show in
	// a mix with weighted ones until setAnimationWeight changes that.
	if (animation) animation->grab();
	Animations.push_back(animation);
	AnimationWeights.push_back(0.f);
	if (animation) {
		for (u32 i = 0; i < animation->getSceneNodeNameCount(); ++i) {
			const core::stringc name = animation->getSceneNodeName(i);
			if (NodeBlenders.find(name)) continue;
			NodeBlenders.insert(name, new CColladaSceneNodeAnimatorMotionBlend);
			NodeNames.push_back(name);
		}
	}
	if (AttachedRoot) moveBlenders(false);
	rebuildBlenders();
	if (AttachedRoot) moveBlenders(true);
}

void CColladaSceneAnimationBlend::removeAnimation(IColladaSceneAnimation* animation) {
	s32 index = -1;
	for (u32 i = 0; i < Animations.size() && index < 0; ++i)
		if (Animations[i] == animation) index = s32(i);
	if (index < 0) return;
	if (AttachedRoot) moveBlenders(false);
	// The list may hold the last reference, and the names are still read below, so one more is
	// held until the end.
	if (animation) animation->grab();
	if (Animations[index]) Animations[index]->drop();
	// Later animations move down one index and their weights with them: removing index 1 from
	// weights 0.2, 0.5, 0.3 leaves 0.2, 0.3.
	Animations.erase(index);
	AnimationWeights.erase(index);
	if (animation) {
		for (u32 i = 0; i < animation->getSceneNodeNameCount(); ++i) {
			const core::stringc name = animation->getSceneNodeName(i);
			bool driven = false;
			// A blender goes only when no remaining animation has an animator for its name.
			for (u32 k = 0; k < Animations.size() && !driven; ++k)
				driven = Animations[k] && Animations[k]->getSceneNodeAnimatorFromNodeName(name);
			if (driven) continue;
			if (BlenderMap::Node* entry = NodeBlenders.find(name)) {
				entry->getValue()->drop();
				NodeBlenders.remove(name);
			}
			// Irrlicht's binary_search on a non-const array sorts it first, so the indices
			// getSceneNodeName answers to can change here.
			const s32 at = NodeNames.binary_search(name);
			if (at >= 0) NodeNames.erase(at);
		}
	}
	rebuildBlenders();
	if (AttachedRoot) moveBlenders(true);
	if (animation) animation->drop();
}

void CColladaSceneAnimationBlend::clearAnimations() {
	// The blenders come off the nodes while the map still lists them; releaseBlenders empties it.
	if (AttachedRoot) moveBlenders(false);
	releaseBlenders();
	for (u32 i = 0; i < Animations.size(); ++i)
		if (Animations[i]) Animations[i]->drop();
	Animations.clear();
	AnimationWeights.clear();
	if (AttachedRoot) moveBlenders(true);
}

IColladaSceneAnimation* CColladaSceneAnimationBlend::getAnimation(u32 index) {
	return index < Animations.size() ? Animations[index] : 0;
}

void CColladaSceneAnimationBlend::setAnimationWeight(u32 index, f32 weight) {
	if (index >= AnimationWeights.size()) return;
	// Stored even if no blender takes it now, since rebuildBlenders reads the weights from here.
	AnimationWeights[index] = weight;
	for (BlenderMap::Iterator it = NodeBlenders.getIterator(); !it.atEnd(); it++) {
		CColladaSceneNodeAnimator* child = it->getValue()->getAnimator(index);
		if (child && child != Placeholder) it->getValue()->setAnimatorWeight(index, weight);
	}
}

f32 CColladaSceneAnimationBlend::getAnimationWeight(u32 index) {
	return index < AnimationWeights.size() ? AnimationWeights[index] : 0.f;
}

void CColladaSceneAnimationBlend::controlUpdate(u32 timeMs) {
	// Weights play no part here: an animation at weight 0 keeps advancing.
	for (u32 i = 0; i < Animations.size(); ++i)
		if (Animations[i]) Animations[i]->controlUpdate(timeMs);
}

void CColladaSceneAnimationBlend::moveBlenders(bool add) {
	for (BlenderMap::Iterator it = NodeBlenders.getIterator(); !it.atEnd(); it++) {
		scene::ISceneNode* node = ColladaFindNode(AttachedRoot, it->getKey());
		if (!node) continue;
		if (add)
			node->addAnimator(it->getValue());
		else
			node->removeAnimator(it->getValue());
	}
}

void CColladaSceneAnimationBlend::attachSceneNode(scene::ISceneNode* root) {
	detachSceneNode();
	if (!root) return;
	root->grab();
	AttachedRoot = root;
	moveBlenders(true);
}

void CColladaSceneAnimationBlend::detachSceneNode() {
	if (!AttachedRoot) return;
	moveBlenders(false);
	// The animators are off the nodes before the subtree may go.
	AttachedRoot->drop();
	AttachedRoot = 0;
}

IColladaSceneAnimation* CColladaSceneAnimationBlend::clone() {
	CColladaSceneAnimationBlend* c = new CColladaSceneAnimationBlend(SceneManager);
	c->AttachedRoot = AttachedRoot;
	if (AttachedRoot) AttachedRoot->grab();
	// The clone shares the contained animations, one reference each, so both play at the same
	// times; its weights are its own copy.
	c->Animations = Animations;
	for (u32 i = 0; i < Animations.size(); ++i)
		if (Animations[i]) Animations[i]->grab();
	c->AnimationWeights = AnimationWeights;
	c->NodeNames = NodeNames;
	for (BlenderMap::Iterator it = NodeBlenders.getIterator(); !it.atEnd(); it++)
		c->NodeBlenders.insert(it->getKey(),
			static_cast<CColladaSceneNodeAnimatorMotionBlend*>(it->getValue()->createClone(0, 0)));
	return c;
}

core::stringc CColladaSceneAnimationBlend::getSceneNodeName(u32 index) {
	return index < NodeNames.size() ? NodeNames[index] : core::stringc();
}

CColladaSceneNodeAnimator* CColladaSceneAnimationBlend::getSceneNodeAnimatorFromNodeName(const core::stringc& name) {
	BlenderMap::Node* n = NodeBlenders.find(name);
	return n ? n->getValue() : 0;
}

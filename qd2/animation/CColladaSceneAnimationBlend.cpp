#include "qd2/animation/CColladaSceneAnimationBlend.h"

#include "qd2/animation/CColladaSceneAnimation.h"

using namespace irr;

CColladaSceneAnimationBlend::CColladaSceneAnimationBlend(scene::ISceneManager* sceneManager)
    : SceneManager(sceneManager), AttachedRoot(0), Placeholder(new CColladaSceneNodeAnimatorMotionBlend) {}

CColladaSceneAnimationBlend::~CColladaSceneAnimationBlend() {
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
	rebuildBlenders();
	if (AttachedRoot) {
		scene::ISceneNode* root = AttachedRoot;
		detachSceneNode();
		attachSceneNode(root);
	}
}

void CColladaSceneAnimationBlend::removeAnimation(IColladaSceneAnimation* animation) {
	s32 index = -1;
	for (u32 i = 0; i < Animations.size() && index < 0; ++i)
		if (Animations[i] == animation) index = s32(i);
	if (index < 0) return;
	scene::ISceneNode* root = AttachedRoot;
	detachSceneNode();
	if (animation) animation->grab();
	if (Animations[index]) Animations[index]->drop();
	Animations.erase(index);
	AnimationWeights.erase(index);
	if (animation) {
		for (u32 i = 0; i < animation->getSceneNodeNameCount(); ++i) {
			const core::stringc name = animation->getSceneNodeName(i);
			bool driven = false;
			for (u32 k = 0; k < Animations.size() && !driven; ++k)
				driven = Animations[k] && Animations[k]->getSceneNodeAnimatorFromNodeName(name);
			if (driven) continue;
			if (BlenderMap::Node* entry = NodeBlenders.find(name)) {
				entry->getValue()->drop();
				NodeBlenders.remove(name);
			}
			const s32 at = NodeNames.binary_search(name);
			if (at >= 0) NodeNames.erase(at);
		}
	}
	rebuildBlenders();
	if (root) attachSceneNode(root);
	if (animation) animation->drop();
}

void CColladaSceneAnimationBlend::clearAnimations() {
	scene::ISceneNode* root = AttachedRoot;
	detachSceneNode();
	releaseBlenders();
	for (u32 i = 0; i < Animations.size(); ++i)
		if (Animations[i]) Animations[i]->drop();
	Animations.clear();
	AnimationWeights.clear();
	if (root) attachSceneNode(root);
}

IColladaSceneAnimation* CColladaSceneAnimationBlend::getAnimation(u32 index) {
	return index < Animations.size() ? Animations[index] : 0;
}

void CColladaSceneAnimationBlend::setAnimationWeight(u32 index, f32 weight) {
	if (index >= AnimationWeights.size()) return;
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
	for (u32 i = 0; i < Animations.size(); ++i)
		if (Animations[i]) Animations[i]->controlUpdate(timeMs);
}

void CColladaSceneAnimationBlend::attachSceneNode(scene::ISceneNode* root) {
	detachSceneNode();
	if (!root) return;
	AttachedRoot = root;
	for (BlenderMap::Iterator it = NodeBlenders.getIterator(); !it.atEnd(); it++)
		if (scene::ISceneNode* node = ColladaFindNode(root, it->getKey())) node->addAnimator(it->getValue());
}

void CColladaSceneAnimationBlend::detachSceneNode() {
	if (!AttachedRoot) return;
	for (BlenderMap::Iterator it = NodeBlenders.getIterator(); !it.atEnd(); it++)
		if (scene::ISceneNode* node = ColladaFindNode(AttachedRoot, it->getKey())) node->removeAnimator(it->getValue());
	AttachedRoot = 0;
}

IColladaSceneAnimation* CColladaSceneAnimationBlend::clone() {
	CColladaSceneAnimationBlend* c = new CColladaSceneAnimationBlend(SceneManager);
	c->AttachedRoot = AttachedRoot;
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

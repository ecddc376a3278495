// A null-device scene for the animation tests and small builders of motion
// animators whose node matrix is a translation, a scale or an Euler rotation.
#pragma once

#include <gtest/gtest.h>

#include <irrlicht.h>

#include "qd2/animation/CColladaSceneAnimation.h"

namespace animtest {

class SceneTest : public ::testing::Test {
protected:
	void SetUp() override {
		dev = irr::createDevice(irr::video::EDT_NULL);
		ASSERT_TRUE(dev);
		smgr = dev->getSceneManager();
		root = smgr->addEmptySceneNode();
		root->setName("scene");
	}
	void TearDown() override { dev->drop(); }

	irr::scene::IDummyTransformationSceneNode* Dummy(const char* name, irr::scene::ISceneNode* parent = 0) {
		irr::scene::IDummyTransformationSceneNode* n = smgr->addDummyTransformationSceneNode(parent ? parent : root);
		n->setName(name);
		return n;
	}
	irr::core::matrix4& Rel(irr::scene::IDummyTransformationSceneNode* n) {
		return n->getRelativeTransformationMatrix();
	}

	irr::IrrlichtDevice* dev = nullptr;
	irr::scene::ISceneManager* smgr = nullptr;
	irr::scene::ISceneNode* root = nullptr;
};

// A motion animator over one element of `type` with the given values and no
// curves; the caller owns the one reference.
inline CColladaSceneNodeAnimatorMotion* Fixed(SColladaTimeControl* tc, irr::u32 type, irr::f32 a, irr::f32 b,
	irr::f32 c) {
	irr::core::array<SColladaTransform> list;
	SColladaTransform t;
	t.Type = type;
	t.Values[0] = a;
	t.Values[1] = b;
	t.Values[2] = c;
	t.Recompute = 1;
	list.push_back(t);
	return new CColladaSceneNodeAnimatorMotion(tc, list);
}

// A motion animator translating along x from x0 at time 0 to x1 at time 1.
inline CColladaSceneNodeAnimatorMotion* Moving(SColladaTimeControl* tc, irr::f32 x0, irr::f32 x1) {
	CColladaSceneNodeAnimatorMotion* m = Fixed(tc, ECTT_TRANSLATE, x0, 0, 0);
	CColladaAttachAnimationMotionCurve& c = m->addCurve(0, 0);
	c.Sampler.Stride = 1;
	c.Sampler.Inputs.push_back(0);
	c.Sampler.Inputs.push_back(1);
	c.Sampler.Outputs.push_back(x0);
	c.Sampler.Outputs.push_back(x1);
	c.Sampler.Interpolations.push_back(ECI_LINEAR);
	return m;
}

// Registers `a` under `name` and drops the caller's reference.
inline void Register(CColladaSceneAnimation* anim, const char* name, CColladaSceneNodeAnimator* a) {
	anim->setAnimator(name, a);
	a->drop();
}

}  // namespace animtest

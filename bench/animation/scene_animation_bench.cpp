// One frame of a scene animation driving 64 dummy nodes, each with three
// rotation elements and a curve of 30 keys on each angle plus a
// translation: the scene's animation pass after the time moved on, alone and
// as one half of a two-animation blend.  The counter "ns/node" is the cost
// per animated node.
#include <benchmark/benchmark.h>

#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/animation/CColladaSceneAnimationBlend.h"

namespace {

using irr::f32;
using irr::u32;

const u32 kNodes = 64;
const u32 kKeys = 30;

CColladaSceneAnimation* MakeAnimation(f32 phase) {
	CColladaSceneAnimation* a = new CColladaSceneAnimation(nullptr);
	a->setTimeRange(0, 1);
	a->controlSetLoopFlag(true);
	for (u32 n = 0; n < kNodes; ++n) {
		irr::core::array<SColladaTransform> list;
		SColladaTransform t;
		t.Type = ECTT_TRANSLATE;
		t.Values[0] = f32(n);
		t.Recompute = 1;
		list.push_back(t);
		const f32 axes[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
		for (auto& ax : axes) {
			SColladaTransform r;
			r.Type = ECTT_ROTATE;
			for (int i = 0; i < 3; ++i) r.Values[i] = ax[i];
			r.Recompute = 1;
			list.push_back(r);
		}
		CColladaSceneNodeAnimatorMotion* m = new CColladaSceneNodeAnimatorMotion(a->TimeControl, list);
		for (u32 e = 1; e <= 3; ++e) {
			SColladaSampler& s = m->addCurve(e, 3).Sampler;
			s.Stride = 1;
			s.Interpolations.push_back(ECI_LINEAR);
			for (u32 k = 0; k < kKeys; ++k) {
				s.Inputs.push_back(f32(k) / (kKeys - 1));
				s.Outputs.push_back(f32((k * 37 + n * 11 + e * 5) % 360) + phase);
			}
		}
		irr::core::stringc name("node");
		name += n;
		a->setAnimator(name, m);
		m->drop();
	}
	return a;
}

struct Scene {
	Scene() {
		dev = irr::createDevice(irr::video::EDT_NULL);
		smgr = dev->getSceneManager();
		root = smgr->addEmptySceneNode();
		for (u32 n = 0; n < kNodes; ++n) {
			irr::core::stringc name("node");
			name += n;
			smgr->addDummyTransformationSceneNode(root)->setName(name.c_str());
		}
	}
	~Scene() { dev->drop(); }
	irr::IrrlichtDevice* dev;
	irr::scene::ISceneManager* smgr;
	irr::scene::ISceneNode* root;
};

void Frames(benchmark::State& state, IColladaSceneAnimation* played, Scene& scene) {
	u32 ms = 0;
	for (auto _ : state) {
		ms += 16;
		played->controlUpdate(ms);
		scene.root->OnAnimate(ms);
	}
	state.counters["ns/node"] = benchmark::Counter(double(state.iterations()) * kNodes,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SceneAnimationFrame(benchmark::State& state) {
	Scene scene;
	CColladaSceneAnimation* a = MakeAnimation(0);
	a->attachSceneNode(scene.root);
	Frames(state, a, scene);
	a->detachSceneNode();
	a->drop();
}
BENCHMARK(BM_SceneAnimationFrame);

void BM_BlendOfTwoFrame(benchmark::State& state) {
	Scene scene;
	CColladaSceneAnimation* a = MakeAnimation(0);
	CColladaSceneAnimation* b = MakeAnimation(45);
	// A blend's animations advance only while they count as attached; the
	// blend's own animators stand on the nodes instead of theirs.
	a->Attached = b->Attached = true;
	CColladaSceneAnimationBlend* blend = new CColladaSceneAnimationBlend(scene.smgr);
	blend->addAnimation(a);
	blend->addAnimation(b);
	blend->setAnimationWeight(0, 0.5f);
	blend->setAnimationWeight(1, 0.5f);
	blend->attachSceneNode(scene.root);
	Frames(state, blend, scene);
	blend->drop();
	a->drop();
	b->drop();
}
BENCHMARK(BM_BlendOfTwoFrame);

}  // namespace

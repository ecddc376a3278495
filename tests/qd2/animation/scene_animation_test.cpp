// Time records, node animators and scene animations on null-device scenes.
#include <cfloat>
#include <cmath>
#include <string>

#include "qd2/animation/CColladaSceneAnimationBlend.h"
#include "qd2/collada/CSkinnedMeshCollada.h"
#include "tests/qd2/animation/animation_scene.h"

using namespace irr;
using animtest::Fixed;
using animtest::Moving;
using animtest::Register;

// Each row fills a fresh record and reads the time back through an animator. Without looping the
// time is clamped to Start..End. With looping it wraps between LoopStart and End: in "loop start
// inside" the loop from 1 to 4 is 3 long, so time 6 gives 1 + (6 - 1) mod 3 = 3. Times below the
// loop start wrap upwards: in "start above time" 0 lies 2 below the start, which in a loop of 3
// lands on 2 + 1 = 3.
TEST(ColladaTimeControl, RelativeAndEffectiveTimes) {
	struct Case {
		const char* Name;
		bool Loop;
		f32 Start, End, LoopStart, Time;
		f32 Effective;
	} cases[] = {
	    {"clamped above", false, 1, 3, 1, 5, 3},
	    {"clamped below", false, 1, 3, 1, -1, 1},
	    {"loop", true, 0, 2, 0, 5, 1},
	    {"loop negative", true, 0, 2, 0, -0.5f, 1.5f},
	    {"loop start inside", true, 0, 4, 1, 6, 3},
	    {"start above time", true, 2, 5, 2, 0, 3},
	    {"empty looping range", true, 2, 2, 2, 7, 2},
	    {"far negative time", true, 0, 1, 0, -1e7f, 0},
	    // A loop start at or after the end leaves nothing to loop: played once.
	    {"loop start at the end", true, 0, 2, 2, 5, 2},
	    {"loop start after the end", true, 0, 2, 3, 5, 2},
	    {"loop start not a number", true, 0, 2, NAN, 5, 2},
	    {"loop start after the end, inside", true, 0, 2, 3, 1.5f, 1.5f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.Name);
		SColladaTimeControl* tc = new SColladaTimeControl;
		tc->Loop = c.Loop;
		tc->StartTime = c.Start;
		tc->EndTime = c.End;
		tc->LoopStartTime = c.LoopStart;
		tc->Time = c.Time;
		CColladaSceneNodeAnimatorMotionBlend a;
		a.setTimeControl(tc);
		// The test lets go of its reference before the time is read, so the animator must hold one
		// of its own.
		tc->drop();
		EXPECT_NEAR(a.getCurrentTime(), c.Effective, 1e-5f);
	}
	// An animator that was never given a record has no time to follow and answers 0.
	CColladaSceneNodeAnimatorMotionBlend none;
	EXPECT_EQ(none.getCurrentTime(), 0.f);
}

// Walks one animation through its control calls. Updates take ticks in milliseconds, and the time
// advances by the difference from the previous tick times the speed ratio. The steps build on each
// other: each expected time depends on which earlier ticks were kept.
TEST(ColladaSceneAnimationTime, ControlOperations) {
	CColladaSceneAnimation a(nullptr);
	// Never attached: no update advances.
	a.setTimeRange(0, 10);
	a.controlUpdate(100);
	a.controlUpdate(200);
	EXPECT_EQ(a.controlGetTimePos(), 0.f);

	{
		IrrlichtDevice* dev = createDevice(video::EDT_NULL);
		scene::ISceneNode* root = dev->getSceneManager()->addEmptySceneNode();
		// A new animation (range -1 to -1) attached keeps time 0 and is at its end.
		CColladaSceneAnimation fresh(nullptr);
		fresh.attachSceneNode(root);
		fresh.controlUpdate(5);
		fresh.controlUpdate(500);
		EXPECT_EQ(fresh.TimeControl->Time, 0.f);
		EXPECT_TRUE(fresh.controlIsEnd());
		fresh.detachSceneNode();

		// 16 ms at speed 2 give 0.032; the first update gives 0.
		a.attachSceneNode(root);
		a.controlSetSpeedRatio(2);
		// The ticks 100 and 200 passed before attaching must not have been kept. If 200 had been,
		// this update would add 800 ms at speed 2, which is 1.6, instead of leaving the time at 0.
		a.controlUpdate(1000);
		EXPECT_EQ(a.TimeControl->Time, 0.f);
		a.controlUpdate(1016);
		EXPECT_NEAR(a.TimeControl->Time, 0.032f, 1e-6f);
		// Paused: no advance, and playing again restarts from the next tick.
		a.controlPause();
		a.controlUpdate(2000);
		a.controlPlayStart();
		// Had the tick from before the pause been kept, this update would add about two seconds at
		// speed 2. It only sets a new starting tick, 3000.
		a.controlUpdate(3000);
		EXPECT_NEAR(a.TimeControl->Time, 0.032f, 1e-6f);
		// Detached: no advance.
		a.detachSceneNode();
		a.controlUpdate(4000);
		EXPECT_NEAR(a.TimeControl->Time, 0.032f, 1e-6f);
		// Attached again, the tick kept from before counts.
		a.attachSceneNode(root);
		// The kept tick is 3000, because the update to 4000 was ignored while detached. 3100 -
		// 3000 is 100 ms, and at speed 2 that adds 0.2.
		a.controlUpdate(3100);
		EXPECT_NEAR(a.TimeControl->Time, 0.032f + 0.2f, 1e-5f);
		a.detachSceneNode();
		dev->drop();
	}

	// Range (1, 3), not looping: position 5 reads 2 with 3 over.
	a.setTimeRange(1, 3);
	// Positions count from the start of the range and are read back limited to its length, 3 - 1 =
	// 2. What lies beyond is the over time: 5 - 2 = 3.
	a.controlSetTimePos(5);
	EXPECT_EQ(a.controlGetTimePos(), 2.f);
	EXPECT_EQ(a.controlGetOverTime(), 3.f);
	EXPECT_TRUE(a.controlIsEnd());
	// Below the range the over time is the negative distance to 0, so its sign tells on which side
	// the position lies.
	a.controlSetTimePos(-0.5f);
	EXPECT_EQ(a.controlGetOverTime(), -0.5f);
	// Backwards: at the end once the time drops below 0.
	a.controlSetSpeedRatio(-1);
	a.controlSetTimePos(0.5f);
	EXPECT_FALSE(a.controlIsEnd());
	a.controlSetTimePos(-0.01f);
	EXPECT_TRUE(a.controlIsEnd());
	// The position is still -0.01 with a negative speed; the loop flag alone turns the answer,
	// since a looping animation has no end to reach.
	a.controlSetLoopFlag(true);
	EXPECT_FALSE(a.controlIsEnd());
	EXPECT_EQ(a.controlGetTimeLength(), 2.f);
}

// Adds nothing to the base fixture; the motion, blend and morph animator tests below share its
// scene, with smgr and root.
class ColladaMotion : public animtest::SceneTest {};

// The same kind of animator writes its matrix differently depending on the node it is given: a
// camera takes a position and a target, an ordinary node takes separate scale, rotation and
// position, and a dummy node takes the matrix itself.
TEST_F(ColladaMotion, NodeKindsReceiveTheMatrix) {
	SColladaTimeControl* tc = new SColladaTimeControl;
	// Camera: position (1, 2, 3), looking along its local -Z to (1, 2, 2).
	scene::ICameraSceneNode* cam = smgr->addCameraSceneNode(root);
	CColladaSceneNodeAnimatorMotion* move = Fixed(tc, ECTT_TRANSLATE, 1, 2, 3);
	move->animateNode(cam, 0);
	EXPECT_EQ(cam->getPosition(), core::vector3df(1, 2, 3));
	EXPECT_EQ(cam->getTarget(), core::vector3df(1, 2, 2));
	// A look-at element aims the camera from its eye at its target.
	core::array<SColladaTransform> look;
	look.push_back(SColladaTransform());
	look[0].Type = ECTT_LOOKAT;
	// Three triples: the eye (0, 3, 5), the target (4, 3, 5) and the up direction (0, 1, 0).
	const f32 v[9] = {0, 3, 5, 4, 3, 5, 0, 1, 0};
	for (int i = 0; i < 9; ++i) look[0].Values[i] = v[i];
	look[0].Recompute = 1;
	CColladaSceneNodeAnimatorMotion aim(tc, look);
	aim.animateNode(cam, 0);
	EXPECT_TRUE(cam->getPosition().equals(core::vector3df(0, 3, 5), 1e-5f));
	// The camera target lies one unit from the eye along the view direction, not at the element's
	// own target. From (0, 3, 5) towards (4, 3, 5) the unit step is (1, 0, 0), giving (1, 3, 5).
	EXPECT_TRUE(cam->getTarget().equals(core::vector3df(1, 3, 5), 1e-5f));

	// Other nodes: scale -2 is applied as 2, position and rotation follow.
	scene::ISceneNode* empty = smgr->addEmptySceneNode(root);
	CColladaSceneNodeAnimatorMotion* scale = Fixed(tc, ECTT_SCALE, -2, 3, 1);
	scale->animateNode(empty, 0);
	EXPECT_EQ(empty->getScale(), core::vector3df(2, 3, 1));
	CColladaSceneNodeAnimatorMotion* turn = Fixed(tc, ECTT_ROTATION_DEGREES, 0, 0, 30);
	turn->animateNode(empty, 0);
	// The rotation animator carries no scale, yet the earlier (2, 3, 1) is gone: all parts of the
	// matrix are applied on each call, so one animator overwrites what another left behind.
	EXPECT_TRUE(empty->getScale().equals(core::vector3df(1, 1, 1), 1e-5f));
	// Only the size of the angle is compared; its sign depends on the handedness of the rotation
	// convention.
	EXPECT_NEAR(std::fabs(empty->getRotation().Z), 30.f, 1e-3f);

	// Dummy node: the matrix itself, flagged as changed, once per time.
	scene::IDummyTransformationSceneNode* d = Dummy("d");
	CColladaSceneNodeAnimatorMotion* moving = Moving(tc, 0, 10);
	tc->StartTime = 0;
	tc->EndTime = 1;
	tc->Time = 0.5f;
	// The time argument stays 0 in all these calls. The result follows tc->Time instead: halfway
	// through the range 0 to 1, the move from 0 to 10 stands at 5.
	moving->animateNode(d, 0);
	EXPECT_EQ(Rel(d)[3], 5.f);
	// A value no evaluation would produce, so that any write by the next call shows.
	Rel(d)[3] = 99;
	moving->animateNode(d, 0);
	EXPECT_EQ(Rel(d)[3], 99.f) << "an unchanged time touches nothing";
	tc->Time = 1;
	moving->animateNode(d, 0);
	EXPECT_EQ(Rel(d)[3], 10.f);

	// A clone has its own elements and follows the same record.
	CColladaSceneNodeAnimatorMotion* copy = static_cast<CColladaSceneNodeAnimatorMotion*>(moving->createClone(0));
	// A curve writes through a pointer to its target element. The clone's curve has to point into
	// the clone's own Transforms, or animating the copy would change the original.
	EXPECT_EQ(copy->Curves[0].getTarget(), &copy->Transforms[0]);
	tc->Time = 0;
	copy->animateNode(d, 0);
	EXPECT_EQ(Rel(d)[3], 0.f);
	// The original keeps the 10 from its last evaluation at time 1, although the copy has just
	// been evaluated at time 0.
	EXPECT_EQ(moving->Transforms[0].Values[0], 10.f);
	for (scene::ISceneNodeAnimator* a : {(scene::ISceneNodeAnimator*)move, (scene::ISceneNodeAnimator*)scale,
	                                     (scene::ISceneNodeAnimator*)turn, (scene::ISceneNodeAnimator*)moving,
	                                     (scene::ISceneNodeAnimator*)copy})
		a->drop();
	tc->drop();
}

// The blend starts from the first child and moves towards each next one by that child's weight
// divided by the sum of the weights so far. For weights 1, 1, 2 and translations 0, 4, 8: 0 + (4 -
// 0) * 1/2 = 2, then 2 + (8 - 2) * 2/4 = 5. The order of the children therefore decides the steps,
// and while the sum is still 0 there is no factor to compute.
TEST_F(ColladaMotion, BlendMixesByRunningWeightedMean) {
	scene::IDummyTransformationSceneNode* d = Dummy("d");
	SColladaTimeControl* tc = new SColladaTimeControl;
	CColladaSceneNodeAnimatorMotion* kids[3] = {Fixed(tc, ECTT_TRANSLATE, 0, 0, 0),
		Fixed(tc, ECTT_TRANSLATE, 4, 0, 0), Fixed(tc, ECTT_TRANSLATE, 8, 0, 0)};
	CColladaSceneNodeAnimatorMotionBlend blend;
	for (auto* k : kids) {
		blend.addAnimator(k);
		// The blend holds the children from here on. The raw pointers in kids stay usable because
		// blend outlives the loops below.
		k->drop();
	}
	struct Case {
		f32 W[3];
		f32 X;
	} cases[] = {
	    {{1, 1, 2}, 5},  // factors 1/2, then 2/4
	    {{0.5f, 0.5f, 0}, 2},
	    {{0, 0, 0}, 0},  // all zero: the first child's transform
	    {{0, 1, 0}, 4},
	    {{0, 0, 1}, 8},
	};
	for (const Case& c : cases) {
		for (u32 i = 0; i < 3; ++i) blend.setAnimatorWeight(i, c.W[i]);
		// The record's time is the same in all cases, and an animator skips a time it has already
		// evaluated. FLT_MAX as the previous time makes each child evaluate again.
		for (auto* k : kids) k->PreviousTime = FLT_MAX;
		blend.animateNode(d, 0);
		EXPECT_NEAR(Rel(d)[3], c.X, 1e-5f) << c.W[0] << " " << c.W[1] << " " << c.W[2];
		// Mixing pure translations must leave the axes of the matrix at unit length.
		EXPECT_NEAR(Rel(d)[0], 1.f, 1e-5f);
	}
	// Rotations mix by slerp: half of 0 and 90 degrees about Z is 45.
	CColladaSceneNodeAnimatorMotionBlend turn;
	CColladaSceneNodeAnimatorMotion* r0 = Fixed(tc, ECTT_ROTATION_DEGREES, 0, 0, 0);
	CColladaSceneNodeAnimatorMotion* r1 = Fixed(tc, ECTT_ROTATION_DEGREES, 0, 0, 90);
	turn.addAnimator(r0);
	turn.addAnimator(r1);
	r0->drop();
	r1->drop();
	turn.setAnimatorWeight(0, 1);
	turn.setAnimatorWeight(1, 1);
	turn.animateNode(d, 0);
	EXPECT_NEAR(Rel(d)[0], std::cos(core::PI / 4), 1e-4f);
	// The element next to the diagonal holds the sine of the angle, with a sign that depends on
	// the matrix convention, so only its size is checked.
	EXPECT_NEAR(std::fabs(Rel(d)[4]), std::sin(core::PI / 4), 1e-4f);
	// Out-of-range indices are ignored.
	EXPECT_EQ(blend.getAnimator(3), nullptr);
	blend.setAnimatorWeight(7, 1);
	EXPECT_EQ(blend.getAnimatorCount(), 3u);
	tc->drop();
}

// Weights travel in two steps: curves write into the shared Weights, then each weight is copied to
// the slot of the mesh's target with the same name. The mesh has smile at 0 and blink at 1, while
// the animator lists blink, frown, smile, so the order differs and a copy by position would be
// caught.
TEST_F(ColladaMotion, MorphWeightsFollowResolvedNamesOnColladaMeshes) {
	scene::CSkinnedMeshCollada* mesh = new scene::CSkinnedMeshCollada;
	mesh->addMorphTarget("smile");
	mesh->addMorphTarget("blink");
	scene::IAnimatedMeshSceneNode* node = smgr->addAnimatedMeshSceneNode(mesh, root);
	ASSERT_TRUE(node);
	scene::SHMSpecial* special = node->getHardwareSkinningData();
	ASSERT_TRUE(special);
	core::array<f32> three;
	three.set_used(3);
	for (u32 i = 0; i < 3; ++i) three[i] = 0.f;
	// Enough weights for the unresolved mark 0x3E7 to look like an index.
	core::array<f32> many;
	// 0x3E7 is 999, so 1000 entries make it an existing slot. A weight written through an
	// unresolved index would then land in slot 999, which is checked below, instead of being
	// dropped by a range check.
	many.set_used(1000);
	for (u32 i = 0; i < 1000; ++i) many[i] = 0.f;
	special->setMorphWeights(many);

	SColladaTimeControl* tc = new SColladaTimeControl;
	core::array<f32> start;
	start.push_back(0.25f);
	start.push_back(0.5f);
	start.push_back(0.75f);
	CColladaSceneNodeAnimatorMorph* morph = new CColladaSceneNodeAnimatorMorph(tc, start);
	CColladaSceneNodeAnimatorMorph::CSharedMorphData& d = *morph->SharedData;
	const char* names[3] = {"blink", "frown", "smile"};
	for (const char* n : names) {
		// TargetIndices and TargetNames run parallel to the start weights: entry i of each belongs
		// to weight i, so blink goes with 0.25, frown with 0.5 and smile with 0.75.
		d.TargetIndices.push_back(CColladaSceneNodeAnimatorMorph::CSharedMorphData::UNRESOLVED);
		d.TargetNames.push_back(n);
	}
	// This curve drives weight 2, smile. Its single key holds at any time, so it replaces the
	// start value 0.75 with 0.9, while weights 0 and 1 have no curve and keep their start values.
	CColladaAttachAnimationMorphCurve& c = d.addCurve(2);
	c.Sampler.Stride = 1;
	c.Sampler.Inputs.push_back(0);
	c.Sampler.Outputs.push_back(0.9f);
	morph->animateNode(node, 0);
	EXPECT_EQ(d.Weights[2], 0.9f);
	EXPECT_EQ(special->MorphWeights[1], 0.25f);  // blink
	EXPECT_EQ(special->MorphWeights[0], 0.9f);   // smile
	EXPECT_EQ(special->MorphWeights[2], 0.f) << "frown is not a target of the mesh";
	EXPECT_EQ(special->MorphWeights[999], 0.f) << "nor is the unresolved mark an index";
	EXPECT_EQ(d.TargetIndices[1], CColladaSceneNodeAnimatorMorph::CSharedMorphData::UNRESOLVED);

	// On a mesh that is not a COLLADA skinned mesh nothing resolves.
	scene::SMesh* plain = new scene::SMesh;
	scene::SAnimatedMesh* animated = new scene::SAnimatedMesh(plain);
	scene::IAnimatedMeshSceneNode* other = smgr->addAnimatedMeshSceneNode(animated, root);
	CColladaSceneNodeAnimatorMorph* shared = static_cast<CColladaSceneNodeAnimatorMorph*>(morph->createClone(0));
	// Unlike a clone of a motion animator, which has its own elements, a morph clone uses the very
	// same data block, including names, weights and resolved indices.
	EXPECT_EQ(shared->SharedData, morph->SharedData);
	// The indices were resolved against the first mesh. Marking them unresolved again makes the
	// clone look the names up on the other mesh, rather than reuse slots that belong to the first.
	for (u32 i = 0; i < 3; ++i) d.TargetIndices[i] = CColladaSceneNodeAnimatorMorph::CSharedMorphData::UNRESOLVED;
	// A node without skinning data has no morph weights to compare, so the slots are looked at
	// only when it has some.
	if (scene::SHMSpecial* s = other->getHardwareSkinningData()) {
		s->setMorphWeights(three);
		shared->animateNode(other, 0);
		for (u32 i = 0; i < 3; ++i) EXPECT_EQ(s->MorphWeights[i], 0.f);
	}
	EXPECT_EQ(d.TargetIndices[0], CColladaSceneNodeAnimatorMorph::CSharedMorphData::UNRESOLVED);
	shared->drop();
	morph->drop();
	animated->drop();
	plain->drop();
	mesh->drop();
	tc->drop();
}

// Scene fixture for whole animations, which find their nodes by name. Make returns an animation
// with one reference that the test must drop; both of its animators read the animation's own time
// record, so a control call on the animation moves them together.
class ColladaSceneAnimationTest : public animtest::SceneTest {
protected:
	// An animation driving "a" (moving 0 -> 10) and "root" (fixed 7).
	CColladaSceneAnimation* Make() {
		CColladaSceneAnimation* anim = new CColladaSceneAnimation(smgr);
		Register(anim, "a", Moving(anim->TimeControl, 0, 10));
		Register(anim, "root", Fixed(anim->TimeControl, ECTT_TRANSLATE, 7, 0, 0));
		anim->setTimeRange(0, 1);
		return anim;
	}
};

// Attaching searches the tree under the given node for each registered name and hangs the animator
// on the node found. Of two nodes with the same name the later one in depth-first order gets it.
// Names without a node are reported on standard output and do not stop the rest from being
// attached.
TEST_F(ColladaSceneAnimationTest, AttachDetachAndAnimate) {
	scene::IDummyTransformationSceneNode* first = Dummy("a");
	scene::IDummyTransformationSceneNode* second = Dummy("a", first);  // later in depth-first order
	scene::IDummyTransformationSceneNode* r = Dummy("root");
	CColladaSceneAnimation* anim = Make();
	Register(anim, "ghost", Fixed(anim->TimeControl, ECTT_NONE, 0, 0, 0));
	anim->NodeMatrices.set("root", core::matrix4());
	anim->NodeMatrices.set("nowhere", core::matrix4());
	anim->DefaultMorphWeights.set("gone", core::array<f32>());

	testing::internal::CaptureStdout();
	anim->attachSceneNode(root);
	const std::string out = testing::internal::GetCapturedStdout();
	// Three names have no node: the animator's ghost, the matrix's nowhere and the morph weights'
	// gone. Each gives one line; the matrix for root finds its node and gives none.
	EXPECT_EQ(out, "Not found 2 ghost\nNot found 0\nNot found 1\n");
	EXPECT_TRUE(first->getAnimators().empty());
	EXPECT_EQ(second->getAnimators().size(), 1u);
	EXPECT_TRUE(r->getAnimators().empty()) << "a node named root gets no animator";

	anim->controlSetTimePos(0.5f);
	// The scene's own pass runs only animators that hang on nodes. The second "a" moves to 5,
	// halfway from 0 to 10, while the node named root stays at 0.
	smgr->getRootSceneNode()->OnAnimate(0);
	EXPECT_EQ(Rel(second)[3], 5.f);
	EXPECT_EQ(Rel(r)[3], 0.f);
	anim->animateSceneNodes();
	EXPECT_EQ(Rel(r)[3], 7.f) << "animateSceneNodes animates root";

	testing::internal::CaptureStdout();
	anim->detachSceneNode();
	// Detaching looks up the animators' nodes again but not those of the fixed matrices and morph
	// weights, so only ghost is reported this time.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not found 2 ghost\n");
	EXPECT_TRUE(second->getAnimators().empty());
	EXPECT_FALSE(anim->Attached);
	EXPECT_EQ(anim->getSceneNodeName(99), "");
	EXPECT_EQ(anim->getSceneNodeAnimatorFromNodeName("nobody"), nullptr);
	anim->drop();
}

// Fixed matrices are applied once, at attach time, and need no animator. The same matrix is given
// to a camera and to an ordinary node to show where they differ.
TEST_F(ColladaSceneAnimationTest, FixedMatricesAndMorphWeightsOnAttach) {
	scene::ICameraSceneNode* cam = smgr->addCameraSceneNode(root);
	cam->setName("cam");
	scene::ISceneNode* box = smgr->addEmptySceneNode(root);
	box->setName("box");
	CColladaSceneAnimation anim(smgr);
	core::matrix4 m;
	m.setTranslation(core::vector3df(1, 2, 3));
	anim.NodeMatrices.set("cam", m);
	anim.NodeMatrices.set("box", m);
	core::array<f32> w;
	w.push_back(0.f);
	anim.DefaultMorphWeights.set("cam", w);  // not an animated mesh: left alone
	anim.attachSceneNode(root);
	EXPECT_EQ(box->getPosition(), core::vector3df(1, 2, 3));
	EXPECT_EQ(cam->getPosition(), core::vector3df(1, 2, 3));
	// The matrix has no rotation, so the camera looks along its local -Z. An Irrlicht camera with
	// zero rotation faces +Z, hence the half turn about Y.
	EXPECT_NEAR(cam->getRotation().Y, 180.f, 1e-4f);
	anim.detachSceneNode();
}

// Covers two ways to get animators from another animation: clone makes new ones tied to the copy's
// record, while addSceneNodeAnimator shares the same object and ties it to the taker's record.
TEST_F(ColladaSceneAnimationTest, CloneAndAddSceneNodeAnimator) {
	scene::IDummyTransformationSceneNode* a = Dummy("a");
	CColladaSceneAnimation* source = Make();
	source->NodeMatrices.set("a", core::matrix4());
	source->controlSetTimePos(0.25f);
	CColladaSceneAnimation* copy = static_cast<CColladaSceneAnimation*>(source->clone());
	// The clone takes over names, animators and time, but neither the fixed matrices nor the
	// attachment.
	EXPECT_TRUE(copy->NodeMatrices.empty());
	EXPECT_EQ(copy->getSceneNodeNameCount(), 2u);
	EXPECT_EQ(copy->TimeControl->Time, 0.25f);
	EXPECT_FALSE(copy->Attached);
	CColladaSceneNodeAnimator* cloned = copy->getSceneNodeAnimatorFromNodeName("a");
	ASSERT_TRUE(cloned);
	EXPECT_NE(cloned, source->getSceneNodeAnimatorFromNodeName("a"));
	EXPECT_EQ(cloned->getTimeControl(), copy->TimeControl);

	// Taking another animation's animator copies its time record.
	CColladaSceneAnimation* taker = new CColladaSceneAnimation(smgr);
	source->controlSetSpeedRatio(3);
	source->controlPause();
	testing::internal::CaptureStdout();
	taker->addSceneNodeAnimator(source, "missing");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "not found animation 'missing\n");
	taker->addSceneNodeAnimator(source, "a");
	CColladaSceneNodeAnimator* moved = taker->getSceneNodeAnimatorFromNodeName("a");
	EXPECT_EQ(moved, source->getSceneNodeAnimatorFromNodeName("a"));
	// The source still lists this animator, but from now on it follows the taker's record. Speed,
	// pause and range were copied over so that it goes on playing as it did before.
	EXPECT_EQ(moved->getTimeControl(), taker->TimeControl);
	EXPECT_EQ(taker->controlGetSpeedRatio(), 3.f);
	EXPECT_TRUE(taker->TimeControl->Paused);
	EXPECT_EQ(taker->controlGetTimeLength(), 1.f);
	EXPECT_EQ(taker->getSceneNodeNameCount(), 0u) << "NodeNames stay as they were";

	// The animation whose record the animator now reads goes away while the
	// source still holds the animator: the record lives on with its last time.
	taker->controlSetTimePos(0.75f);
	taker->drop();
	source->controlPlayStart();
	// This moves only the source's own record. The animator still reads the taker's, last set to
	// 0.75, so the node ends at 7.5 and not at 1.
	source->controlSetTimePos(0.1f);
	source->attachSceneNode(root);
	source->animateSceneNodes();
	EXPECT_EQ(Rel(a)[3], 7.5f);
	source->detachSceneNode();
	copy->drop();
	source->drop();
}

// Scene fixture for blends of whole animations. The fixed translations make each result readable
// as a weighted mean of the numbers given to Anim, whose returned reference the test must drop.
class ColladaBlendTest : public animtest::SceneTest {
protected:
	// An animation with a fixed translation x for each named node.
	CColladaSceneAnimation* Anim(std::initializer_list<std::pair<const char*, f32>> nodes) {
		CColladaSceneAnimation* anim = new CColladaSceneAnimation(smgr);
		for (const auto& n : nodes) Register(anim, n.first, Fixed(anim->TimeControl, ECTT_TRANSLATE, n.second, 0, 0));
		return anim;
	}
	// Lets every animator evaluate again and runs the scene's animation pass.
	void Animate(std::initializer_list<CColladaSceneAnimation*> anims) {
		for (CColladaSceneAnimation* a : anims)
			for (auto it = a->Animators.getIterator(); !it.atEnd(); it++) it->getValue()->PreviousTime = FLT_MAX;
		smgr->getRootSceneNode()->OnAnimate(0);
	}
};

// For each node name the blend keeps one animator whose child i belongs to animation i. An
// animation that does not drive the name is stood for by the shared placeholder, so that child and
// animation indices stay equal when animations are added or removed.
TEST_F(ColladaBlendTest, WeightsPlaceholderAndRemoval) {
	scene::IDummyTransformationSceneNode* a = Dummy("A");
	scene::IDummyTransformationSceneNode* b = Dummy("B");
	CColladaSceneAnimation* first = Anim({{"B", 1}});
	CColladaSceneAnimation* second = Anim({{"A", 4}, {"B", 2}});
	CColladaSceneAnimation* third = Anim({{"A", 8}, {"C", 0}});
	CColladaSceneAnimationBlend* blend = new CColladaSceneAnimationBlend(smgr);
	blend->addAnimation(first);
	blend->addAnimation(second);
	blend->attachSceneNode(root);

	// A is driven by the second animation only: child 0 is the placeholder.
	CColladaSceneNodeAnimator* forA = blend->getSceneNodeAnimatorFromNodeName("A");
	ASSERT_TRUE(forA);
	EXPECT_EQ(forA->getAnimator(0), blend->Placeholder);
	EXPECT_EQ(forA->getAnimator(1), second->getSceneNodeAnimatorFromNodeName("A"));
	blend->setAnimationWeight(0, 0.7f);
	// The animation reports its weight 0.7, but the placeholder's stays 0. With a weight of its
	// own it would pull A away from the translation that the second animation sets.
	EXPECT_EQ(static_cast<CColladaSceneNodeAnimatorMotionBlend*>(forA)->getAnimatorWeight(0), 0.f);
	EXPECT_EQ(blend->getAnimationWeight(0), 0.7f);
	EXPECT_EQ(a->getAnimators().size(), 1u);

	// Weights 0 and 1 select the second animation, 1 and 0 the first.
	blend->setAnimationWeight(0, 0);
	blend->setAnimationWeight(1, 1);
	Animate({first, second});
	EXPECT_NEAR(Rel(b)[3], 2.f, 1e-5f);
	blend->setAnimationWeight(0, 1);
	blend->setAnimationWeight(1, 0);
	Animate({first, second});
	EXPECT_NEAR(Rel(b)[3], 1.f, 1e-5f);

	// Removing the first of three: index 0 now weights the old second.
	blend->addAnimation(third);
	// The third animation is added while the blend is attached. It brings the new name C and a
	// further child for A, giving A, B and C.
	EXPECT_EQ(blend->getSceneNodeNameCount(), 3u);
	blend->removeAnimation(first);
	EXPECT_EQ(blend->getAnimation(0), second);
	// The children are now those of the second and third animations. Weights 1 and 0 give A = 4
	// rather than the third's 8, and B = 2, where the third has only the placeholder.
	blend->setAnimationWeight(0, 1);
	blend->setAnimationWeight(1, 0);
	Animate({second, third});
	EXPECT_NEAR(Rel(a)[3], 4.f, 1e-5f);
	EXPECT_NEAR(Rel(b)[3], 2.f, 1e-5f);
	EXPECT_EQ(a->getAnimators().size(), 1u) << "still attached once";

	// Names only the removed animation drove are gone.
	blend->removeAnimation(third);
	EXPECT_EQ(blend->getSceneNodeNameCount(), 2u);
	for (u32 i = 0; i < blend->getSceneNodeNameCount(); ++i) EXPECT_NE(blend->getSceneNodeName(i), "C");
	EXPECT_EQ(blend->getSceneNodeAnimatorFromNodeName("C"), nullptr);

	// Out-of-range indices and the constant answers.
	blend->setAnimationWeight(9, 1);
	EXPECT_EQ(blend->getAnimationWeight(9), 0.f);
	EXPECT_EQ(blend->getAnimation(9), nullptr);
	EXPECT_EQ(blend->getSceneNodeName(9), "");
	EXPECT_EQ(blend->getReserved(), 0u);
	EXPECT_FALSE(blend->controlIsEnd());
	EXPECT_EQ(blend->controlGetTimeLength(), 0.f);

	IColladaSceneAnimation* copy = blend->clone();
	EXPECT_EQ(copy->getSceneNodeNameCount(), 2u);
	copy->drop();
	blend->drop();
	// Dropping the blend's last reference also takes its animators off the nodes, without an
	// explicit detach.
	EXPECT_TRUE(a->getAnimators().empty());
	first->drop();
	second->drop();
	third->drop();
}

// A script may remove the subtree an animation (or a blend of animations) is
// attached to: the subtree stays whole until the animation lets go, and the
// animators come off its nodes then.
class AttachedSubtree : public animtest::SceneTest {};

// Runs the same steps for a single animation and for a blend. While attached, either holds a
// reference to the top node, so removing that node from the scene does not take the subtree apart
// until the reference is released.
TEST_F(AttachedSubtree, RemovedByAScriptStaysUntilTheAnimationLetsGo) {
	for (const bool blended : {false, true}) {
		SCOPED_TRACE(blended ? "blend" : "animation");
		scene::ISceneNode* top = smgr->addEmptySceneNode(root);
		scene::IDummyTransformationSceneNode* bone = Dummy("bone", top);
		bone->grab();  // watched after the scene lets go
		CColladaSceneAnimation* anim = new CColladaSceneAnimation(smgr);
		Register(anim, "bone", Moving(anim->TimeControl, 0, 1));
		IColladaSceneAnimation* attached = anim;
		if (blended) {
			CColladaSceneAnimationBlend* blend = new CColladaSceneAnimationBlend(smgr);
			blend->addAnimation(anim);
			// The blend holds its own reference to the animation, so dropping the blend later
			// releases both.
			anim->drop();
			attached = blend;
		}
		attached->attachSceneNode(top);
		ASSERT_EQ(bone->getAnimators().size(), 1u);
		// Cloned before the removal and never attached itself: its end must not release the
		// original's hold on the subtree.
		IColladaSceneAnimation* copy = attached->clone();
		top->remove();
		EXPECT_EQ(bone->getParent(), top) << "the subtree is whole while attached";
		copy->drop();
		EXPECT_EQ(bone->getParent(), top) << "the clone let go of its own reference only";
		// The last reference: the animators come off the nodes and the top node goes. The bone
		// survives only through the grab above, which is why it can still be asked for its parent.
		attached->drop();
		EXPECT_TRUE(bone->getAnimators().empty());
		EXPECT_EQ(bone->getParent(), nullptr) << "the subtree went with the animation's reference";
		bone->drop();
	}
}

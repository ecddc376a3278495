// Skinned and animated COLLADA documents of Debian's sample set
// (assimp-testmodels): a Z_UP skinned cube with five joints and two clips on
// the same matrices, a skin with a nested animation, and 64 boxes whose
// rotation keys differ by whole turns.  The skinned cube's positions are
// checked against the document's own numbers, skinned here.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "animated_cube_reference.h"
#include "collada_fixture.h"
#include "qd2/animation/CColladaSceneAnimation.h"

namespace colladatest {
namespace {

using irr::u32;
using irr::core::vector3df;

// Loads the sample documents from disk through LoadFile. A mesh from there is handed out by the
// scene manager, so the tests look at the same object that its mesh cache holds.
class AnimatedSamples : public ColladaTest {
protected:
	void SetUp() override {
		// The check runs before the base SetUp, so when the directory is missing the fatal
		// assertion ends SetUp with no device made. gtest still calls TearDown then, which copes
		// because loader and dev are still null and results is empty.
		struct stat st;
		ASSERT_EQ(stat(kSampleSet, &st), 0)
		    << "The COLLADA sample documents are missing: install the Debian package assimp-testmodels.";
		ColladaTest::SetUp();
	}
	// LoadFile keeps the mesh for tear-down but does not touch last, so last is set here for
	// Animation and the tests. A failed load stays null through the cast, so each test asserts on
	// the result before it reads last.
	CAnimatedMeshCollada* Sample(const std::string& name) {
		last = static_cast<CAnimatedMeshCollada*>(LoadFile(std::string(kSampleSet) + "/" + name));
		return last;
	}
	// Needs a non-null last; a document without animations gives null.
	CColladaSceneAnimation* Animation() { return last->Animations.empty() ? nullptr : last->Animations[0]; }
};

TEST_F(AnimatedSamples, ClipsCubeGivesFiveSidNamedJointsWithTheNodeHierarchy) {
	ASSERT_NE(Sample("library_animation_clips.dae"), nullptr);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: Wrong tag usage found: library_animation_clips"));
	ASSERT_EQ(last->SkinnedMeshes.size(), 1u);
	irr::scene::CSkinnedMeshCollada* skin = last->SkinnedMeshes[0];
	ASSERT_EQ(skin->getAllJoints().size(), 5u);
	for (u32 i = 0; i < 5; ++i)
		EXPECT_EQ(skin->getAllJoints()[i]->Name, irr::core::stringc("id-skelbones-2-") + irr::core::stringc(i));
	// Bone -> Bone.001 -> Bone.002 -> (Bone.003, Bone.004)
	const u32 children[5] = {1, 1, 2, 0, 0};
	for (u32 i = 0; i < 5; ++i) EXPECT_EQ(skin->getAllJoints()[i]->Children.size(), children[i]) << i;
	// Joint 4 has to be the second child of joint 2, so the order of siblings counts as well as
	// their number.
	EXPECT_EQ(skin->getAllJoints()[2]->Children[1], skin->getAllJoints()[4]);

	// The weights of the document's vertex_weights reach every buffer vertex
	// made from a weighted vertex.
	const CubeReference ref(std::string(kSampleSet) + "/library_animation_clips.dae");
	u32 weights = 0;
	// Weights are kept per joint, one entry for each joint and vertex pair, so the total is a sum
	// over the joints.
	for (u32 j = 0; j < 5; ++j) weights += skin->getAllJoints()[j]->Weights.size();
	EXPECT_EQ(weights, ref.PairCount());

	// Both clips drive the same matrices: one animator per node, two curves each.
	CColladaSceneAnimation* animation = Animation();
	ASSERT_NE(animation, nullptr);
	EXPECT_EQ(animation->getSceneNodeNameCount(), 6u);
	CColladaSceneNodeAnimator* armature = animation->getSceneNodeAnimatorFromNodeName("Armature");
	ASSERT_NE(armature, nullptr);
	EXPECT_EQ(static_cast<CColladaSceneNodeAnimatorMotion*>(armature)->Curves.size(), 2u);
	// The document gives no start_time or end_time: the range is 0..0.
	EXPECT_FLOAT_EQ(animation->TimeControl->StartTime, 0.f);
	EXPECT_FLOAT_EQ(animation->TimeControl->EndTime, 0.f);
}

TEST_F(AnimatedSamples, ClipsCubeSkinsLikeTheDocumentAtSeveralTimes) {
	ASSERT_NE(Sample("library_animation_clips.dae"), nullptr);
	const CubeReference ref(std::string(kSampleSet) + "/library_animation_clips.dae");
	// The instance comes without a parent and with a reference for the caller. addChild takes a
	// second one, so the drop at the end gives back only the test's own.
	irr::scene::ISceneNode* instance = last->createSceneInstance(smgr, 0);
	ASSERT_NE(instance, nullptr);
	smgr->getRootSceneNode()->addChild(instance);
	IColladaSceneAnimation* animation = last->getAnimation(0);
	// The range read from the document is 0..0, so the clone is given the length of the turn
	// before key times inside it are set.
	animation->setTimeRange(0.f, ref.TurnLength());
	animation->attachSceneNode(instance);
	irr::scene::IAnimatedMeshSceneNode* node = static_cast<irr::scene::IAnimatedMeshSceneNode*>(
	    smgr->getSceneNodeFromName("id-controller-12", instance));
	ASSERT_NE(node, nullptr);
	irr::scene::CSkinnedMeshCollada* skin = last->SkinnedMeshes[0];

	for (u32 key : {0u, 4u, 9u, 15u, 20u}) {
		const float t = ref.TurnKeyTime(key);
		SCOPED_TRACE(t);
		// The time is set first, then OnAnimate walks down from the root and poses the joints.
		// Skinning data read before that walk would still show the previous key.
		animation->controlSetTimePos(t);
		smgr->getRootSceneNode()->OnAnimate(0);
		const std::vector<SSkinnedVertex> got = SkinnedVertices(skin, node->getHardwareSkinningData());
		ASSERT_FALSE(got.empty());
		// Both lists run over the skin's vertices in the same order, so they are compared index by
		// index; equal sizes are asserted first.
		const std::vector<CubeReference::Vertex> bind = ref.BindVertices(skin);
		ASSERT_EQ(bind.size(), got.size());
		u32 wrong = 0;
		for (size_t i = 0; i < got.size(); ++i) {
			const vector3df want = ref.Skin(bind[i], key);
			// The count goes up only on a mismatch, and only the first three are printed. With ten
			// wrong vertices the log gets three lines while wrong ends at 10.
			if (!got[i].Pos.equals(want, 2e-3f) && ++wrong < 4)
				ADD_FAILURE() << "vertex " << i << " at (" << got[i].Pos.X << " " << got[i].Pos.Y << " " << got[i].Pos.Z
				              << "), document (" << want.X << " " << want.Y << " " << want.Z << ")";
		}
		EXPECT_EQ(wrong, 0u);
	}
	animation->drop();
	instance->drop();
}

TEST_F(AnimatedSamples, NestedAnimationIsWarnedAndContributesNothing) {
	ASSERT_NE(Sample("box_nested_animation.dae"), nullptr);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: Wrong tag usage found in controller: animation"));
	ASSERT_EQ(last->SkinnedMeshes.size(), 1u);
	ASSERT_EQ(last->SkinnedMeshes[0]->getAllJoints().size(), 1u);
	EXPECT_EQ(last->SkinnedMeshes[0]->getAllJoints()[0]->Name, "Bone");
	// The animation object itself is still made, only with no nodes in it.
	ASSERT_NE(Animation(), nullptr);
	EXPECT_EQ(Animation()->getSceneNodeNameCount(), 0u);
}

TEST_F(AnimatedSamples, WholeTurnsBetweenKeysCollapseByTheAngleWrap) {
	ASSERT_NE(Sample("anims_with_full_rotations_between_keys.DAE"), nullptr);
	CColladaSceneAnimation* animation = Animation();
	ASSERT_NE(animation, nullptr);
	ASSERT_EQ(animation->getSceneNodeNameCount(), 64u);
	EXPECT_FLOAT_EQ(animation->TimeControl->StartTime, 0.f);
	EXPECT_FLOAT_EQ(animation->TimeControl->EndTime, 11.966667f);
	for (u32 i = 0; i < 64; ++i) {
		CColladaSceneNodeAnimator* a = animation->getSceneNodeAnimatorFromNodeName(animation->getSceneNodeName(i));
		ASSERT_NE(a, nullptr);
		// static_cast checks nothing at run time, so the type is compared before the cast.
		ASSERT_EQ(a->getType(), irr::scene::ESNAT_COLLADA_MOTION);
		EXPECT_EQ(static_cast<CColladaSceneNodeAnimatorMotion*>(a)->Curves.size(), 3u);
	}
	CColladaSceneNodeAnimatorMotion* box = static_cast<CColladaSceneNodeAnimatorMotion*>(
	    animation->getSceneNodeAnimatorFromNodeName("Box001"));
	ASSERT_NE(box, nullptr);
	// Curves keep the order of the channels, so the third one is checked by its sid before its
	// value is trusted to be the z rotation.
	CColladaAttachAnimationMotionCurve& z = box->Curves[2];
	ASSERT_NE(z.getTarget(), nullptr);
	EXPECT_EQ(z.getTarget()->Sid, "rotateZ");
	// The curve is evaluated directly, without an attached instance or the time control, and
	// writes into its target transform.
	z.update(6.f);
	// A rotate holds its axis in values 0 to 2 and its angle in degrees in value 3. 1080 is 3 x
	// 360, a whole number of turns.
	EXPECT_NEAR(z.getTarget()->Values[3], 1080.f, 1e-3f);
}

}  // namespace
}  // namespace colladatest

// Animation channels into the one scene animation of a document: channel
// targets resolved to transform elements and values, interpolation codes,
// strides, shared animators, the time range of the first scene, nested and
// missing animations; and the animated mesh's animation operations.
#include "collada_fixture.h"
#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/animation/CColladaSceneAnimationBlend.h"

namespace colladatest {
namespace {

using irr::u32;

// A node "Box" (translate, rotate, rotateX, matrix0) with a child node
// "SpineNode" (sid Spine, translate), and `animations` after it.
std::string AnimatedDoc(const std::string& animations, const std::string& sceneExtra = "") {
	// The order of the transforms in Box matters: translate, rotateY, rotateX and matrix0 become
	// indices 0 to 3, which the target table uses. Both nodes have a transform with the sid
	// translate, so a target has to be resolved through its node path. sceneExtra lands inside the
	// visual_scene, after the nodes.
	return Doc("<library_visual_scenes><visual_scene id=\"vs\"><node id=\"Box\"><translate sid=\"translate\">0 0 0"
	           "</translate><rotate sid=\"rotateY\">0 1 0 0</rotate><rotate sid=\"rotateX\">1 0 0 0</rotate>"
	           "<matrix sid=\"matrix0\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix><node id=\"SpineNode\" sid=\"Spine\">"
	           "<translate sid=\"translate\">0 1 0</translate></node></node>" + sceneExtra +
	           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\" name=\"hero\"/></scene>" +
	           animations);
}

// One animation element with one channel on `target`; `out` holds the
// output source's children (array and accessor).
std::string Channel(const std::string& target, const std::string& out = "<float_array count=\"2\">0 1</float_array>",
                    const std::string& interpolation = "LINEAR") {
	// The ids in, out, ip and s are the same in every call, so a document with several channels
	// repeats them, and each channel must find the sources of its own animation element. The one
	// interpolation name is written twice, once for each of the two keys at times 0 and 1.
	return "<animation><source id=\"in\"><float_array count=\"2\">0 1</float_array></source><source id=\"out\">" + out +
	       "</source><source id=\"ip\"><Name_array count=\"2\">" + interpolation + " " + interpolation +
	       "</Name_array></source><sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/><input "
	       "semantic=\"OUTPUT\" source=\"#out\"/><input semantic=\"INTERPOLATION\" source=\"#ip\"/></sampler>"
	       "<channel source=\"#s\" target=\"" + target + "\"/></animation>";
}

std::string Library(const std::string& animations) { return "<library_animations>" + animations + "</library_animations>"; }

class Animations : public ColladaTest {
protected:
	// Gives null unless the document has exactly one animation, so a test that asserts on the
	// result also checks that number.
	CColladaSceneAnimation* Animation() {
		return last && last->Animations.size() == 1 ? last->Animations[0] : nullptr;
	}
	// Needs a loaded document with its animation. The type is compared before the cast, so a node
	// driven by a morph animator gives null, as does a node with no animator.
	CColladaSceneNodeAnimatorMotion* Motion(const char* node) {
		CColladaSceneNodeAnimator* a = Animation()->getSceneNodeAnimatorFromNodeName(node);
		return a && a->getType() == irr::scene::ESNAT_COLLADA_MOTION ? static_cast<CColladaSceneNodeAnimatorMotion*>(a)
		                                                              : nullptr;
	}
};

// One channel target and the place it must resolve to.
struct TargetCase {
	const char* Name;
	const char* Target;
	const char* Node;   // animator's node, "" when the channel is skipped
	// Index into the animator's Transforms, in the order AnimatedDoc writes them.
	u32 Transform;
	// Index of the first driven number inside that transform, counted flat.
	u32 Value;
};

class ChannelTargets : public Animations, public ::testing::WithParamInterface<TargetCase> {};

// Loads a document whose only channel has the case's target. A resolved target shows up as one
// curve on the named node; a skipped one leaves the animation in place but without nodes.
TEST_P(ChannelTargets, ResolveToATransformValueOrSkip) {
	const TargetCase& c = GetParam();
	ASSERT_NE(Load(AnimatedDoc(Library(Channel(c.Target)))), nullptr);
	ASSERT_NE(Animation(), nullptr);
	// For a skipped channel the Transform and Value of the case have no meaning, so the test ends
	// here.
	if (!*c.Node) {
		EXPECT_EQ(Animation()->getSceneNodeNameCount(), 0u);
		return;
	}
	CColladaSceneNodeAnimatorMotion* m = Motion(c.Node);
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->Curves.size(), 1u);
	// Addresses are compared, not contents: the curve has to write into the animator's own
	// transform and not into a copy.
	EXPECT_EQ(m->Curves[0].getTarget(), &m->Transforms[c.Transform]);
	EXPECT_EQ(m->Curves[0].ElementOffset, c.Value);
}

// Indices count matrix values row by row: matrix0(1)(2) is 1 x 4 + 2 = 6, and a lone (1) is the
// start of row 1, value 4. So matrix0(4)(1) would be value 17 of 16, and translate(1) lies past
// the three values of a translate. ANGLE is value 3, after the axis x y z. Spine is found by its
// sid, but the animator is listed under the node's id SpineNode.
const TargetCase kTargets[] = {
    {"AngleOfThirdElement", "Box/rotateX.ANGLE", "Box", 2, 3},
    {"DescendantBySid", "Box/Spine/translate.Y", "SpineNode", 0, 1},
    {"MatrixRowAndColumn", "Box/matrix0(1)(2)", "Box", 3, 6},
    {"MatrixRow", "Box/matrix0(1)", "Box", 3, 4},
    {"WholeElement", "Box/translate", "Box", 0, 0},
    {"LeadingDot", ".Box/translate", "", 0, 0},
    {"UnknownMember", "Box/translate.Q2", "", 0, 0},
    {"NodeNotTransform", "Box/Spine", "", 0, 0},
    {"SegmentAfterTransform", "Box/translate/Spine", "", 0, 0},
    {"NoSuchNode", "Crate/translate.X", "", 0, 0},
    {"BeyondTheMatrix", "Box/matrix0(4)(1)", "", 0, 0},
    {"BeyondTheTranslate", "Box/translate(1)", "", 0, 0},
    {"NegativeIndex", "Box/matrix0(-1)", "", 0, 0},
};
// The case names become part of the test names, where gtest allows only letters, digits and
// underscores and wants no repeats.
INSTANTIATE_TEST_SUITE_P(Targets, ChannelTargets, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& i) { return std::string(i.param.Name); });

TEST_F(Animations, SamplerKeysCodesAndStrides) {
	ASSERT_NE(Load(AnimatedDoc(Library(
	              Channel("Box/translate", "<float_array count=\"6\">0 0 0 1 2 3</float_array><technique_common>"
	                                       "<accessor count=\"2\" stride=\"3\"/></technique_common>", "SMOOTH") +
	              Channel("Box/rotateX.ANGLE", "<float_array count=\"2\">0 90</float_array>", "BEZIER")))),
	          nullptr);
	// The curves follow the order of the channels in the library: translate first, rotateX second.
	CColladaSceneNodeAnimatorMotion* m = Motion("Box");
	ASSERT_NE(m, nullptr);
	// two channels on one node share its animator; the node is listed once
	ASSERT_EQ(m->Curves.size(), 2u);
	EXPECT_EQ(Animation()->getSceneNodeNameCount(), 1u);
	const SColladaSampler& translate = m->Curves[0].Sampler;
	// Two keys with stride 3 need 2 x 3 = 6 outputs, so Outputs[5] is the z of the second key.
	EXPECT_EQ(translate.Stride, 3u);
	ASSERT_EQ(translate.Interpolations.size(), 2u);
	EXPECT_EQ(translate.Interpolations[0], (u32)ECI_STEP);  // SMOOTH is no known name
	ASSERT_EQ(translate.Outputs.size(), 6u);
	EXPECT_FLOAT_EQ(translate.Outputs[5], 3.f);
	const SColladaSampler& rotate = m->Curves[1].Sampler;
	// The output source of this channel has no accessor, and the stride is then 1.
	EXPECT_EQ(rotate.Stride, 1u);
	EXPECT_EQ(rotate.Interpolations[0], (u32)ECI_BEZIER);
	ASSERT_EQ(rotate.Inputs.size(), 2u);
	EXPECT_FLOAT_EQ(rotate.Inputs[1], 1.f);
}

// Runs whole documents through the loader and compares the node count, the time range and, where a
// case names one, a log line. The channels in these documents do not widen the range: their keys
// lie at 0 and 1, yet the range stays 0..0 unless the first scene gives one.
TEST_F(Animations, EveryDocumentGivesOneAnimation) {
	struct Case {
		const char* Name;
		std::string Doc;
		// Number of animated nodes, not of channels.
		u32 Nodes;
		float Start, End;
		// Line the log must hold, or null when the case checks none.
		const char* Warning;
	};
	const Case cases[] = {
	    {"no animations: the range 0..0", AnimatedDoc(""), 0, 0.f, 0.f, nullptr},
	    {"range of the first scene", AnimatedDoc("", "<extra><technique profile=\"FCOLLADA\"><start_time>0.5</start_time>"
	                                                 "<end_time>2</end_time></technique></extra>"),
	     0, 0.5f, 2.f, nullptr},
	    {"nested animation is lost",
	     AnimatedDoc(Library("<animation id=\"outer\">" + Channel("Box/translate.X") + "</animation>")), 0, 0.f, 0.f,
	     "COLLADA loader warning: Wrong tag usage found in controller: animation"},
	    {"infinity elements skipped",
	     AnimatedDoc(Library("<animation><pre_infinity>CONSTANT</pre_infinity></animation>" +
	                         Channel("Box/translate.X"))),
	     1, 0.f, 0.f, "COLLADA skipping section: pre_infinity"},
	    {"two libraries, one animation",
	     AnimatedDoc(Library(Channel("Box/translate.X")) + Library(Channel("Box/Spine/translate.Y"))), 2, 0.f, 0.f,
	     nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.Name);
		// All cases share one fixture, so a line left from an earlier case could satisfy a later
		// one.
		log.Lines.clear();
		ASSERT_NE(Load(c.Doc), nullptr);
		ASSERT_NE(Animation(), nullptr);
		EXPECT_EQ(Animation()->getSceneNodeNameCount(), c.Nodes);
		EXPECT_FLOAT_EQ(Animation()->TimeControl->StartTime, c.Start);
		// The loop start takes the same value as the start time.
		EXPECT_FLOAT_EQ(Animation()->TimeControl->LoopStartTime, c.Start);
		EXPECT_FLOAT_EQ(Animation()->TimeControl->EndTime, c.End);
		if (c.Warning) {
			EXPECT_TRUE(log.Contains(c.Warning));
		}
	}
}

// The morph has a single weight, so mw(0) drives it and mw(1) is one past the end. Only the first
// channel becomes a curve.
TEST_F(Animations, MorphChannelBeyondItsWeightsIsSkipped) {
	const std::string doc = Doc(
	    Geometry("g", "0 0 0 1 0 0 0 1 0",
	             "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p></triangles>") +
	    "<library_controllers><controller id=\"m\"><morph source=\"#g\"><source id=\"t\"><IDREF_array count=\"1\">g"
	    "</IDREF_array></source><source id=\"mw\"><float_array count=\"1\">1</float_array></source><targets><input "
	    "semantic=\"MORPH_TARGET\" source=\"#t\"/><input semantic=\"MORPH_WEIGHT\" source=\"#mw\"/></targets></morph>"
	    "</controller><controller id=\"skin\"><skin source=\"#m\"/></controller></library_controllers>" +
	    Library(Channel("mw(0)") + Channel("mw(1)")));
	ASSERT_NE(Load(doc), nullptr);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: channel selects a weight beyond its morph, skipped: mw(1)"));
	// The animator is listed under the id of the skin that sits on the morph, not under the
	// morph's own id m.
	CColladaSceneNodeAnimator* a = Animation()->getSceneNodeAnimatorFromNodeName("skin");
	ASSERT_NE(a, nullptr);
	ASSERT_EQ(a->getType(), irr::scene::ESNAT_COLLADA_MORPH);
	EXPECT_EQ(static_cast<CColladaSceneNodeAnimatorMorph*>(a)->SharedData->Curves.size(), 1u);
}

TEST_F(Animations, AnimatedMeshHandsOutIndependentClones) {
	ASSERT_NE(Load(AnimatedDoc(Library(Channel("Box/translate.X"))), "scene.dae"), nullptr);
	EXPECT_EQ(last->getAnimationCount(), 1u);
	// An unknown name gives 0, which is also the index of the only animation, so the result does
	// not tell whether the name was found.
	EXPECT_EQ(last->getAnimationIndex("no such animation"), 0);
	IColladaSceneAnimation* a = last->getAnimation(0);
	IColladaSceneAnimation* b = last->getAnimation(0);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(a, b);
	EXPECT_EQ(a->getSceneNodeName(0), b->getSceneNodeName(0));
	EXPECT_NE(a->getSceneNodeAnimatorFromNodeName("Box"), b->getSceneNodeAnimatorFromNodeName("Box"));
	// Both clones start with the document's range 0..0. Each gets its own, then only the first is
	// moved to 0.75, and the second must still be at 0.
	a->setTimeRange(0.f, 1.f);
	b->setTimeRange(0.f, 1.f);
	a->controlSetTimePos(0.75f);
	EXPECT_FLOAT_EQ(b->controlGetTimePos(), 0.f);
	// An index past the last animation gives null.
	EXPECT_EQ(last->getAnimation(1), nullptr);
	IColladaSceneAnimationBlend* blend = last->createAnimationBlend(smgr);
	ASSERT_NE(blend, nullptr);
	blend->drop();
	// Each clone carries a reference for the caller, so both are dropped here.
	a->drop();
	b->drop();

	// one scene: a parentless instance named after the scene's instance
	irr::scene::ISceneNode* node = last->createSceneInstance(smgr, 0);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->getParent(), nullptr);
	EXPECT_STREQ(node->getName(), "hero");
	EXPECT_EQ(last->getSceneName(0), "");
	// The instance hangs under no parent, so the search has to start at it and not at the scene
	// root.
	EXPECT_NE(smgr->getSceneNodeFromName("SpineNode", node), nullptr);
	node->drop();

	// an empty animated mesh
	CAnimatedMeshCollada* empty = new CAnimatedMeshCollada(smgr);
	EXPECT_EQ(empty->getMeshBufferCount(), 0u);
	EXPECT_EQ(empty->getFrameCount(), 0u);
	EXPECT_EQ(empty->getMesh(0, 255, -1, -1, nullptr), nullptr);
	// The same box that a default-built aabbox3df holds.
	EXPECT_EQ(empty->getBoundingBox(), irr::core::aabbox3df(-1, -1, -1, 1, 1, 1));
	EXPECT_EQ(empty->getAnimationCount(), 0u);
	empty->drop();
}

}  // namespace
}  // namespace colladatest

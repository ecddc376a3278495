// Skin and morph controllers, skeleton records and their binding, and the
// animated mesh's skinned instances: joints, hierarchy and weights from the
// skin records, the bind shape and its Z_UP exchange, morph targets carried
// onto a skin, joints bound to the instance's own skeleton nodes, and skinned
// positions that follow the animated joints.
#include <fstream>
#include <sstream>

#include "collada_fixture.h"
#include "qd2/animation/CColladaSceneAnimation.h"
#include "skin_reference.h"

namespace colladatest {
namespace {

using irr::u32;
using irr::core::vector3df;
using irr::scene::CSkinnedMeshCollada;
using irr::scene::ISkinnedMesh;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string Fixture(const char* name) {
	std::ifstream in(std::string(QD_COLLADA_FIXTURES) + "/" + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The parts of a one-skin document that the cases change.
struct SkinParts {
	// Names are matched to the sids of the scene's nodes: a is root and b is kid.
	std::string Joints = "<Name_array id=\"ja\" count=\"2\">a b</Name_array>";
	// One matrix of 16 numbers per joint, row by row, so the fourth number of a row is a
	// translation. The first is the identity, the second moves by -1 along x, undoing the
	// translate of kid.
	std::string Ibm = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 -1 0 1 0 0 0 0 1 0 0 0 0 1";
	// Kept apart from Ibm, so a case that adds numbers has to raise this count too.
	std::string IbmCount = "32";
	std::string Weights = "<float_array id=\"wa\" count=\"2\">1 0.25</float_array>";
	std::string Inputs = "<input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/>"
	                     "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/>";
	// Number of joint and weight pairs for each of the triangle's three vertices; it shares out
	// the pairs in V.
	std::string VCount = "1 1 2";
	// Pairs of joint index and weight index. Vertex 0 has joint 0 with weight 1, vertex 1 has
	// joint 1 with weight 1, and vertex 2 has joint 0 with 0.25 and joint 1 with 1.
	std::string V = "0 0 1 0 0 1 1 0";
	std::string BindShape = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
	std::string Source = "#tri";
	std::string Instances = "<instance_controller url=\"#body\"><skeleton>#root</skeleton></instance_controller>";
	// Empty means that Doc writes no asset element at all.
	std::string UpAxis;
	std::string Libraries;   // before the controllers
	std::string RootStart;   // first children of the node "root"
};

// A triangle "tri" with a normal, a skin "body" on it, and a scene whose
// node "root" (sid a) has the child "kid" (sid b).
std::string SkinDoc(const SkinParts& p) {
	// The normal source holds one normal, (0 0 1), which all three corners share through the
	// second index of each pair in p.
	const std::string geometry = Geometry(
	    "tri", "0 0 0 1 0 0 0 1 0",
	    "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#tri-vtx\" offset=\"0\"/>"
	    "<input semantic=\"NORMAL\" source=\"#tri-n\" offset=\"1\"/><p>0 0 1 0 2 0</p></triangles>",
	    "<source id=\"tri-n\"><float_array id=\"tri-na\" count=\"3\">0 0 1</float_array><technique_common>"
	    "<accessor count=\"1\" stride=\"3\"/></technique_common></source>");
	// The parts are pasted in as they are, with no check that counts and contents agree, so a case
	// can write a damaged record as easily as a sound one.
	const std::string skin =
	    "<library_controllers><controller id=\"body\"><skin source=\"" + p.Source + "\"><bind_shape_matrix>" +
	    p.BindShape + "</bind_shape_matrix><source id=\"j\">" + p.Joints +
	    "</source><source id=\"ibm\"><float_array id=\"ibma\" count=\"" + p.IbmCount + "\">" + p.Ibm +
	    "</float_array></source><source id=\"w\">" + p.Weights +
	    "</source><joints><input semantic=\"JOINT\" source=\"#j\"/><input semantic=\"INV_BIND_MATRIX\" "
	    "source=\"#ibm\"/></joints><vertex_weights count=\"3\">" + p.Inputs + "<vcount>" + p.VCount +
	    "</vcount><v>" + p.V + "</v></vertex_weights></skin></controller></library_controllers>";
	// The skeleton nodes and the controller's instance sit in separate branches, so joints are
	// reached only through the skeleton reference and not as children of holder.
	const std::string scene =
	    "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"root\" sid=\"a\">" + p.RootStart +
	    "<node id=\"kid\" sid=\"b\">"
	    "<translate>1 0 0</translate></node></node><node id=\"holder\">" + p.Instances +
	    "</node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/></scene>";
	return Doc(geometry + p.Libraries + skin + scene, "1.4.1", p.UpAxis);
}

// The helpers are public because the checks in the case tables are plain functions that get the
// fixture as an argument, and last is protected in the base.
class Controllers : public ColladaTest {
public:
	CAnimatedMeshCollada* Last() { return last; }
	// The first skin of the last document, or null when nothing loaded or it has none.
	CSkinnedMeshCollada* Skin() { return last && !last->SkinnedMeshes.empty() ? last->SkinnedMeshes[0] : nullptr; }
	// strength of `joint`'s weight on buffer vertex `vertex`, or -1 for none.
	float Weight(u32 joint, u32 vertex) {
		// Skin() must not be null and joint must be in range. No stored weight in these cases is
		// negative, so -1 cannot be mistaken for one.
		const ISkinnedMesh::SJoint* j = Skin()->getAllJoints()[joint];
		for (u32 i = 0; i < j->Weights.size(); ++i)
			if (j->Weights[i].vertex_id == vertex) return j->Weights[i].strength;
		return -1.f;
	}
	CColladaSceneAnimation* Animation() { return last->Animations.empty() ? nullptr : last->Animations[0]; }
};

// Loads the unchanged parts and follows them into the skin. The inverse bind of b and the
// translate of kid describe the same pose, so the local matrix has +1 on x where the global
// inverse has -1.
TEST_F(Controllers, SkinGivesJointsHierarchyAndWeightsFromItsRecord) {
	ASSERT_NE(Load(SkinDoc(SkinParts())), nullptr);
	CSkinnedMeshCollada* skin = Skin();
	ASSERT_NE(skin, nullptr);
	ASSERT_EQ(skin->getAllJoints().size(), 2u);
	const ISkinnedMesh::SJoint* a = skin->getAllJoints()[0];
	const ISkinnedMesh::SJoint* b = skin->getAllJoints()[1];
	EXPECT_EQ(a->Name, "a");
	EXPECT_EQ(b->Name, "b");
	ASSERT_EQ(a->Children.size(), 1u);
	EXPECT_EQ(a->Children[0], b);
	EXPECT_TRUE(b->LocalMatrix.getTranslation().equals(vector3df(1, 0, 0)));
	EXPECT_TRUE(b->GlobalInversedMatrix.getTranslation().equals(vector3df(-1, 0, 0)));
	// the mesh normalises each vertex's weights when it is finalized
	EXPECT_FLOAT_EQ(Weight(0, 0), 1.f);
	EXPECT_FLOAT_EQ(Weight(1, 1), 1.f);
	// Vertex 2 has the weights 0.25 and 1, which sum to 1.25: 0.25 / 1.25 = 0.2 and 1 / 1.25 =
	// 0.8.
	EXPECT_FLOAT_EQ(Weight(0, 2), 0.2f);
	EXPECT_FLOAT_EQ(Weight(1, 2), 0.8f);
	// The record gives vertex 1 to joint 1 alone, so joint 0 must have no entry for it, not even
	// one of strength 0.
	EXPECT_EQ(Weight(0, 1), -1.f);
	EXPECT_TRUE(skin->HardwareSkinning);
	// The geometry was the first mesh of the document; the skin joins the cache.
	EXPECT_EQ(smgr->getMeshCache()->getMeshByName("doc.dae#body"), skin);
	EXPECT_TRUE(log.Contains("Added COLLADA mesh: doc.dae#body"));
}

// Each case changes a fresh SkinParts and checks the skin that comes out. The lambdas capture
// nothing, which lets them be kept as plain function pointers in a static-like table; what they
// need comes in as arguments.
TEST_F(Controllers, SkinReaderCases) {
	struct Case {
		const char* Name;
		void (*Change)(SkinParts&);
		void (*Check)(Controllers&, CSkinnedMeshCollada*);
	};
	const Case cases[] = {
	    {"name array padded with empty names",
	     [](SkinParts& p) { p.Joints = "<Name_array count=\"3\">a b</Name_array>"; },
	     [](Controllers&, CSkinnedMeshCollada* s) {
		     // The count says 3 but only two names follow, so the list is filled up to the count
		     // and the third joint is still there.
		     ASSERT_EQ(s->getAllJoints().size(), 3u);
		     EXPECT_EQ(s->getAllJoints()[2]->Name, "");
	     }},
	    {"number array cut at its count",
	     [](SkinParts& p) {
		     // Count 4 keeps 1 2 3 4 and drops the 5. The pairs fall out as (0 3)(1 2) for vertex
		     // 0, (1 4) for vertex 1 and (0 1) for vertex 2.
		     p.Weights = "<float_array count=\"4\">1 2 3 4 5</float_array>";
		     p.VCount = "2 1 1";
		     p.V = "0 3 1 2 1 4 0 1";
	     },
	     [](Controllers& t, CSkinnedMeshCollada*) {
		     // Weight indices 3 and 2 name the numbers 4 and 3, which normalise to 4/7 and 3/7.
		     EXPECT_FLOAT_EQ(t.Weight(0, 0), 4.f / 7);
		     EXPECT_FLOAT_EQ(t.Weight(1, 0), 3.f / 7);
		     EXPECT_EQ(t.Weight(1, 1), -1.f);  // weight index 4 is beyond the four numbers
		     // A single weight always normalises to 1, here from the 2 at index 1.
		     EXPECT_FLOAT_EQ(t.Weight(0, 2), 1.f);
	     }},
	    {"vcount truncated toward zero, unpaired v number dropped",
	     [](SkinParts& p) {
		     // The counts are read as 2, 1 and 3, and the nine numbers of V make four whole pairs
		     // and a lone joint index. Vertex 0 gets (0 0)(1 1), vertex 1 gets (1 1), and vertex 2
		     // gets (0 1) and the broken pair.
		     p.VCount = "2 1.9 3";
		     p.V = "0 0 1 1 1 1 0 1 1";
	     },
	     [](Controllers& t, CSkinnedMeshCollada*) {
		     EXPECT_FLOAT_EQ(t.Weight(0, 0), 0.8f);
		     EXPECT_FLOAT_EQ(t.Weight(1, 0), 0.2f);
		     EXPECT_FLOAT_EQ(t.Weight(1, 1), 1.f);
		     // Had 1.9 been rounded up to 2, the next pair (0 1) would have gone to this vertex
		     // and given it joint 0.
		     EXPECT_EQ(t.Weight(0, 1), -1.f);  // 1.9 counts one pair
		     EXPECT_FLOAT_EQ(t.Weight(0, 2), 1.f);
		     EXPECT_EQ(t.Weight(1, 2), -1.f);  // the fifth pair lacks its weight index
	     }},
	    {"forty inverse-bind numbers give two matrices",
	     [](SkinParts& p) {
		     // 40 numbers are two matrices of 16 and 8 left over, so the third joint has no
		     // inverse bind. Its name c matches no node either.
		     p.Joints = "<Name_array count=\"3\">a b c</Name_array>";
		     p.Ibm += " 9 9 9 9 9 9 9 9";
		     p.IbmCount = "40";
	     },
	     [](Controllers&, CSkinnedMeshCollada* s) {
		     ASSERT_EQ(s->getAllJoints().size(), 3u);
		     // Without a matrix of its own the joint keeps the identity, and none of the nines
		     // leak into it.
		     EXPECT_TRUE(s->getAllJoints()[2]->LocalMatrix.isIdentity());
		     EXPECT_TRUE(s->getAllJoints()[1]->LocalMatrix.getTranslation().equals(vector3df(1, 0, 0)));
	     }},
	    {"joint and weight indices outside their lists add nothing",
	     [](SkinParts& p) { p.V = "-1 0 7 0 1 -3"; },
	     [](Controllers& t, CSkinnedMeshCollada* s) {
		     // The three pairs are (-1 0), (7 0) and (1 -3). With two joints and two weights each
		     // has one index out of range, and vertex 2 has no second pair left to read.
		     for (u32 j = 0; j < s->getAllJoints().size(); ++j) EXPECT_TRUE(s->getAllJoints()[j]->Weights.empty());
		     (void)t;
	     }},
	    {"bind shape moves positions, not normals",
	     [](SkinParts& p) { p.BindShape = "2 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1"; },
	     [](Controllers&, CSkinnedMeshCollada* s) {
		     // Vertex 1 is (1 0 0) in the document: x becomes 2 x 1 + 10 = 12, and y and z take
		     // the translations 20 and 30. Were the normal moved like a point it would come out as
		     // (10 20 31).
		     const irr::video::S3DVertex* v = s->LocalBuffers[0]->getVertex(1);
		     EXPECT_TRUE(v->Pos.equals(vector3df(12, 20, 30)));
		     EXPECT_TRUE(v->Normal.equals(vector3df(0, 0, 1)));
	     }},
	    {"Z_UP exchanges the bind shape and inverse binds too",
	     [](SkinParts& p) {
		     // Only y and z change places, so the 5 in the bind shape and the -3 in the second
		     // inverse bind, both on the document's z, must be found on y.
		     p.UpAxis = "Z_UP";
		     p.BindShape = "1 0 0 0 0 1 0 0 0 0 1 5 0 0 0 1";
		     p.Ibm = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 0 0 1 0 0 0 0 1 -3 0 0 0 1";
	     },
	     [](Controllers&, CSkinnedMeshCollada* s) {
		     // document (1 0 0) -> (1 0 0), moved 5 up the document's z, the loader's y
		     EXPECT_TRUE(s->LocalBuffers[0]->getVertex(1)->Pos.equals(vector3df(1, 5, 0)));
		     EXPECT_TRUE(s->getAllJoints()[1]->GlobalInversedMatrix.getTranslation().equals(vector3df(0, -3, 0)));
	     }},
	    {"second instance binds the skin once",
	     [](SkinParts& p) { p.Instances += p.Instances; },
	     [](Controllers& t, CSkinnedMeshCollada* s) {
		     // Two instance records are kept, but the skin's own data is filled once. Joint a
		     // weights vertices 0 and 2; binding it again would repeat those entries.
		     EXPECT_EQ(s->getAllJoints().size(), 2u);
		     EXPECT_EQ(t.Last()->ControllerInstances.size(), 2u);
		     EXPECT_EQ(s->getAllJoints()[0]->Weights.size(), 2u);
	     }},
	    {"one weight input: the run stops at vcount, inside vertex_weights",
	     [](SkinParts& p) { p.Inputs = "<input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/>"; },
	     [](Controllers& t, CSkinnedMeshCollada*) {
		     // Only the WEIGHT input is left, yet V is still taken as pairs of joint and weight,
		     // so the weights are those of the unchanged document.
		     EXPECT_FLOAT_EQ(t.Weight(0, 0), 1.f);
		     EXPECT_FLOAT_EQ(t.Weight(1, 2), 0.8f);
	     }},
	    {"skeleton text trimmed, several skeletons kept in order",
	     [](SkinParts& p) {
		     // The blanks around the text and the leading # must go, and kid must stay ahead of
		     // root, although root is its parent in the scene.
		     p.Instances = "<instance_controller url=\"#body\"><skeleton>\n #kid \t</skeleton><skeleton>#root"
		                   "</skeleton></instance_controller>";
	     },
	     [](Controllers& t, CSkinnedMeshCollada*) {
		     ASSERT_EQ(t.Last()->ControllerInstances.size(), 1u);
		     const SColladaControllerInstance& r = t.Last()->ControllerInstances[0];
		     ASSERT_EQ(r.Skeletons.size(), 2u);
		     EXPECT_EQ(r.Skeletons[0], "kid");
		     EXPECT_EQ(r.Skeletons[1], "root");
		     EXPECT_EQ(r.ControllerId, "body");
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.Name);
		// Starting from default parts for each case keeps one case's change out of the next.
		SkinParts p;
		c.Change(p);
		ASSERT_NE(Load(SkinDoc(p)), nullptr);
		ASSERT_NE(Skin(), nullptr);
		c.Check(*this, Skin());
	}
}

// Each damaged skin must still load and leave its line in the log. Two more documents follow the
// table: a source that does not exist, which must not warn, and IDREF joints, which must leave the
// skin without a joint list.
TEST_F(Controllers, DamagedSkinsWarnAndBindNothing) {
	struct Case {
		const char* Name;
		void (*Change)(SkinParts&);
		const char* Warning;
	};
	const Case cases[] = {
	    {"IDREF joints", [](SkinParts& p) { p.Joints = "<IDREF_array count=\"2\">a b</IDREF_array>"; },
	     "COLLADA loader warning: Wrong tag usage found in controller: IDREF_array"},
	    {"third weight input",
	     [](SkinParts& p) { p.Inputs += "<input semantic=\"TEXCOORD\" source=\"#w\" offset=\"2\"/>"; },
	     "COLLADA loader warning: Wrong tag usage found in controller: input"},
	    {"hierarchy loop", [](SkinParts& p) { p.Joints = "<Name_array count=\"3\">a b a</Name_array>"; },
	     "COLLADA loader warning: joint hierarchy loops or repeats a joint, link dropped: body"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.Name);
		SkinParts p;
		c.Change(p);
		// Cleared so that the line found below comes from this case.
		log.Lines.clear();
		ASSERT_NE(Load(SkinDoc(p)), nullptr);
		EXPECT_TRUE(log.Contains(c.Warning));
	}
	// A skin over a geometry that does not exist ends quietly: no line, and
	// its empty mesh stays listed.
	SkinParts missing;
	missing.Source = "#nothing";
	log.Lines.clear();
	ASSERT_NE(Load(SkinDoc(missing)), nullptr);
	// The whole log is searched for the word, so a warning of any wording fails the test and is
	// printed with the failure.
	for (const std::string& line : log.Lines) EXPECT_EQ(line.find("warning"), std::string::npos) << line;
	ASSERT_NE(Skin(), nullptr);
	// The skin stays in the list with no buffers, so code that walks the skins has to expect an
	// empty mesh.
	EXPECT_EQ(Skin()->getMeshBufferCount(), 0u);
	SkinParts idref;
	idref.Joints = "<IDREF_array count=\"2\">a b</IDREF_array>";
	Load(SkinDoc(idref));
	EXPECT_TRUE(Skin()->getAllJoints().empty());
}

// A joint's node name is taken only when the node found under the skeleton is
// a dummy transformation node: here a light of the same id comes first.
TEST_F(Controllers, JointsBindOnlyToDummyNodes) {
	SkinParts p;
	p.Libraries = "<library_lights><light id=\"kid\"><technique_common><point/></technique_common></light>"
	              "</library_lights>";
	// Written as the first child of root, the light comes before the node kid, so a search by name
	// under the skeleton meets it first.
	p.RootStart = "<instance_light url=\"#kid\"/>";
	ASSERT_NE(Load(SkinDoc(p)), nullptr);
	irr::scene::ISceneNode* instance = last->createSceneInstance(smgr, 0);
	ASSERT_NE(instance, nullptr);
	ASSERT_EQ(Skin()->getAllJoints().size(), 2u);
	EXPECT_EQ(Skin()->getAllJoints()[0]->NodeName, "root");
	// The search does not go on to the dummy node of the same name; the joint is left without a
	// node name.
	EXPECT_EQ(Skin()->getAllJoints()[1]->NodeName, "");
	instance->drop();
}

// Makes two instances of one skinned document, which share a single skin mesh, and checks that
// each is posed by its own bones. The second is moved by 7 along z, so a joint bound to the wrong
// instance shows up as an offset in the skinned positions.
TEST_F(Controllers, InstancesBindJointsToTheirOwnSkeletonNodes) {
	ASSERT_NE(Load(Fixture("skinned_quad.dae")), nullptr);
	ASSERT_EQ(last->getSceneCount(), 1u);
	irr::scene::ISceneNode* one = last->createSceneInstance(smgr, 0);
	irr::scene::ISceneNode* two = last->createSceneInstance(smgr, 0);
	ASSERT_NE(one, nullptr);
	EXPECT_EQ(one->getParent(), nullptr);
	smgr->getRootSceneNode()->addChild(one);
	smgr->getRootSceneNode()->addChild(two);
	// Changes the relative matrix of the instance's top node, so its whole subtree moves with it.
	static_cast<irr::scene::IDummyTransformationSceneNode*>(two)->getRelativeTransformationMatrix().setTranslation(
	    vector3df(0, 0, 7));

	CSkinnedMeshCollada* skin = Skin();
	// The shared skin stores only the names of the nodes; the nodes themselves are kept for each
	// scene node in its skinning data.
	EXPECT_EQ(skin->getAllJoints()[0]->NodeName, "bone0");
	EXPECT_EQ(skin->getAllJoints()[1]->NodeName, "bone1");
	for (irr::scene::ISceneNode* instance : {one, two}) {
		const vector3df offset(0, 0, instance == two ? 7.f : 0.f);
		irr::scene::ISceneNode* meshNode = smgr->getSceneNodeFromName("quadSkin", instance);
		ASSERT_NE(meshNode, nullptr);
		ASSERT_EQ(meshNode->getType(), irr::scene::ESNT_ANIMATED_MESH);
		// Updates the absolute transforms below the instance before the joint nodes and positions
		// are read.
		instance->OnAnimate(0);
		irr::scene::SHMSpecial* s = static_cast<irr::scene::IAnimatedMeshSceneNode*>(meshNode)->getHardwareSkinningData();
		ASSERT_EQ(s->JointNodes.size(), 2u);
		// Both instances hold nodes named bone0 and bone1, so the search is limited to the one
		// under test, and the pointers must match.
		EXPECT_EQ(s->JointNodes[0], smgr->getSceneNodeFromName("bone0", instance));
		EXPECT_EQ(s->JointNodes[1], smgr->getSceneNodeFromName("bone1", instance));
		// vertex 1 sits on joint j1 at (1 0 0) of its own instance
		const std::vector<SSkinnedVertex> v = SkinnedVertices(skin, s);
		bool found = false;
		// The vertex is looked for by position, so the check does not depend on the order of the
		// buffer.
		for (const SSkinnedVertex& x : v) found = found || x.Pos.equals(offset + vector3df(1, 0, 0));
		EXPECT_TRUE(found);
	}
	// The scene root holds references of its own from addChild; these two are the test's.
	one->drop();
	two->drop();
}

// The quad's animation at several times: skinned positions from the palettes
// equal the document's skinning computed here from its own numbers.
TEST_F(Controllers, AnimatedQuadFollowsTheDocumentsSkinning) {
	ASSERT_NE(Load(Fixture("skinned_quad.dae")), nullptr);
	ASSERT_EQ(last->getAnimationCount(), 1u);
	irr::scene::ISceneNode* instance = last->createSceneInstance(smgr, 0);
	smgr->getRootSceneNode()->addChild(instance);
	IColladaSceneAnimation* animation = last->getAnimation(0);
	ASSERT_NE(animation, nullptr);
	// The document gives its own time range here, so the clone needs no setTimeRange.
	EXPECT_FLOAT_EQ(animation->controlGetTimeLength(), 1.f);
	animation->attachSceneNode(instance);
	irr::scene::IAnimatedMeshSceneNode* meshNode =
	    static_cast<irr::scene::IAnimatedMeshSceneNode*>(smgr->getSceneNodeFromName("quadSkin", instance));
	ASSERT_NE(meshNode, nullptr);

	const vector3df quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	for (float t : {0.f, 0.25f, 0.5f, 1.f}) {
		SCOPED_TRACE(t);
		animation->controlSetTimePos(t);
		// Writes the transforms of the animated nodes for the time just set; their absolute
		// transforms are still the old ones.
		animation->animateSceneNodes();
		// In Irrlicht updateAbsolutePosition works on one node, from its parent's stored
		// transform, and does not go down to the children. So the instance comes first, then
		// bone0, then bone1, whose expected matrix builds on that of bone0.
		instance->updateAbsolutePosition();
		for (irr::scene::ISceneNode* n : {smgr->getSceneNodeFromName("bone0", instance),
		                                   smgr->getSceneNodeFromName("bone1", instance)})
			n->updateAbsolutePosition();
		smgr->getRootSceneNode()->OnAnimate(0);
		// Joint 0 rises by 2 units over the one second of the clip.
		const M4 j0 = M4::Translate(0, 2 * t, 0);
		// The two translations put the turn about the point (1 0 0), and j0 carries the result
		// along. At t = 1 vertex 1, which lies on that point, is not turned but only lifted, to (1
		// 2 0).
		const M4 j1 = j0 * M4::Translate(1, 0, 0) * M4::RotateZ(90 * t) * M4::Translate(-1, 0, 0);
		// Vertices 0 and 3 follow joint 0 and vertex 1 follows joint 1. Vertex 2 has half of each,
		// so its two results are averaged. At t = 1 vertex 3 goes from (0 1 0) to (0 3 0).
		const vector3df want[4] = {j0.Apply(quad[0]), j1.Apply(quad[1]),
		                           (j0.Apply(quad[2]) + j1.Apply(quad[2])) * 0.5f, j0.Apply(quad[3])};
		const std::vector<SSkinnedVertex> got = SkinnedVertices(Skin(), meshNode->getHardwareSkinningData());
		// Fatal, because the loop below indexes four entries.
		ASSERT_EQ(got.size(), 4u);
		// the welded buffer keeps the document's vertex order here
		for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(got[i].Pos.equals(want[i], 1e-4f)) << i << ": " << got[i].Pos.X << " "
		                                                                          << got[i].Pos.Y << " " << got[i].Pos.Z;
	}
	animation->drop();
	instance->drop();
}

// Loads a skin whose source is a morph and follows the targets and weights in three stages: into
// the skin mesh, into the animation's defaults and animator, and onto the node of an instance,
// where the channel then changes one weight.
TEST_F(Controllers, SkinOnMorphCarriesEveryTargetAndDefaultWeights) {
	// The loader prints ONE to standard output when the weights of a morph sum to 0, so the output
	// is captured around the load. MorphReaderCases checks the silent side.
	testing::internal::CaptureStdout();
	ASSERT_NE(Load(Fixture("morph_face.dae")), nullptr);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("ONE\n"), std::string::npos);
	EXPECT_TRUE(log.Contains("Reading source: faceTargets"));
	EXPECT_TRUE(log.Contains("Reading source: faceWeights"));

	CSkinnedMeshCollada* skin = Skin();
	ASSERT_NE(skin, nullptr);
	ASSERT_EQ(skin->MorphTargetNames.size(), 3u);
	EXPECT_EQ(skin->MorphTargetNames[0], "faceShape_base");
	EXPECT_EQ(skin->MorphTargetNames[1], "faceShape_smile");
	EXPECT_EQ(skin->MorphTargetNames[2], "faceShape_wide");
	ASSERT_EQ(skin->MorphTargets[1].size(), 1u);
	// One list of vertices per target and buffer: target 1, buffer 0.
	ASSERT_EQ(skin->MorphTargets[1][0].size(), 3u);
	// the bind shape (5 along z) moves the buffers and the morph vertices alike
	bool smile = false;
	for (u32 i = 0; i < skin->MorphTargets[1][0].size(); ++i)
		smile = smile || skin->MorphTargets[1][0][i].Pos.equals(vector3df(1, 0.5f, 5));
	EXPECT_TRUE(smile);
	// Leaving hardware skinning must not lose the bind shape's 5 along z from the buffer. It is
	// switched back on because the rest of the test reads the hardware skinning data.
	skin->setHardwareSkinning(false);
	EXPECT_FLOAT_EQ(skin->LocalBuffers[0]->getVertex(0)->Pos.Z, 5.f);
	skin->setHardwareSkinning(true);

	CColladaSceneAnimation* animation = Animation();
	ASSERT_NE(animation, nullptr);
	auto* weights = animation->DefaultMorphWeights.find("faceSkin");
	ASSERT_NE(weights, nullptr);
	ASSERT_EQ(weights->getValue().size(), 3u);
	// The first target, the base shape, has the full default weight.
	EXPECT_FLOAT_EQ(weights->getValue()[0], 1.f);
	CColladaSceneNodeAnimator* animator = animation->getSceneNodeAnimatorFromNodeName("faceSkin");
	ASSERT_NE(animator, nullptr);
	ASSERT_EQ(animator->getType(), irr::scene::ESNAT_COLLADA_MORPH);
	CColladaSceneNodeAnimatorMorph::CSharedMorphData* shared =
	    static_cast<CColladaSceneNodeAnimatorMorph*>(animator)->SharedData;
	ASSERT_EQ(shared->Curves.size(), 1u);
	// The channel selects weight 2, the third target.
	EXPECT_EQ(shared->Curves[0].ElementOffset, 2u);
	// the animator took its weights before the default step
	EXPECT_FLOAT_EQ(shared->Weights[0], 0.f);

	// attached to an instance: the default weights reach the node, then the
	// channel drives weight 2 onto the target named like the morph's third
	irr::scene::ISceneNode* instance = last->createSceneInstance(smgr, 0);
	smgr->getRootSceneNode()->addChild(instance);
	// A separate copy, so the range and time set below do not touch the animation checked above.
	IColladaSceneAnimation* clone = last->getAnimation(0);
	EXPECT_FLOAT_EQ(clone->controlGetTimeLength(), 0.f);  // no range in the document: scripts set one
	// Set before attaching and before any time is chosen, since the loaded range has length 0.
	clone->setTimeRange(0.f, 1.f);
	clone->attachSceneNode(instance);
	irr::scene::IAnimatedMeshSceneNode* meshNode =
	    static_cast<irr::scene::IAnimatedMeshSceneNode*>(smgr->getSceneNodeFromName("faceSkin", instance));
	ASSERT_NE(meshNode, nullptr);
	// The pointer is kept over the animation step below: the same weights are read before and
	// after it.
	irr::scene::SHMSpecial* s = meshNode->getHardwareSkinningData();
	ASSERT_EQ(s->MorphWeights.size(), 3u);
	EXPECT_FLOAT_EQ(s->MorphWeights[0], 1.f);
	clone->controlSetTimePos(0.5f);
	// The weight changes only when the mesh node is animated; setting the time alone leaves it as
	// it was.
	meshNode->OnAnimate(0);
	EXPECT_FLOAT_EQ(s->MorphWeights[2], 0.5f);
	clone->drop();
	instance->drop();
}

// Varies the element that lists the morph targets and looks at the skin built on the morph, since
// the morph itself makes no mesh to check here.
TEST_F(Controllers, MorphReaderCases) {
	const std::string tri = Geometry("g", "0 0 0 1 0 0 0 1 0",
	                                 "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/>"
	                                 "<p>0 1 2</p></triangles>");
	// A document with the triangle g, a morph on it with one target and the weight 0.5, and a skin
	// s on the morph. `targets` is the whole array element inside the target source.
	auto morph = [&](const std::string& targets) {
		return Doc(tri + "<library_controllers><controller id=\"m\"><morph source=\"#g\"><source id=\"t\">" +
		           targets + "</source><source id=\"w\"><float_array count=\"1\">0.5</float_array></source>"
		                     "<targets><input semantic=\"MORPH_TARGET\" source=\"#t\"/><input semantic=\"MORPH_WEIGHT\" "
		                     "source=\"#w\"/></targets></morph></controller><controller id=\"s\"><skin source=\"#m\"/>"
		                     "</controller></library_controllers>");
	};
	// a Name_array is no target list for a morph: the skin on it finds nothing
	ASSERT_NE(Load(morph("<Name_array count=\"1\">g</Name_array>")), nullptr);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: Wrong tag usage found in controller: Name_array"));
	ASSERT_NE(Skin(), nullptr);
	// With its target list refused, the morph hands nothing on, and the skin stays in the list as
	// an empty mesh.
	EXPECT_EQ(Skin()->getMeshBufferCount(), 0u);
	// an array of type Name is
	log.Lines.clear();
	ASSERT_NE(Load(morph("<array type=\"Name\" count=\"1\">g</array>")), nullptr);
	ASSERT_NE(Skin(), nullptr);
	EXPECT_EQ(Skin()->MorphTargetNames.size(), 1u);
	// a morph whose weights do not sum to 0 prints nothing
	testing::internal::CaptureStdout();
	// The only weight is 0.5, so the sum is not 0. The IDREF_array is read without trouble, so the
	// silence comes from the weights.
	Load(morph("<IDREF_array count=\"1\">g</IDREF_array>"));
	EXPECT_EQ(testing::internal::GetCapturedStdout().find("ONE"), std::string::npos);
}

// The base a has three vertices and the target b has four. Target vertices are matched to the base
// by index, so the fourth has no partner and is left out. The morph has no weight input at all,
// which must not stop the targets from reaching the skin.
TEST_F(Controllers, MorphTargetWithOtherVertexCountIsCutWithAWarning) {
	const std::string doc = Doc(
	    Geometry("a", "0 0 0 1 0 0 0 1 0", "<triangles><input semantic=\"VERTEX\" source=\"#a-vtx\" offset=\"0\"/>"
	                                       "<p>0 1 2</p></triangles>") +
	    Geometry("b", "0 0 0 1 0 0 0 1 0 1 1 0",
	             "<triangles><input semantic=\"VERTEX\" source=\"#b-vtx\" offset=\"0\"/><p>0 1 2 1 3 2</p></triangles>") +
	    "<library_controllers><controller id=\"m\"><morph source=\"#a\"><source id=\"t\"><IDREF_array count=\"2\">a b"
	    "</IDREF_array></source><targets><input semantic=\"MORPH_TARGET\" source=\"#t\"/></targets></morph>"
	    "</controller><controller id=\"s\"><skin source=\"#m\"/></controller></library_controllers>");
	ASSERT_NE(Load(doc), nullptr);
	ASSERT_NE(Skin(), nullptr);
	// The base counts as a target too because the array lists it: a is target 0 and b is target 1.
	ASSERT_EQ(Skin()->MorphTargets.size(), 2u);
	EXPECT_EQ(Skin()->MorphTargets[1][0].size(), 3u);
	EXPECT_TRUE(log.Contains(
	    "COLLADA loader warning: morph target vertex count differs from its base, extra vertices skipped: b"));
}

}  // namespace
}  // namespace colladatest

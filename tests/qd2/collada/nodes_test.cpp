// Nodes, transform elements, instances, lights and cameras.
#include "collada_fixture.h"

#include <vector>

#include "tools/mesh/collada_stress.h"

namespace colladatest {
namespace {

using irr::u32;
using irr::core::matrix4;
using irr::core::vector3df;

// Multiplies a matrix stored in rows of four with a column vector, so the translation is read from
// elements 3, 7 and 11. The last row is ignored, which holds for matrices without projection.
vector3df Apply(const matrix4& m, const vector3df& p) {
	return vector3df(m[0] * p.X + m[1] * p.Y + m[2] * p.Z + m[3], m[4] * p.X + m[5] * p.Y + m[6] * p.Z + m[7],
	                 m[8] * p.X + m[9] * p.Y + m[10] * p.Z + m[11]);
}

// Puts the nodes into a visual scene "vs" and instances it, so a load gives exactly one scene, at
// index 0.
std::string Scene(const std::string& nodes) {
	return "<library_visual_scenes><visual_scene id=\"vs\">" + nodes +
	       "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/></scene>";
}

TEST_F(ColladaTest, NodeTransformIsTheProductInDocumentOrder) {
	ASSERT_NE(Load(Doc(Scene("<node id=\"n\" sid=\"s\"><translate sid=\"t\">1 2 3</translate>"
	                         "<rotate sid=\"r\">0 0 1 90</rotate><rotate>0 0 1 0</rotate></node>"))),
	          nullptr);
	CScenePrefab* n = ScenePrefab("n");
	ASSERT_NE(n, nullptr);
	// The rotation acts first: (1,0,0) turns to (0,1,0), and adding (1,2,3) gives (1,3,3). The
	// opposite order would give (-2,2,3).
	EXPECT_TRUE(Apply(n->Transformation, vector3df(1, 0, 0)).equals(vector3df(1, 3, 3), 1e-5f));
	ASSERT_EQ(n->Transforms.size(), 3u);
	EXPECT_EQ(n->Transforms[0].Type, (u32)ECTT_TRANSLATE);
	EXPECT_EQ(n->Transforms[0].Sid, "t");
	EXPECT_EQ(n->Transforms[1].Type, (u32)ECTT_ROTATE);
	// The angle is kept in degrees, as it was written.
	EXPECT_FLOAT_EQ(n->Transforms[1].Values[3], 90.f);
	// The flag is still set after reading, so the first getMatrix() call builds the matrix from
	// the values.
	EXPECT_TRUE(n->Transforms[1].Recompute);
	// The angle-0 rotate is recorded but contributes identity; the elements
	// rebuild the same matrix as the reader.
	matrix4 product, m;
	// Multiplies from the left in document order, the same order the reader uses for the node's
	// matrix.
	for (u32 i = 0; i < n->Transforms.size(); ++i) {
		n->Transforms[i].getMatrix(m);
		product = product * m;
	}
	EXPECT_TRUE(product.equals(n->Transformation, 1e-5f));
	// A scene prefab's name is its sid, not its id. findChild() searches by that name.
	EXPECT_EQ(n->getName(), "s");
	// A node at the top level has the visual scene's prefab as its parent.
	EXPECT_EQ(n->Parent, ScenePrefab("vs"));
}

TEST_F(ColladaTest, ZUpRecordsValuesAsWrittenAndSwapsTheMatrix) {
	ASSERT_NE(Load(Doc(Scene("<node id=\"n\"><translate>1 2 3</translate></node>"
	                         "<node id=\"m\"><matrix>1 0 0 4  0 1 0 5  0 0 1 6  0 0 0 1</matrix></node>"
	                         "<node id=\"s\"><scale>1 2 3</scale></node>"),
	                   "1.4.1", "Z_UP")),
	          nullptr);
	CScenePrefab* n = ScenePrefab("n");
	ASSERT_NE(n, nullptr);
	ASSERT_EQ(n->Transforms.size(), 1u);
	// The exchange is noted as a flag while the values stay in document order. Code that changes a
	// value later can therefore go on using the document's axes, and the swap takes place when the
	// matrix is built.
	EXPECT_EQ(n->Transforms[0].SwapYZ, 1);
	EXPECT_FLOAT_EQ(n->Transforms[0].Values[1], 2.f);
	// (1,2,3) in the document becomes (1,3,2). The matrix element below turns (4,5,6) into (4,6,5)
	// in the same way, and the scale factors swap alike.
	EXPECT_TRUE(Apply(n->Transformation, vector3df(0, 0, 0)).equals(vector3df(1, 3, 2)));
	EXPECT_TRUE(Apply(ScenePrefab("m")->Transformation, vector3df(0, 0, 0)).equals(vector3df(4, 6, 5)));
	EXPECT_TRUE(Apply(ScenePrefab("s")->Transformation, vector3df(1, 1, 1)).equals(vector3df(1, 3, 2)));
}

TEST(ColladaTransform, MatricesOfTheElementTypes) {
	struct {
		const char* Name;
		u32 Type;
		// Numbers not listed are 0. Nine is enough for the longest type in the table, look-at,
		// which takes eye, target and up direction.
		float Values[9];
		// Each matrix is judged by where it sends one point, so the table does not depend on how
		// the elements are laid out.
		vector3df In, Out;
	} cases[] = {
	    // Skew turns the other way than rotate.
	    {"skew about z", ECTT_SKEW, {90, 0, 0, 1, 1, 0, 0}, vector3df(1, 0, 0), vector3df(0, -1, 0)},
	    {"translate", ECTT_TRANSLATE, {1, 2, 3}, vector3df(0, 0, 0), vector3df(1, 2, 3)},
	    {"scale", ECTT_SCALE, {1, 2, 3}, vector3df(1, 1, 1), vector3df(1, 2, 3)},
	    {"rotate z 90", ECTT_ROTATE, {0, 0, 1, 90}, vector3df(1, 0, 0), vector3df(0, 1, 0)},
	    {"tiny rotate is identity", ECTT_ROTATE, {0, 0, 1, 0.0000005f}, vector3df(1, 0, 0), vector3df(1, 0, 0)},
	    {"euler z 90", ECTT_ROTATION_DEGREES, {0, 0, 90}, vector3df(1, 0, 0), vector3df(0, 1, 0)},
	    {"none", ECTT_NONE, {}, vector3df(1, 2, 3), vector3df(1, 2, 3)},
	    // A look-at element places a viewer at the eye whose local -Z axis
	    // points at the target.
	    {"lookat origin", ECTT_LOOKAT, {0, 0, 5, 0, 0, 6, 0, 1, 0}, vector3df(0, 0, 0), vector3df(0, 0, 5)},
	    {"lookat", ECTT_LOOKAT, {0, 0, 5, 0, 0, 6, 0, 1, 0}, vector3df(0, 0, -1), vector3df(0, 0, 6)},
	    {"lookat sideways", ECTT_LOOKAT, {0, 0, 0, 1, 0, 0, 0, 1, 0}, vector3df(0, 0, -2), vector3df(2, 0, 0)},
	};
	for (const auto& c : cases) {
		// A new element for each case keeps a cached matrix from passing over to the next one.
		SColladaTransform t;
		t.Type = c.Type;
		for (int i = 0; i < 9; ++i) t.Values[i] = c.Values[i];
		// Without this flag getMatrix() would return the stored matrix and ignore the values just
		// set.
		t.Recompute = 1;
		matrix4 m;
		t.getMatrix(m);
		EXPECT_TRUE(Apply(m, c.In).equals(c.Out, 1e-5f)) << c.Name;
	}
	// Skew with translation axis x: elements 1, 2, 6 and 9 are zeroed.
	SColladaTransform skew;
	// The values are the angle, then the rotation axis, then the translation axis. The rotation
	// axis has three equal parts of 0.577, about 1 / sqrt(3), so its length is about 1.
	skew.Type = ECTT_SKEW;
	skew.Values[0] = 30;
	skew.Values[1] = skew.Values[2] = skew.Values[3] = 0.577f;
	skew.Values[4] = 1;
	skew.Recompute = 1;
	matrix4 m;
	skew.getMatrix(m);
	for (int i : {1, 2, 6, 9}) EXPECT_EQ(m[i], 0.f) << i;
	// Shows that the zeros above come from chosen elements being cleared and not from an empty
	// matrix.
	EXPECT_NE(m[4], 0.f);
	// A matrix with SwapYZ exchanges rows 1 and 2 and columns 1 and 2; element
	// 0 stays, and so does the row (0, 0, 0, 1) of a proper matrix.
	SColladaTransform swapped;
	swapped.Type = ECTT_MATRIX;
	// Sixteen different values make it visible where each element ends up.
	for (int i = 0; i < 16; ++i) swapped.Values[i] = (float)(i + 1);
	swapped.SwapYZ = 1;
	swapped.Recompute = 1;
	matrix4 sm;
	swapped.getMatrix(sm);
	// Row 1, written as 5 6 7 8, moves to row 2 and becomes 5 7 6 8. Row 2 moves up in the same
	// way, while rows 0 and 3 stay and only exchange their middle elements.
	const float expected[16] = {1, 3, 2, 4, 9, 11, 10, 12, 5, 7, 6, 8, 13, 15, 14, 16};
	for (int i = 0; i < 16; ++i) EXPECT_EQ(sm[i], expected[i]) << i;
	// Without Recompute the cached matrix stays, whatever the values say.
	skew.Recompute = 0;
	// The new angle must have no effect while the flag is off. Code that animates a value has to
	// set Recompute along with it.
	skew.Values[0] = 75;
	matrix4 cached;
	skew.getMatrix(cached);
	EXPECT_EQ(cached, m);
}

// A light's id and a node's sid are both "hand", which shows that the search goes by sid and does
// not stop at the light.
TEST_F(ColladaTest, FindChildBySid) {
	ASSERT_NE(Load(Doc("<library_lights><light id=\"hand\"/></library_lights>" +
	                   Scene("<node id=\"root\"><node id=\"arm\" sid=\"arm\"><node id=\"hand_node\" sid=\"hand\">"
	                         "<instance_light url=\"#hand\"/></node></node></node>"))),
	          nullptr);
	CScenePrefab* vs = ScenePrefab("vs");
	ASSERT_NE(vs, nullptr);
	// The match lies three levels below the visual scene, so the search must go past direct
	// children.
	EXPECT_EQ(vs->findChild("hand", true), Prefab("hand_node"));
	EXPECT_EQ(ScenePrefab("root")->findChild("hand", false), Prefab("hand_node"));
	// The light's id is "hand" too, but non-scene prefabs have empty names.
	EXPECT_NE(vs->findChild("hand", false), Prefab("hand"));
	EXPECT_EQ(vs->findChild("nobody", false), nullptr);
	// The one child is the light that the node instances; instanced objects sit in the same list
	// as child nodes.
	EXPECT_EQ(ScenePrefab("hand_node")->Children.size(), 1u);
}

// Scene nodes of `type` in the tree under `root`, counted without recursion.
u32 CountNodes(irr::scene::ISceneNode* root, irr::scene::ESCENE_NODE_TYPE type) {
	u32 count = 0;
	// The pending nodes are kept in a vector, so a tree of 1000 levels does not use up the call
	// stack. The root itself is counted too if its type matches.
	std::vector<irr::scene::ISceneNode*> stack{root};
	while (!stack.empty()) {
		irr::scene::ISceneNode* n = stack.back();
		stack.pop_back();
		if (n->getType() == type) ++count;
		for (irr::scene::ISceneNode* child : n->getChildren()) stack.push_back(child);
	}
	return count;
}

TEST_F(ColladaTest, DeepNodeTreesKeepEveryMesh) {
	// Neither depth may lose nodes or be cut off with a message.
	for (u32 levels : {65u, 1000u}) {
		ASSERT_NE(Load(qdmesh::ColladaNestedNodes(levels)), nullptr) << levels;
		// Levels are numbered from 0, so with 65 levels the deepest node is "d64".
		const std::string deepest = "d" + std::to_string(levels - 1);
		ASSERT_NE(ScenePrefab(deepest.c_str()), nullptr) << levels;
		irr::scene::ISceneNode* root = last->createSceneInstance(smgr, 0);
		ASSERT_NE(root, nullptr);
		// Every level carries one mesh, so a missing level would show in the count.
		EXPECT_EQ(CountNodes(root, irr::scene::ESNT_MESH), levels);
		EXPECT_NE(smgr->getSceneNodeFromName(deepest.c_str(), root), nullptr) << levels;
		root->drop();
		EXPECT_FALSE(log.Contains("too deep")) << levels;
	}
}

TEST_F(ColladaTest, NodesInstancedOnManyPathsAreSearchedOnce) {
	// 2^48 paths lead to n48 through 49 nodes.
	ASSERT_NE(Load(qdmesh::ColladaInstanceChain(48, 2, true)), nullptr);
	CScenePrefab* vs = ScenePrefab("scene");
	ASSERT_NE(vs, nullptr);
	EXPECT_EQ(vs->findChild("n48", true), Prefab("n48"));
	// A failed search has to look at everything before it can give up. It ends in reasonable time
	// only if a node reached on many paths is searched once.
	EXPECT_EQ(vs->findChild("missing", true), nullptr);
	// An instance builds every path: 2^10 triangles below ten doublings,
	// under the instance's root, the scene, "root" and 2^11 - 1 node copies.
	ASSERT_NE(Load(qdmesh::ColladaInstanceChain(10, 2, false)), nullptr);
	irr::scene::ISceneNode* root = last->createSceneInstance(smgr, 0);
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(CountNodes(root, irr::scene::ESNT_MESH), 1024u);
	// The node copies double on each level: 1 + 2 + 4 + ... + 1024 = 2047. The instance's root,
	// the scene and "root" add the other 3.
	EXPECT_EQ(CountNodes(root, irr::scene::ESNT_DUMMY_TRANSFORMATION), 3u + 2047u);
	root->drop();
}

// The first camera gives its values as named parameters and must keep all three. The second gives
// its angle inside a perspective element and is expected to show the defaults.
TEST_F(ColladaTest, CameraParametersAgainstTheDefaults) {
	ASSERT_NE(Load(Doc("<library_cameras><camera id=\"set\"><technique><param name=\"YFOV\" type=\"float\">0.8"
	                   "</param><param name=\"ZNEAR\" type=\"float\">0.1</param><param name=\"ZFAR\" "
	                   "type=\"float\">500</param></technique></camera>"
	                   "<camera id=\"plain\"><optics><technique_common><perspective><yfov>30</yfov>"
	                   "</perspective></technique_common></optics></camera></library_cameras>")),
	          nullptr);
	CCameraPrefab* set = static_cast<CCameraPrefab*>(Prefab("set"));
	CCameraPrefab* plain = static_cast<CCameraPrefab*>(Prefab("plain"));
	ASSERT_NE(set, nullptr);
	ASSERT_NE(plain, nullptr);
	EXPECT_FLOAT_EQ(set->YFov, 0.8f);
	EXPECT_FLOAT_EQ(set->ZNear, 0.1f);
	EXPECT_FLOAT_EQ(set->ZFar, 500.f);
	// The default angle is in radians; 1.2566371 is 72 degrees.
	EXPECT_FLOAT_EQ(plain->YFov, 1.2566371f);
	EXPECT_FLOAT_EQ(plain->ZNear, 1.f);
	EXPECT_FLOAT_EQ(plain->ZFar, 3000.f);
}

TEST_F(ColladaTest, LightTypesAndColour) {
	ASSERT_NE(Load(Doc("<library_lights><light id=\"s\"><technique_common><spot><color>1 0.5 0.25</color>"
	                   "<falloff_angle>90</falloff_angle><linear_attenuation>0.5</linear_attenuation></spot>"
	                   "</technique_common></light><light id=\"d\"><technique_common><directional/>"
	                   "</technique_common></light></library_lights>")),
	          nullptr);
	CLightPrefab* s = static_cast<CLightPrefab*>(Prefab("s"));
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->LightData.Type, irr::video::ELT_SPOT);
	EXPECT_FLOAT_EQ(s->LightData.DiffuseColor.g, 0.5f);
	// The falloff angle of 90 degrees is stored in radians, hence half of PI, with a small
	// tolerance for the conversion.
	EXPECT_NEAR(s->LightData.OuterCone, irr::core::PI / 2, 1e-5f);
	// Attenuation holds the constant, linear and quadratic factors in X, Y and Z.
	EXPECT_FLOAT_EQ(s->LightData.Attenuation.Y, 0.5f);
	ASSERT_NE(Prefab("d"), nullptr);
	EXPECT_EQ(static_cast<CLightPrefab*>(Prefab("d"))->LightData.Type, irr::video::ELT_DIRECTIONAL);
}

TEST_F(ColladaTest, LibraryNodeInstancesBecomeChildPrefabsWithoutSceneNodes) {
	// Counted before the load, so the check does not depend on what the scene already contains.
	const u32 nodesBefore = (u32)smgr->getRootSceneNode()->getChildren().size();
	ASSERT_NE(Load(Doc(Geometry("g", "0 0 0 1 0 0 0 1 0",
	                            "<triangles><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p>"
	                            "</triangles>") +
	                   "<library_nodes><node id=\"lib\"><instance_geometry url=\"#g\"/></node></library_nodes>" +
	                   Scene("<node id=\"a\"><instance_node url=\"#lib\"/></node>"
	                         "<node id=\"b\"><translate>5 0 0</translate><instance_node url=\"#lib\"/></node>"))),
	          nullptr);
	// Reading builds prefabs only; scene nodes appear when createSceneInstance() is called.
	EXPECT_EQ((u32)smgr->getRootSceneNode()->getChildren().size(), nodesBefore);
	CScenePrefab* lib = ScenePrefab("lib");
	ASSERT_NE(lib, nullptr);
	ASSERT_EQ(lib->Children.size(), 1u);
	EXPECT_EQ(lib->Children[0], Prefab("g"));
	// The library node is used under both "a" and "b", so it has no single parent and the pointer
	// stays null.
	EXPECT_EQ(lib->Parent, nullptr);
	ASSERT_EQ(ScenePrefab("b")->Children.size(), 1u);
	// The child is the library prefab itself and not a copy, so a change to it would show under
	// both users.
	EXPECT_EQ(ScenePrefab("b")->Children[0], lib);

	irr::scene::ISceneNode* root = last->createSceneInstance(smgr, 0);
	ASSERT_NE(root, nullptr);
	irr::scene::ISceneNode* b = smgr->getSceneNodeFromName("b", root);
	ASSERT_NE(b, nullptr);
	// The search starts at "b", so the other copy of the mesh, under "a", cannot be found by
	// mistake.
	irr::scene::ISceneNode* mesh = smgr->getSceneNodeFromName("g", b);
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->getType(), irr::scene::ESNT_MESH);
	// The library node gets a scene node of its own between the mesh and "b".
	EXPECT_EQ(mesh->getParent()->getParent(), b);
	root->drop();
}

TEST_F(ColladaTest, CreateInstancesBuildsNodesWhileReading) {
	// The loader takes this setting from the scene manager's parameters, so it has to be set
	// before the load.
	smgr->getParameters()->setAttribute("COLLADA_CreateSceneInstances", true);
	ASSERT_NE(Load(Doc("<library_lights><light id=\"lamp\"/></library_lights>"
	                   "<scene><node id=\"top\"><translate>1 2 3</translate>"
	                   "<node id=\"inner\"><instance_light url=\"#lamp\"/></node></node></scene>",
	                   "1.3")),
	          nullptr);
	// Switched off again so that later loads on this scene manager build prefabs only.
	smgr->getParameters()->setAttribute("COLLADA_CreateSceneInstances", false);
	// No root is passed: nodes built while reading hang in the scene manager's own tree.
	irr::scene::ISceneNode* lamp = smgr->getSceneNodeFromName("lamp");
	ASSERT_NE(lamp, nullptr);
	EXPECT_EQ(lamp->getType(), irr::scene::ESNT_LIGHT);
	// The light hangs below the dummy made for the first child node, which
	// carries the outer node's translation.
	irr::scene::ISceneNode* top = lamp->getParent();
	ASSERT_NE(top, nullptr);
	EXPECT_EQ(top->getType(), irr::scene::ESNT_DUMMY_TRANSFORMATION);
	// Absolute positions are refreshed during scene updates, and none has run here, so the value
	// must be brought up to date by hand.
	top->updateAbsolutePosition();
	EXPECT_TRUE(top->getAbsolutePosition().equals(vector3df(1, 2, 3)));
}

}  // namespace
}  // namespace colladatest

// The loader object and the document walk: registration, extensions,
// versions, the idle state between loads, the skip and wrong-tag messages,
// scene registration, visual-scene times and the mesh-cache rule.
#include "collada_fixture.h"

namespace colladatest {
namespace {

using irr::u32;

// The factory is global state that the scene manager consults while a device is created, so it
// must be set before each createDevice() call. The test makes its own devices for that reason and
// leaves the factory installed when it ends.
TEST(ColladaRegistration, SceneManagerRegistersXmlMeshLoaderThenColladaOnlyWithFactory) {
	irr::scene::setColladaLoaderFactory(nullptr);
	// The null driver needs no window or graphics hardware.
	irr::IrrlichtDevice* bare = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<u32>(8, 8));
	ASSERT_NE(bare, nullptr);
	EXPECT_EQ(bare->getSceneManager()->getMeshLoaderCount(), 1u);
	// Shows that the single loader is not the COLLADA one under another index.
	EXPECT_FALSE(bare->getSceneManager()->getMeshLoader(0)->isALoadableFileExtension("a.dae"));
	bare->drop();

	// Must run before the second device is created; the loader count then goes from 1 to 2.
	InstallColladaLoader();
	irr::IrrlichtDevice* full = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<u32>(8, 8));
	ASSERT_NE(full, nullptr);
	irr::scene::ISceneManager* sm = full->getSceneManager();
	// Stops the test on failure, since both indices are used next. The order is pinned as well:
	// the XML mesh loader at 0, COLLADA at 1.
	ASSERT_EQ(sm->getMeshLoaderCount(), 2u);
	EXPECT_TRUE(sm->getMeshLoader(0)->isALoadableFileExtension("a.irrmesh"));
	EXPECT_TRUE(sm->getMeshLoader(1)->isALoadableFileExtension("a.dae"));
	full->drop();
}

// The name is both the input and the source of the generated test name, so two cases may not
// reduce to the same letters and digits.
struct ExtensionCase {
	const char* Name;
	bool Loadable;
};

// Joins the COLLADA fixture with a parameter, so that TEST_P bodies can use the loader and
// GetParam() together.
class ColladaExtension : public ColladaTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ColladaExtension, IsLoadable) {
	EXPECT_EQ(loader->isALoadableFileExtension(GetParam().Name), GetParam().Loadable);
}

// Letter case does not matter, and only the last extension counts, so "scene.dae.bak" is refused.
// A bare "dae" has no dot and therefore no extension.
INSTANTIATE_TEST_SUITE_P(Names, ColladaExtension,
                         ::testing::Values(ExtensionCase{"scene.dae", true}, ExtensionCase{"SCENE.DAE", true},
                                           ExtensionCase{"a/b.Xml", true}, ExtensionCase{"scene.dae.bak", false},
                                           ExtensionCase{"scene.obj", false}, ExtensionCase{"dae", false},
                                           ExtensionCase{"scene.", false}),
                         [](const ::testing::TestParamInfo<ExtensionCase>& info) {
	                         // GoogleTest allows only letters, digits and underscores in these
	                         // names, so "a/b.Xml" becomes "a_b_Xml". The cast to unsigned char
	                         // keeps isalnum() defined for characters with negative values.
	                         std::string n;
	                         for (const char* c = info.param.Name; *c; ++c)
		                         n += isalnum((unsigned char)*c) ? *c : '_';
	                         return n;
                         });

struct VersionCase {
	const char* Attribute;
	// The expected version code; 0 stands for an attribute that gives no usable version.
	u32 Version;
};

class ColladaVersion : public ColladaTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ColladaVersion, CodeFromAttribute) {
	CAnimatedMeshCollada* mesh = Load(Doc("<library_images/>", GetParam().Attribute));
	// The code can still be read after the load, even when the load gave no mesh.
	EXPECT_EQ(loader->getVersion(), GetParam().Version);
	// A mesh must come back exactly when the version code is not 0.
	EXPECT_EQ(mesh != nullptr, GetParam().Version != 0);
}

// The code is major * 10000 + minor * 100, and the third part is dropped: "1.4.1" and "1.4" both
// give 10400, "1.5.0" gives 10500.
INSTANTIATE_TEST_SUITE_P(Attributes, ColladaVersion,
                         ::testing::Values(VersionCase{"1.4.1", 10400}, VersionCase{"1.3", 10300},
                                           VersionCase{"1.4", 10400}, VersionCase{"1.5.0", 10500},
                                           VersionCase{"", 0}, VersionCase{"-2", 0}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
	                         // The letter in front keeps the name from being empty when the
	                         // attribute has no characters. Other signs become underscores, so
	                         // "1.4.1" is listed as "v1_4_1".
	                         std::string n = "v";
	                         for (const char* c = info.param.Attribute; *c; ++c)
		                         n += isdigit((unsigned char)*c) ? *c : '_';
	                         return n;
                         });

TEST_F(ColladaTest, NoDocumentGivesNullAndLeavesTheLoaderIdle) {
	const std::string geometry =
	    Geometry("g", "0 0 0 1 0 0 0 1 0",
	             "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vtx\" offset=\"0\"/><p>0 1 2</p>"
	             "</triangles>");
	// Geometry read before the root turns out empty: nothing of it may stay.
	const char* broken[] = {"<?xml version=\"1.0\"?><other/>", "<COLLADA version=\"1.4.1\"/>",
	                        "<COLLADA>" /* no version */, "not xml at all"};
	// The same loader takes all these documents in turn, so state left over from one would meet
	// the next.
	for (const char* doc : broken) {
		EXPECT_EQ(Load(doc), nullptr) << doc;
		EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), 0u) << doc;
	}
	// Here a complete geometry stands under a root without a version. The load must still fail,
	// and the geometry must not stay behind in the mesh cache.
	EXPECT_EQ(Load("<COLLADA>" + geometry + "</COLLADA>"), nullptr);
	EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), 0u);
	// The next load behaves as on a fresh loader: one geometry, one mesh,
	// one geometry prefab, nothing cached.
	CAnimatedMeshCollada* mesh = Load(Doc(geometry));
	ASSERT_NE(mesh, nullptr);
	// A geometry left over from the failed load would make these counts 2. It would also fill the
	// cache, because meshes are cached once a document has more than one.
	EXPECT_EQ(mesh->Meshes.size(), 1u);
	EXPECT_EQ(mesh->Prefabs.size(), 1u);
	EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), 0u);
}

// An unknown element inside a library is reported as skipped. An unknown element directly under
// the root gets the wrong-tag warning as well.
TEST_F(ColladaTest, SkipAndWrongTagMessages) {
	ASSERT_NE(Load(Doc("<library_images><mystery><deep/></mystery></library_images>"
	                   "<library_effects/><oddity><x/></oddity>")),
	          nullptr);
	EXPECT_TRUE(log.Contains("COLLADA skipping section: mystery"));
	EXPECT_TRUE(log.Contains("COLLADA loader warning: Wrong tag usage found: oddity"));
	EXPECT_TRUE(log.Contains("COLLADA skipping section: oddity"));
	// Skipping takes the whole subtree at once, so the elements inside a skipped one are not
	// reported separately.
	EXPECT_FALSE(log.Contains("COLLADA skipping section: deep"));
}

// Prefabs from the first library must survive the reading of the second.
TEST_F(ColladaTest, TwoLibrariesOfOneKindBothContribute) {
	ASSERT_NE(Load(Doc("<library_lights><light id=\"a\"/></library_lights>"
	                   "<library_lights><light id=\"b\"/></library_lights>")),
	          nullptr);
	EXPECT_NE(Prefab("a"), nullptr);
	EXPECT_NE(Prefab("b"), nullptr);
}

TEST_F(ColladaTest, InstanceVisualSceneRegistersByUrl) {
	const std::string scenes =
	    "<library_visual_scenes><visual_scene id=\"one\"/><visual_scene id=\"two\"><node id=\"n\"/>"
	    "</visual_scene></library_visual_scenes>";
	// Each case gives the url, the number of scenes expected and the id of the scene that is
	// picked.
	struct {
		const char* Url;
		int Scenes;
		const char* Id;
	} cases[] = {{"#two", 1, "two"}, {"#none", 0, ""}, {"", 1, "two"}};
	for (const auto& c : cases) {
		CAnimatedMeshCollada* mesh = Load(Doc(scenes + "<scene><instance_visual_scene url=\"" +
		                                      std::string(c.Url) + "\"/></scene>"));
		// A url that matches nothing is not a failed load: the mesh comes back, but with no
		// scenes.
		ASSERT_NE(mesh, nullptr);
		ASSERT_EQ((int)mesh->getSceneCount(), c.Scenes) << c.Url;
		// "one" is empty and never becomes a prefab, so "" picks "two".
		if (c.Scenes) {
			EXPECT_EQ(mesh->Scenes[0]->getId(), c.Id);
			EXPECT_EQ(mesh->getSceneName(0), "");
		}
	}
}

// The times stand in scene "b" alone, yet "a", which was read before it, must get them too. Both
// scenes hold a node because an empty visual scene does not become a prefab.
TEST_F(ColladaTest, FcolladaTimesApplyToEveryVisualSceneOfTheLibrary) {
	ASSERT_NE(Load(Doc("<library_visual_scenes>"
	                   "<visual_scene id=\"a\"><node id=\"n1\"/></visual_scene>"
	                   "<visual_scene id=\"b\"><node id=\"n2\"/>"
	                   "<extra><technique profile=\"FCOLLADA\"><start_time>0.5</start_time>"
	                   "<end_time>2.25</end_time></technique>"
	                   "<technique profile=\"OTHER\"><start_time>9</start_time></technique></extra>"
	                   "</visual_scene></library_visual_scenes>")),
	          nullptr);
	for (const char* id : {"a", "b"}) {
		CScenePrefab* scene = ScenePrefab(id);
		ASSERT_NE(scene, nullptr) << id;
		// If the technique with the profile "OTHER" were read as well, its start time of 9 would
		// replace 0.5.
		EXPECT_FLOAT_EQ(scene->StartTime, 0.5f) << id;
		EXPECT_FLOAT_EQ(scene->EndTime, 2.25f) << id;
	}
	// The foreign technique is passed over without a skip message.
	EXPECT_FALSE(log.Contains("COLLADA skipping section: technique"));
}

TEST_F(ColladaTest, MeshCacheTakesTheFirstMeshOnlyWhenOthersFollow) {
	const std::string tri =
	    "<triangles><input semantic=\"VERTEX\" source=\"#X-vtx\" offset=\"0\"/><p>0 1 2</p></triangles>";
	// Swaps the X in the input's url for the geometry's id, so that "#X-vtx" becomes "#g1-vtx" and
	// matches the vertices element of that geometry. The text is copied first, so the template
	// stays unchanged for the next call.
	auto geometry = [&](const std::string& id) {
		std::string p = tri;
		p.replace(p.find("X-vtx"), 1, id);
		return Geometry(id, "0 0 0 1 0 0 0 1 0", p);
	};
	ASSERT_NE(Load(Doc(geometry("g1")), "one.dae"), nullptr);
	// A document with one geometry puts nothing into the cache.
	EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), 0u);

	// The file name matters here, since it becomes the first half of the cache names checked
	// below.
	CAnimatedMeshCollada* mesh = Load(Doc(geometry("a") + geometry("b") + geometry("c")), "three.dae");
	ASSERT_NE(mesh, nullptr);
	// Mesh operations: counts from the first mesh, flags to every mesh.
	ASSERT_EQ(mesh->Meshes.size(), 3u);
	// Three meshes with one buffer each still report 1, because the count is taken from the first
	// mesh and not summed.
	EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
	EXPECT_EQ(mesh->getMesh(0, 255, -1, -1, nullptr), mesh->Meshes[0]->getMesh(0));
	mesh->setMaterialFlag(irr::video::EMF_LIGHTING, false);
	for (u32 i = 0; i < 3; ++i) EXPECT_FALSE(mesh->Meshes[i]->getMeshBuffer(0)->getMaterial().Lighting) << i;
	irr::scene::IMeshCache* cache = smgr->getMeshCache();
	// The first mesh can only be added once it is known that others follow, so it comes last. The
	// suffix in 0u below picks the overload that takes an index; a plain 0 could also mean a null
	// mesh pointer.
	ASSERT_EQ(cache->getMeshCount(), 3u);
	// b and c as they were built, a at the end of the load.
	EXPECT_EQ(cache->getMeshName(0u).getPath(), "three.dae#b");
	EXPECT_EQ(cache->getMeshName(1u).getPath(), "three.dae#c");
	EXPECT_EQ(cache->getMeshName(2u).getPath(), "three.dae#a");
	// The cache holds the very mesh object that the result uses, not a copy.
	EXPECT_EQ(cache->getMeshByName("three.dae#a"), mesh->Meshes[0]);
	EXPECT_TRUE(log.Contains("Added COLLADA mesh: three.dae#a"));
}

// Covers a result without geometry first: counts are 0, the mesh is null and the bounding box is
// the cube from -1 to 1. Scene instances follow.
TEST_F(ColladaTest, AnimatedMeshWithoutMeshesAndSceneInstances) {
	CAnimatedMeshCollada* empty = Load(Doc("<library_images/>"));
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->getMeshBufferCount(), 0u);
	EXPECT_EQ(empty->getFrameCount(), 0u);
	EXPECT_EQ(empty->getMesh(0, 255, -1, -1, nullptr), nullptr);
	EXPECT_EQ(empty->getBoundingBox(), irr::core::aabbox3df(-1, -1, -1, 1, 1, 1));
	EXPECT_EQ(empty->getMeshType(), irr::scene::EAMT_COLLADA);
	// No scenes were registered, so index 0 is already out of range and gives null.
	EXPECT_EQ(empty->createSceneInstance(smgr, 0), nullptr);

	CAnimatedMeshCollada* mesh = Load(Doc(
	    "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"top\"><node id=\"child\"><translate>1 0 0</translate></node></node>"
	    "</visual_scene></library_visual_scenes><scene><instance_visual_scene name=\"Main\" url=\"#vs\"/></scene>"));
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->getSceneCount(), 1u);
	// One scene makes 0 the only valid index.
	EXPECT_EQ(mesh->createSceneInstance(smgr, 1), nullptr);
	irr::scene::ISceneNode* root = mesh->createSceneInstance(smgr, 0);
	ASSERT_NE(root, nullptr);
	// The instance is not attached to the scene manager's tree. The caller holds the reference and
	// must drop it, as is done at the end.
	EXPECT_EQ(root->getParent(), nullptr);
	EXPECT_STREQ(root->getName(), "Main");
	// The search has to start at the instance's root, because the tree is not reachable from the
	// scene manager's own root.
	irr::scene::ISceneNode* top = smgr->getSceneNodeFromName("top", root);
	ASSERT_NE(top, nullptr);
	EXPECT_NE(smgr->getSceneNodeFromName("child", top), nullptr);
	// Instances are independent trees.
	irr::scene::ISceneNode* again = mesh->createSceneInstance(smgr, 0);
	ASSERT_NE(again, nullptr);
	// Same name but another object, so changing or dropping one instance leaves the other alone.
	EXPECT_NE(smgr->getSceneNodeFromName("top", again), top);
	root->drop();
	again->drop();
}

}  // namespace
}  // namespace colladatest

namespace colladatest {
namespace {

// The directory comes from a macro. Wrapping it in std::string first lets the parts be joined with
// plus.
std::string Fixture(const char* name) { return std::string(QD_COLLADA_FIXTURES) + "/" + name; }

TEST_F(ColladaTest, Collada13DocumentTakesTheOldPaths) {
	irr::io::IReadFile* file = fs->createAndOpenFile(Fixture("legacy13.dae").c_str());
	ASSERT_NE(file, nullptr);
	// The document comes from disk, so createMesh() is called directly and the fixture's
	// bookkeeping is done by hand below.
	irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
	file->drop();
	ASSERT_NE(mesh, nullptr);
	// Hands the mesh to the fixture in place of Load(); last must point at it before the fixture's
	// helpers are used on this document.
	results.push_back(mesh);
	last = static_cast<CAnimatedMeshCollada*>(mesh);
	EXPECT_EQ(loader->getVersion(), 10300u);
	CLightPrefab* light = static_cast<CLightPrefab*>(Prefab("l"));
	ASSERT_NE(light, nullptr);
	// Exact comparison is fine here, as 1, 0.5 and 0.25 have exact float values.
	EXPECT_EQ(light->LightData.DiffuseColor.r, 1.f);
	EXPECT_EQ(light->LightData.DiffuseColor.g, 0.5f);
	EXPECT_EQ(light->LightData.DiffuseColor.b, 0.25f);
	ASSERT_NE(Buffer(), nullptr);
	EXPECT_EQ(Buffer()->getIndexCount(), 3u);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: <perspective> not implemented yet."));
	// The old scene element builds scene nodes while it is read.
	EXPECT_NE(smgr->getSceneNodeFromName("n"), nullptr);
}

// One document runs polylist, polygons, triangles, materials, lights, cameras and visual scenes
// together, so it catches readers that disturb each other.
TEST_F(ColladaTest, FixtureSceneLoadsEveryReader) {
	irr::io::IReadFile* file = fs->createAndOpenFile(Fixture("scene.dae").c_str());
	ASSERT_NE(file, nullptr);
	irr::scene::IAnimatedMesh* mesh = loader->createMesh(file);
	file->drop();
	ASSERT_NE(mesh, nullptr);
	results.push_back(mesh);
	last = static_cast<CAnimatedMeshCollada*>(mesh);
	ASSERT_EQ(last->getSceneCount(), 1u);
	// The highest index is checked first, since the lines below use buffers 0 to 2.
	ASSERT_NE(Buffer(2), nullptr);
	// polylist with a texture set and the blend colour set; polygons with two
	// sets; triangles with the embedded-image effect.
	EXPECT_EQ(Buffer(0)->getVertexType(), irr::video::EVT_STANDARD);
	EXPECT_EQ(Buffer(1)->getVertexType(), irr::video::EVT_2TCOORDS);
	EXPECT_EQ(Buffer(0)->getMaterial().MaterialType, irr::video::EMT_TRANSPARENT_VERTEX_ALPHA);
	EXPECT_FALSE(Buffer(0)->getMaterial().BackfaceCulling);
	// Must hold before the next comparison, which would also pass if both textures were null.
	ASSERT_NE(Buffer(2)->getMaterial().getTexture(0), nullptr);
	// bind_material gave the polygons buffer the material "mat2".
	EXPECT_EQ(Buffer(1)->getMaterial().getTexture(0), Buffer(2)->getMaterial().getTexture(0));
	EXPECT_FLOAT_EQ(ScenePrefab("vs")->EndTime, 2.f);
	irr::scene::ISceneNode* root = last->createSceneInstance(smgr, 0);
	ASSERT_NE(root, nullptr);
	// The light and the camera are looked up below the instance's root, so they must have been
	// built as part of the scene instance.
	EXPECT_NE(smgr->getSceneNodeFromName("lamp", root), nullptr);
	EXPECT_NE(smgr->getSceneNodeFromName("cam", root), nullptr);
	root->drop();
}

}  // namespace
}  // namespace colladatest

// The loader on Debian's COLLADA sample documents (assimp-testmodels,
// installed by scripts/setup and read in place).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cmath>

#include "collada_fixture.h"
#include "qd2/platform/memory/SysMemory.h"

namespace colladatest {
namespace {

using irr::u32;

// Loads the sample documents through the fixture's scene manager and checks the meshes, materials,
// buffers and scene nodes that come out. Sample() loads one document by file name and leaves the
// mesh in last, which the tests then inspect. The documents are read where the package put them,
// so SetUp stops a test early when the folder is missing. The final test lists the folder itself,
// loads each document found and compares the device buffer count before and after.
const std::string kSet = "/usr/share/assimp/models/Collada";

class ColladaSampleSet : public ColladaTest {
protected:
	void SetUp() override {
		struct stat st;
		// A fatal failure in SetUp makes gtest skip the test body, so a missing package shows up
		// as this one message and not as failed loads.
		ASSERT_EQ(stat(kSet.c_str(), &st), 0)
		    << "The COLLADA sample documents are missing: install the Debian package assimp-testmodels "
		       "(scripts/setup does).";
		ColladaTest::SetUp();
	}
	CAnimatedMeshCollada* Sample(const std::string& name) {
		irr::scene::IAnimatedMesh* mesh = LoadFile(kSet + "/" + name);
		// The cast is unchecked and relies on the documents going to the COLLADA loader. A failed
		// load stays null through it, which the callers test for.
		last = static_cast<CAnimatedMeshCollada*>(mesh);
		return last;
	}
};

std::vector<std::string> SampleDocuments() {
	std::vector<std::string> names;
	// A folder that cannot be opened gives an empty list. The caller's minimum count turns that
	// into a failure instead of a loop over nothing.
	if (DIR* d = opendir(kSet.c_str())) {
		while (dirent* e = readdir(d)) {
			std::string n = e->d_name;
			// Only the copy is lower-cased for the comparison. The name itself keeps its case, as
			// "cube_with_2UVs.DAE" has to be opened exactly so on a case-sensitive disk.
			std::string lower = n;
			std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
			// The length check comes first because size() - 4 would wrap around for shorter names
			// such as ".".
			if (lower.size() > 4 && (lower.substr(lower.size() - 4) == ".dae" || lower.substr(lower.size() - 4) == ".xml"))
				names.push_back(n);
		}
		closedir(d);
	}
	// readdir gives no fixed order; sorting makes each run load the documents in the same
	// sequence.
	std::sort(names.begin(), names.end());
	return names;
}

TEST_F(ColladaSampleSet, DuckResolvesImageSurfaceAndSamplerToItsTexture) {
	ASSERT_NE(Sample("duck.dae"), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	irr::video::ITexture* t = Material().getTexture(0);
	ASSERT_NE(t, nullptr);
	// The texture carries the name it was asked for ("<folder>/./duckCM.tga").
	EXPECT_EQ(std::filesystem::path(t->getName().getPath().c_str()).lexically_normal(),
	          std::filesystem::path(kSet + "/duckCM.tga"));
	EXPECT_EQ(last->getSceneCount(), 1u);
}

TEST_F(ColladaSampleSet, TwoUvSetsGiveTwoCoordinateVertices) {
	ASSERT_NE(Sample("cube_with_2UVs.DAE"), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	ASSERT_EQ(Buffer()->getVertexType(), irr::video::EVT_2TCOORDS);
	const irr::video::S3DVertex2TCoords* v = static_cast<const irr::video::S3DVertex2TCoords*>(Buffer()->getVertices());
	bool differ = false, inRange = true;
	for (u32 i = 0; i < Buffer()->getVertexCount(); ++i) {
		// One vertex whose two sets differ is enough to show that the second set is not a copy of
		// the first.
		differ |= v[i].TCoords != v[i].TCoords2;
		inRange &= v[i].TCoords.Y >= -1e-4f && v[i].TCoords.Y <= 1.0001f;
	}
	EXPECT_TRUE(differ);
	EXPECT_TRUE(inRange);
}

TEST_F(ColladaSampleSet, TriangleStripsAreNotReadAndBuildNoBuffer) {
	ASSERT_NE(Sample("cube_tristrips.dae"), nullptr);
	EXPECT_TRUE(log.Contains("COLLADA loader warning: Wrong tag usage found in geometry: tristrips"));
	ASSERT_FALSE(last->Meshes.empty());
	EXPECT_EQ(last->Meshes[0]->getMeshBufferCount(), 0u);
}

// Flattens each buffer of the first mesh to one list, x, y, z per vertex and then the indices, so
// that == compares shape and triangles together. A buffer of 3 vertices and 3 indices gives 12
// numbers. A null mesh or one without parts gives an empty list.
std::vector<std::vector<float>> Positions(CAnimatedMeshCollada* m) {
	std::vector<std::vector<float>> out;
	for (u32 b = 0; m && !m->Meshes.empty() && b < m->Meshes[0]->getMeshBufferCount(); ++b) {
		irr::scene::IMeshBuffer* buf = m->Meshes[0]->getMeshBuffer(b);
		std::vector<float> values;
		for (u32 i = 0; i < buf->getVertexCount(); ++i) {
			const irr::core::vector3df p = buf->getPosition(i);
			values.insert(values.end(), {p.X, p.Y, p.Z});
		}
		for (u32 i = 0; i < buf->getIndexCount(); ++i) values.push_back(buf->getIndices()[i]);
		out.push_back(values);
	}
	return out;
}

TEST_F(ColladaSampleSet, EncodingsAndEscapesGiveEqualBuffers) {
	ASSERT_NE(Sample("cube_UTF8BOM.dae"), nullptr);
	const auto reference = Positions(last);
	// Without this, documents that all came out empty would count as equal.
	ASSERT_FALSE(reference.empty());
	EXPECT_EQ(last->getSceneCount(), 1u);
	for (const char* name : {"cube_UTF16LE.dae", "cube_xmlspecialchars.dae"}) {
		ASSERT_NE(Sample(name), nullptr) << name;
		EXPECT_EQ(Positions(last), reference) << name;
		EXPECT_EQ(last->getSceneCount(), 1u) << name;
	}
}

TEST_F(ColladaSampleSet, XmlExtensionLoadsThroughTheSceneManager) {
	ASSERT_NE(Sample("AsXML.xml"), nullptr);
	EXPECT_EQ(last->getMeshType(), irr::scene::EAMT_COLLADA);
	EXPECT_GT(last->getMeshBufferCount(), 0u);
}

TEST_F(ColladaSampleSet, InstanceNodesBuildTheLibraryNodes) {
	ASSERT_NE(Sample("teapot_instancenodes.DAE"), nullptr);
	ASSERT_EQ(last->getSceneCount(), 1u);
	irr::scene::ISceneNode* root = last->createSceneInstance(smgr, 0);
	ASSERT_NE(root, nullptr);
	u32 meshNodes = 0;
	// Walks the tree with its own stack, the root included; the order of visits does not matter
	// for a count.
	std::vector<irr::scene::ISceneNode*> todo{root};
	while (!todo.empty()) {
		irr::scene::ISceneNode* n = todo.back();
		todo.pop_back();
		if (n->getType() == irr::scene::ESNT_MESH) ++meshNodes;
		for (irr::scene::ISceneNode* c : n->getChildren()) todo.push_back(c);
	}
	EXPECT_GE(meshNodes, 2u);
	EXPECT_NE(smgr->getSceneNodeFromName("Teapot01-node", root), nullptr);
	root->drop();
}

TEST_F(ColladaSampleSet, ConcavePolygonGetsRecalculatedNormals) {
	ASSERT_NE(Sample("ConcavePolygon.dae"), nullptr);
	ASSERT_NE(Buffer(), nullptr);
	// The document has no normals.  The fan of a concave polygon has some
	// zero-area triangles; a vertex that only they use keeps a zero normal.
	u32 unit = 0;
	const u32 count = Buffer()->getVertexCount();
	for (u32 i = 0; i < count; ++i) {
		const float length = Buffer()->getNormal(i).getLength();
		EXPECT_TRUE(std::fabs(length - 1.f) < 1e-3f || length == 0.f) << i;
		// Adds 1 for a unit normal and 0 otherwise.
		unit += std::fabs(length - 1.f) < 1e-3f;
	}
	// Integer arithmetic: with 36 vertices the bound is 324 / 10 = 32, so at least 33 need a unit
	// normal.
	EXPECT_GT(unit, count * 9 / 10);
}

TEST_F(ColladaSampleSet, EveryDocumentLoadsAndGivesItsDeviceBuffersBack) {
	const std::vector<std::string> names = SampleDocuments();
	ASSERT_GE(names.size(), 20u);
	// Taken before the first load, so buffers that already exist do not affect the result.
	const long before = SysDevBufferCount();
	for (const std::string& name : names) {
		SCOPED_TRACE(name);
		irr::scene::IAnimatedMesh* mesh = smgr->getMesh((kSet + "/" + name).c_str());
		EXPECT_NE(mesh, nullptr);
		if (CAnimatedMeshCollada* c = static_cast<CAnimatedMeshCollada*>(mesh))
			for (u32 i = 0; i < c->getSceneCount(); ++i)
				if (irr::scene::ISceneNode* n = c->createSceneInstance(smgr, i)) n->drop();
	}
	// Both the mesh cache and the scene hold references to what was loaded, so both are emptied
	// before the count is compared.
	smgr->getMeshCache()->clear();
	smgr->clear();
	EXPECT_EQ(SysDevBufferCount(), before);
}

}  // namespace
}  // namespace colladatest

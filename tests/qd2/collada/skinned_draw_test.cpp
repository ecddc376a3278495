// The skinned, animated sample cube drawn for real through the OpenGL driver
// (SDL offscreen on Mesa): at several keys its GPU-skinned node gives the
// pixels of the cube skinned here from the document's numbers and drawn
// static; the same mesh written as a skinned-mesh file and loaded again
// keeps its chains and palettes and draws the same pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <irrlicht.h>
#include <irrRenderGlobals.h>

#include "support/video/device_in_folder.h"
#include "CVideoEx.h"
#include "animated_cube_reference.h"
#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/collada/CColladaFileLoader.h"
#include "qd2/mesh/CBinaryMeshLoader.h"
#include "qd2/mesh/CBinaryMeshWriter.h"
#include "support/video/gl_readback.h"

namespace colladatest {
namespace {

using irr::u32;
using irr::core::vector3df;

// Draws a skinned cube on the graphics driver and compares its pixels with a static mesh whose
// vertices were skinned on the processor. The test loads the document, writes its skinned mesh to
// a binary file, loads that again and compares the two meshes field by field. Both then become
// nodes that follow the bones of one scene instance. For each chosen key the animation is set, the
// scene is animated, the palettes are compared, and reference and nodes are drawn through the same
// begin() so that their frames match. These two constants give the window and picture size.
constexpr int kW = 128, kH = 128;

class SkinnedDraw : public ::testing::Test {
protected:
	void SetUp() override {
		InstallColladaLoader();
		irr::SIrrlichtCreationParameters p;
		p.DriverType = irr::video::EDT_OPENGL;
		p.WindowSize = irr::core::dimension2du(kW, kH);
		p.ZBufferBits = 24;
		p.LoggingLevel = irr::ELL_ERROR;
		device = qdtest::video::CreateDeviceIn(QD2_DEMO_DIR, p);
		ASSERT_NE(device, nullptr);
		driver = device->getVideoDriver();
		smgr = device->getSceneManager();
		AddBinaryMeshLoaders(smgr);
	}
	void TearDown() override {
		// These globals outlive the test, so they are cleared before the device goes and can take
		// with it what they refer to.
		qd2video::VideoEx().reset();
		g_SkinPalette = nullptr;
		g_WorldMatrixPointer = nullptr;
		// TearDown also runs after a failed SetUp, when the device may be null.
		if (device) device->drop();
	}

	// A frame whose projection brings the cube (within 5 units) into clip space.
	void begin() {
		driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
		irr::core::matrix4 projection;
		// A plain scale without perspective: 5 units become 0.9 across and up and 0.25 in depth,
		// all inside the clip limit of 1.
		projection.setScale(vector3df(0.18f, 0.18f, 0.05f));
		driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
		driver->setTransform(irr::video::ETS_PROJECTION, projection);
		driver->beginPass3D();
	}
	qdtest::Picture draw(irr::scene::ISceneNode* node) {
		begin();
		node->render();
		// The pixels are read while the frame is still open; there is no endScene that could swap
		// the buffers first.
		return qdtest::ReadGLPixels(0, 0, kW, kH);
	}
	// Takes the material by value, so the mesh keeps its own. The changes are the same three that
	// the test makes on the animated nodes; a difference here would show up as a difference in
	// pixels.
	static irr::video::SMaterial plain(irr::video::SMaterial m) {
		m.Lighting = false;
		m.BackfaceCulling = false;
		m.setTexture(0, 0);
		return m;
	}

	irr::IrrlichtDevice* device = nullptr;
	irr::video::IVideoDriver* driver = nullptr;
	irr::scene::ISceneManager* smgr = nullptr;
};

TEST_F(SkinnedDraw, AnimatedCubeAndItsSkinnedMeshFileMatchTheDocumentInPixels) {
	const std::string path = std::string(kSampleSet) + "/library_animation_clips.dae";
	const CubeReference ref(path);
	CAnimatedMeshCollada* dae = static_cast<CAnimatedMeshCollada*>(smgr->getMesh(path.c_str()));
	ASSERT_NE(dae, nullptr);
	ASSERT_EQ(dae->SkinnedMeshes.size(), 1u);
	irr::scene::CSkinnedMeshCollada* skin = dae->SkinnedMeshes[0];

	// A scene instance binds the joints to their nodes' names; then the
	// skinned-mesh file of the same mesh.
	irr::scene::ISceneNode* instance = dae->createSceneInstance(smgr, 0);
	// The scene takes its own reference. The one from createSceneInstance stays with the test and
	// is dropped at the end.
	smgr->getRootSceneNode()->addChild(instance);
	const std::string bsmPath = testing::TempDir() + "clips_cube.bsm";
	{
		irr::io::IWriteFile* file = device->getFileSystem()->createAndWriteFile(bsmPath.c_str());
		ASSERT_NE(file, nullptr);
		CBinarySkinMeshWriter writer;
		EXPECT_TRUE(writer.writeMesh(file, skin, 0));
		// Closes the file, so that its whole content is on the disk before getMesh opens it below.
		file->drop();
	}
	// The cast doubles as a type check: a mesh of another class gives null and ends the test.
	irr::scene::CSkinnedMeshCollada* bsm =
	    dynamic_cast<irr::scene::CSkinnedMeshCollada*>(smgr->getMesh(bsmPath.c_str()));
	ASSERT_NE(bsm, nullptr);
	ASSERT_EQ(bsm->HardwareBuffers.size(), skin->HardwareBuffers.size());
	for (u32 c = 0; c < skin->HardwareBuffers.size(); ++c) {
		irr::scene::SSkinMeshBuffer* a = skin->HardwareBuffers[c];
		irr::scene::SSkinMeshBuffer* b = bsm->HardwareBuffers[c];
		// Walks both chains in step and stops at the end of the shorter one.
		for (; a && b; a = a->Next, b = b->Next) {
			EXPECT_EQ(a->JointPalette, b->JointPalette);
			EXPECT_EQ(a->Indices.size(), b->Indices.size());
			ASSERT_EQ(a->Vertices_Skinning.size(), b->Vertices_Skinning.size());
			for (u32 v = 0; v < a->Vertices_Skinning.size(); ++v) {
				EXPECT_EQ(a->Vertices_Skinning[v].Pos, b->Vertices_Skinning[v].Pos) << v;
				EXPECT_EQ(a->Vertices_Skinning[v].Color, b->Vertices_Skinning[v].Color) << v;
			}
			// the file keeps no diffuse colour (it reads as white) and finds
			// its texture again by name: the drawings below are untextured
			const irr::video::SMaterial &m = a->Material, &n = b->Material;
			EXPECT_EQ(n.DiffuseColor, irr::video::SColor(255, 255, 255, 255));
			EXPECT_EQ(m.MaterialType, n.MaterialType);
			EXPECT_EQ(m.AmbientColor, n.AmbientColor);
			EXPECT_EQ(m.EmissiveColor, n.EmissiveColor);
			EXPECT_EQ(m.SpecularColor, n.SpecularColor);
			EXPECT_EQ(m.Shininess, n.Shininess);
			EXPECT_EQ(m.Lighting, n.Lighting);
		}
		// Both pointers are null only when the chains are equally long. With 3 and 2 sub-buffers,
		// a still points to the third while b is null.
		EXPECT_EQ(a, b) << "chain " << c << " has as many sub-buffers";
	}

	IColladaSceneAnimation* animation = dae->getAnimation(0);
	animation->setTimeRange(0.f, ref.TurnLength());
	animation->attachSceneNode(instance);
	irr::scene::IAnimatedMeshSceneNode* daeNode = static_cast<irr::scene::IAnimatedMeshSceneNode*>(
	    smgr->getSceneNodeFromName("id-controller-12", instance));
	ASSERT_NE(daeNode, nullptr);
	// The file's joints name the same nodes: its node follows this instance's bones.
	irr::scene::IAnimatedMeshSceneNode* bsmNode = smgr->addAnimatedMeshSceneNode(bsm, instance);
	for (irr::scene::IAnimatedMeshSceneNode* n : {daeNode, bsmNode}) {
		n->setMaterialFlag(irr::video::EMF_LIGHTING, false);
		n->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
		n->setMaterialTexture(0, 0);
	}

	// One entry per drawn vertex, in the order of the sub-buffer chains. SkinnedVertices() and the
	// loop that fills the static mesh use the same order, which lets one running index serve all
	// three.
	const std::vector<CubeReference::Vertex> bind = ref.BindVertices(skin);
	for (u32 key : {4u, 12u, 20u}) {
		SCOPED_TRACE(key);
		// The time is set first and the scene animated after it, so the palettes read below belong
		// to this key.
		animation->controlSetTimePos(ref.TurnKeyTime(key));
		smgr->getRootSceneNode()->OnAnimate(0);

		const std::vector<SSkinnedVertex> fromDae = SkinnedVertices(skin, daeNode->getHardwareSkinningData());
		const std::vector<SSkinnedVertex> fromBsm = SkinnedVertices(bsm, bsmNode->getHardwareSkinningData());
		ASSERT_EQ(fromDae.size(), bind.size());
		ASSERT_EQ(fromBsm.size(), bind.size());
		EXPECT_EQ(daeNode->getHardwareSkinningData()->Palettes, bsmNode->getHardwareSkinningData()->Palettes);
		// The positions may differ by rounding, though the palettes have to be equal.
		for (size_t i = 0; i < bind.size(); ++i) EXPECT_TRUE(fromBsm[i].Pos.equals(fromDae[i].Pos, 1e-5f)) << i;

		// The reference: the document's skinning drawn as a static mesh.
		irr::scene::SMeshBuffer* still = new irr::scene::SMeshBuffer();
		// Runs on across all sub-buffers and chains, unlike v, which starts again at 0 in each.
		size_t at = 0;
		for (u32 c = 0; c < skin->HardwareBuffers.size(); ++c)
			for (irr::scene::SSkinMeshBuffer* b = skin->HardwareBuffers[c]; b; b = b->Next) {
				// Indices count from the start of their own sub-buffer. If 24 vertices are already
				// in the static mesh, index 0 of the next sub-buffer becomes 24.
				const irr::u16 base = (irr::u16)still->Vertices.size();
				for (u32 v = 0; v < b->Vertices_Skinning.size(); ++v, ++at) {
					const irr::video::S3DVertexSkinning& s = b->Vertices_Skinning[v];
					still->Vertices.push_back(irr::video::S3DVertex(ref.Skin(bind[at], key), s.Normal, s.Color, s.TCoords));
				}
				for (u32 i = 0; i < b->Indices.size(); ++i) still->Indices.push_back((irr::u16)(base + b->Indices[i]));
			}
		const auto drawStill = [&](const irr::video::SMaterial& material) {
			begin();
			driver->setMaterial(plain(material));
			// The vertices are already at their skinned places, so the world matrix has to be the
			// identity; any other would move them a second time.
			g_WorldMatrixPointer = irr::core::IdentityMatrix.pointer();
			driver->drawMeshBuffer(still);
			return qdtest::ReadGLPixels(0, 0, kW, kH);
		};
		// Two references are needed because the materials differ: the one read back from the file
		// has a white diffuse colour.
		const qdtest::Picture want = drawStill(skin->HardwareBuffers[0]->Material);
		const qdtest::Picture wantBsm = drawStill(bsm->HardwareBuffers[0]->Material);
		still->drop();

		int covered = 0;
		// The mask leaves out alpha, since the black background is cleared with alpha 255 and
		// would otherwise count as covered.
		for (u32 c : want.argb) covered += (c & 0xFFFFFF) != 0;
		// 128 * 128 / 40 is 409, so at least 410 pixels must be lit. Two black pictures would
		// otherwise match each other.
		EXPECT_GT(covered, kW * kH / 40) << "the cube is in the picture";
		const std::string name = "clips_cube_" + std::to_string(key);
		// An empty string means that the pictures match. The streamed message is evaluated only on
		// a failure, so the reference picture is written just then.
		EXPECT_EQ(qdtest::ComparePicture(draw(daeNode), name, [&](int x, int y) { return want.at(x, y); }, 3), "")
		    << "reference in " << qdtest::DumpPng(want, name + "_reference");
		EXPECT_EQ(qdtest::ComparePicture(draw(bsmNode), name + "_bsm", [&](int x, int y) { return wantBsm.at(x, y); }, 3),
		          "")
		    << "reference in " << qdtest::DumpPng(wantBsm, name + "_bsm_reference");
	}
	animation->drop();
	instance->drop();
	std::remove(bsmPath.c_str());
}

}  // namespace
}  // namespace colladatest

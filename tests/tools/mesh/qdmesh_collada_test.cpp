// qdmesh collada: a skinned COLLADA document becomes a skinned-mesh file whose
// joints name their scene nodes and a scene-animation file with the
// document's animators, both read back by the binary loaders; a document
// without a skin is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <irrlicht.h>

#include "qd2/collada/CSkinnedMeshCollada.h"
#include "qd2/mesh/BinarySceneAnimation.h"
#include "qd2/mesh/CBinaryMeshLoader.h"

namespace {

// Returns the raw status of std::system, so callers may only compare it with zero.
int Qdmesh(const std::string& args) { return std::system((std::string(QDMESH) + " " + args + " 2>/dev/null").c_str()); }

TEST(QdmeshCollada, SkinnedDocumentBecomesSkinnedMeshAndAnimationFiles) {
	const std::string dir = testing::TempDir();
	// TempDir already ends with a separator, so the file names are appended directly.
	const std::string bsm = dir + "quad.bsm", anim = dir + "quad.anim";
	ASSERT_EQ(Qdmesh(std::string("collada ") + QD_COLLADA_FIXTURES + "/skinned_quad.dae " + bsm + " " + anim), 0);

	// The null driver needs no window or graphics card, so the files can be loaded on a machine
	// without a display.
	irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
	irr::scene::ISceneManager* smgr = dev->getSceneManager();
	// The loaders have to be registered before getMesh is called, or the scene manager would not
	// know the format.
	AddBinaryMeshLoaders(smgr);
	// The cast gives null both when loading failed and when the file came back as another kind of
	// mesh, so the check below covers both.
	irr::scene::CSkinnedMeshCollada* mesh = dynamic_cast<irr::scene::CSkinnedMeshCollada*>(smgr->getMesh(bsm.c_str()));
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->getAllJoints().size(), 2u);
	EXPECT_EQ(mesh->getAllJoints()[0]->NodeName, "bone0");
	EXPECT_EQ(mesh->getAllJoints()[1]->NodeName, "bone1");
	EXPECT_TRUE(mesh->HardwareSkinning);
	ASSERT_EQ(mesh->HardwareBuffers.size(), 1u);
	EXPECT_EQ(mesh->HardwareBuffers[0]->Vertices_Skinning.size(), 4u);

	CColladaSceneAnimation* animation = LoadBinarySceneAnimation(anim.c_str(), false);
	ASSERT_NE(animation, nullptr);
	EXPECT_EQ(animation->getSceneNodeNameCount(), 2u);
	CColladaSceneNodeAnimator* bone1 = animation->getSceneNodeAnimatorFromNodeName("bone1");
	ASSERT_NE(bone1, nullptr);
	ASSERT_EQ(bone1->getType(), irr::scene::ESNAT_COLLADA_MOTION);
	// The type is checked just above because static_cast does not verify it.
	EXPECT_EQ(static_cast<CColladaSceneNodeAnimatorMotion*>(bone1)->Curves.size(), 1u);
	EXPECT_FLOAT_EQ(animation->TimeControl->EndTime, 1.f);
	// The animation is dropped on its own, while the mesh belongs to the scene manager's cache and
	// goes with the device. Neither may be used after this point.
	animation->drop();
	dev->drop();
	std::remove(bsm.c_str());
	std::remove(anim.c_str());

	// The document without a skin must make the tool fail. The earlier output has been deleted by
	// now, so it cannot be mistaken for a result of this run.
	EXPECT_NE(Qdmesh(std::string("collada ") + QD_COLLADA_FIXTURES + "/legacy13.dae " + bsm + " " + anim), 0);
}

// The sample game's character: three joints named after its nodes and the
// two arm animators.
TEST(QdmeshCollada, SampleCharacterConverts) {
	const std::string dir = testing::TempDir();
	const std::string bsm = dir + "character.bsm", anim = dir + "character.anim";
	ASSERT_EQ(Qdmesh(std::string("collada ") + QD2_DEMO_DIR + "/models/character.dae " + bsm + " " + anim), 0);
	irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL);
	AddBinaryMeshLoaders(dev->getSceneManager());
	irr::scene::CSkinnedMeshCollada* mesh =
	    dynamic_cast<irr::scene::CSkinnedMeshCollada*>(dev->getSceneManager()->getMesh(bsm.c_str()));
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->getAllJoints().size(), 3u);
	// Joint order is part of the result: the left arm must stand at index 1. The animators are
	// looked up by node name instead, so their order does not matter.
	EXPECT_EQ(mesh->getAllJoints()[1]->NodeName, "character_armL");
	CColladaSceneAnimation* animation = LoadBinarySceneAnimation(anim.c_str(), false);
	ASSERT_NE(animation, nullptr);
	EXPECT_NE(animation->getSceneNodeAnimatorFromNodeName("character_armL"), nullptr);
	EXPECT_NE(animation->getSceneNodeAnimatorFromNodeName("character_armR"), nullptr);
	animation->drop();
	dev->drop();
	std::remove(bsm.c_str());
	std::remove(anim.c_str());
}

}  // namespace

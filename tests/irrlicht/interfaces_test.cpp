// The engine's enumeration values that reach files and scripts, the creation
// record's added fields, and the added driver, cache and scene-node
// operations as the null driver and the stock nodes provide them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <irrlicht.h>

namespace {

using irr::u32;
using irr::core::dimension2d;

// Checks the engine through its public interface: constant values, the copy behaviour of the
// creation record, and what a device on the null driver answers. The first two tests need no
// device. The others share a fixture that opens a null-driver device for each test, borrows the
// driver and scene manager from it and drops it at the end, so no texture, mesh or node carries
// over. Tests make their own images and meshes, give up their reference once the engine has taken
// the object in, and then judge by the counts and lookups the engine reports.
TEST(EngineValues, NumbersThatFilesAndScriptsUse) {
  struct Case {
    const char* what;
    // Both numbers are long long so that enumerators of unrelated types fit one table and compare
    // without sign or type mismatches.
    long long value, expected;
  };
  using namespace irr::video;
  using namespace irr::scene;
  const Case cases[] = {
      {"transparent alpha channel", EMT_TRANSPARENT_ALPHA_CHANNEL, 13},
      {"transparent alpha channel add", EMT_TRANSPARENT_ALPHA_CHANNEL_ADD, 14},
      {"transparent alpha channel ref", EMT_TRANSPARENT_ALPHA_CHANNEL_REF, 15},
      {"transparent vertex alpha", EMT_TRANSPARENT_VERTEX_ALPHA, 16},
      {"normal map solid", EMT_NORMAL_MAP_SOLID, 18},
      {"parallax map solid", EMT_PARALLAX_MAP_SOLID, 21},
      {"one-texture blend", EMT_ONETEXTURE_BLEND, 24},
      {"8-bit alpha format", ECF_A8, 10},
      {"24-bit ETC format", ECF_R8G8B8_DMP, 14},
      {"32-bit ETC format", ECF_A8R8G8B8_DMP, 15},
      {"DXT1", ECF_DXT1, 16},
      {"DXT5", ECF_DXT5, 18},
      {"unknown format", ECF_UNKNOWN, 19},
      {"COLLADA motion animator", ESNAT_COLLADA_MOTION, 9},
      {"COLLADA morph animator", ESNAT_COLLADA_MORPH, 10},
      {"unknown animator", ESNAT_UNKNOWN, 12},
      {"COLLADA mesh", EAMT_COLLADA, 10},
      {"skinned mesh", EAMT_SKINNED, 11},
      {"skinning vertex", EVT_SKINNING, 3},
  };
  // A failed EXPECT does not end the loop, so one run lists every value that has moved, each under
  // its label.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;

  EXPECT_STREQ(sBuiltInMaterialTypeNames[EMT_TRANSPARENT_ALPHA_CHANNEL_ADD], "trans_alphach_add");
  EXPECT_STREQ(sBuiltInMaterialTypeNames[EMT_ONETEXTURE_BLEND], "onetexture_blend");
  // A null pointer ends the name table directly after the last built-in type: with one-texture
  // blend at 24, it sits at index 25. Code walking the names can stop there, so a new type needs
  // its name before it.
  EXPECT_EQ(sBuiltInMaterialTypeNames[EMT_ONETEXTURE_BLEND + 1], nullptr);
  SMaterial m;
  m.MaterialType = EMT_TRANSPARENT_ALPHA_CHANNEL_ADD;
  EXPECT_TRUE(m.isTransparent());
}

TEST(CreationRecord, CopyCarriesTheAddedFieldsButNotTheWindowedSize) {
  irr::SIrrlichtCreationParameters p;
  EXPECT_EQ(p.WindowedSize, dimension2d<u32>(0, 0));
  EXPECT_EQ(p.WindowIcon, nullptr);
  EXPECT_EQ(p.WindowCaption, nullptr);
  EXPECT_EQ(p.AnisotropicLevel, 0);
  EXPECT_FALSE(p.BorderlessWindow);
  // Both sizes get the same non-default value, so a copy that wrongly carried WindowedSize over
  // would show 960x544 below.
  p.WindowSize = dimension2d<u32>(960, 544);
  p.WindowedSize = dimension2d<u32>(960, 544);
  p.WindowCaption = "title";
  p.WindowCaptionJapanese = "japanese title";
  p.AnisotropicLevel = 8;
  p.BorderlessWindow = true;
  p.Reserved = 7;
  int icon = 0;
  p.WindowIcon = &icon;

  // The copy constructor leaves WindowedSize at the 0x0 of a new record and takes the other fields
  // from the source.
  irr::SIrrlichtCreationParameters q(p);
  EXPECT_EQ(q.WindowSize, p.WindowSize);
  EXPECT_EQ(q.WindowedSize, dimension2d<u32>(0, 0));
  EXPECT_STREQ(q.WindowCaption, "title");
  EXPECT_STREQ(q.WindowCaptionJapanese, "japanese title");
  // The icon is compared as an address: the copy points at the same object as the source.
  EXPECT_EQ(q.WindowIcon, &icon);
  EXPECT_EQ(q.AnisotropicLevel, 8);
  EXPECT_TRUE(q.BorderlessWindow);
  EXPECT_EQ(q.Reserved, 7u);
  irr::SIrrlichtCreationParameters r;
  // A value that is neither the default nor the source's tells "left alone" from "reset":
  // assignment must keep 1x2, not write 0x0 or 960x544.
  r.WindowedSize = dimension2d<u32>(1, 2);
  r = p;
  EXPECT_EQ(r.WindowedSize, dimension2d<u32>(1, 2));
}

struct NullDevice : ::testing::Test {
  // Members initialise in declaration order, so dev must stay first: the two pointers below are
  // read from it, and stay null if creation failed.
  irr::IrrlichtDevice* dev = irr::createDevice(irr::video::EDT_NULL, dimension2d<u32>(960, 544));
  irr::video::IVideoDriver* driver = dev ? dev->getVideoDriver() : nullptr;
  irr::scene::ISceneManager* smgr = dev ? dev->getSceneManager() : nullptr;
  // A fatal failure in SetUp keeps the test body from running, which is why the bodies use driver
  // and smgr unchecked.
  void SetUp() override { ASSERT_NE(dev, nullptr); }
  ~NullDevice() override {
    // The destructor also runs after a failed SetUp, hence the check. The driver and scene manager
    // are borrowed from the device and get no drop of their own.
    if (dev) dev->drop();
  }
};

TEST_F(NullDevice, BaseDriverOperationsDoNothing) {
  // Calls without a result pass by returning; the later checks show that they left no state
  // behind.
  driver->beginPass3D();
  driver->beginPass2D(0.5f);
  driver->set2DScreenSize(960, 544);
  driver->drawStereoPlane(0.f);
  EXPECT_TRUE(driver->setRenderTargetSize(64, 64));
  EXPECT_TRUE(driver->setDisplayMode(true, 640, 480));
  EXPECT_EQ(driver->addRenderContext(nullptr), 0u);
  driver->selectRenderContext(1);
  driver->removeRenderContext(1);
  // Selecting and removing context 1 has no effect: the selection stays at 0, the value that
  // adding a context returned.
  EXPECT_EQ(driver->getSelectedRenderContext(), 0u);
  EXPECT_TRUE(driver->bindSelectedRenderContext());
  EXPECT_TRUE(driver->rebindRenderContext(false));
  driver->copyBackBufferToTexture(nullptr, 0, 0, 0, 0, 10, 10);
  driver->copyBackBufferToTextureKeepBinding(true, nullptr, 0, 0, 0, 0, 10, 10);
  irr::scene::SMeshBuffer mb;
  driver->draw2DMeshBuffer(nullptr, &mb, irr::core::vector2df(0, 0), 0,
                           irr::video::SColorf(1, 1, 1, 1), true, irr::core::matrix4());
  // The display mode call answered true for 640x480, yet the size is still the one the device was
  // created with.
  EXPECT_EQ(driver->getScreenSize(), dimension2d<u32>(960, 544));
}

TEST_F(NullDevice, TexturesAreNamedAndDroppedByPrefix) {
  irr::video::IImage* img = driver->createImage(irr::video::ECF_A8R8G8B8, dimension2d<u32>(4, 4));
  ASSERT_NE(img, nullptr);
  // Three names begin with "ui/" once case is folded. "fonts/ui.png" has it only in the middle,
  // and "uix.png" lacks the slash.
  const char* names[] = {"ui/Button.png", "ui/frame.png", "fonts/ui.png", "UI/Caps.png", "uix.png"};
  for (const char* n : names) ASSERT_NE(driver->addTexture(n, img), nullptr) << n;
  // One image serves all five textures; the test's reference is released only after the last of
  // them is made.
  img->drop();
  irr::video::ITexture* t = driver->getTexture("fonts/ui.png");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(driver->getTextureName(t), "fonts/ui.png");
  EXPECT_EQ(driver->getTextureName(nullptr), nullptr);

  driver->removeTexturesByPrefix("ui/");
  // Names compare as the cache compares them: case folded.
  EXPECT_EQ(driver->getTextureCount(), 2u);
  EXPECT_NE(driver->findTexture("fonts/ui.png"), nullptr);
  EXPECT_NE(driver->findTexture("uix.png"), nullptr);
  EXPECT_EQ(driver->findTexture("ui/frame.png"), nullptr);
  // The cast gives the null pointer a texture type and so picks the overload that copies from a
  // texture; without a source it returns null.
  EXPECT_EQ(driver->addTexture(dimension2d<u32>(4, 4), "copy", irr::video::ECF_A8R8G8B8,
                               static_cast<irr::video::ITexture*>(nullptr)),
            nullptr);
}

TEST_F(NullDevice, ImagesOfTheAddedFormats) {
  struct Case {
    irr::video::ECOLOR_FORMAT format;
    u32 bytesPerPixel;  // 0: no image for this format
    u32 pitch;          // ETC data is whole 4x4 blocks: 8 or 16 bytes each
  };
  // The size is 5x3. A8 takes 5 * 1 = 5 bytes a row. ETC rounds 5 pixels up to two blocks, giving
  // 2 * 8 = 16 or 2 * 16 = 32, not 5 * 3 = 15 or 5 * 4 = 20.
  const Case cases[] = {{irr::video::ECF_A8, 1, 5},            {irr::video::ECF_ETC_RGB, 3, 16},
                        {irr::video::ECF_R8G8B8_DMP, 3, 16},   {irr::video::ECF_A8R8G8B8_DMP, 4, 32},
                        {irr::video::ECOLOR_FORMAT(11), 0, 0}, {irr::video::ECF_DXT1, 0, 0},
                        {irr::video::ECF_UNKNOWN, 0, 0}};
  for (const Case& c : cases) {
    irr::video::IImage* img = driver->createImage(c.format, dimension2d<u32>(5, 3));
    if (c.bytesPerPixel == 0) {
      EXPECT_EQ(img, nullptr) << c.format;
      // Reached only when the expectation above has failed; it keeps the unexpected image from
      // leaking.
      if (img) img->drop();
      continue;
    }
    ASSERT_NE(img, nullptr) << c.format;
    EXPECT_EQ(img->getBytesPerPixel(), c.bytesPerPixel) << c.format;
    EXPECT_EQ(img->getPitch(), c.pitch) << c.format;
    img->drop();
  }
  irr::video::IImage* a8 = driver->createImage(irr::video::ECF_A8, dimension2d<u32>(3, 2));
  // Only the alpha of a colour is stored in this format, so red, green and blue are given values
  // that must not turn up in the bytes.
  a8->fill(irr::video::SColor(0x7F, 1, 2, 3));
  a8->setPixel(2, 1, irr::video::SColor(0x20, 0, 0, 0));
  const auto* bytes = static_cast<const irr::u8*>(a8->lock());
  EXPECT_EQ(bytes[0], 0x7F);
  // Rows are 3 bytes long, so pixel (2, 1) is byte 1 * 3 + 2 = 5.
  EXPECT_EQ(bytes[5], 0x20);
  a8->unlock();
  EXPECT_EQ(a8->getPixel(2, 1).getAlpha(), 0x20u);
  a8->drop();
}

TEST_F(NullDevice, MeshesAreDroppedByPrefix) {
  irr::scene::IMeshCache* cache = smgr->getMeshCache();
  const char* names[] = {"chara/a.bm", "chara/b.bsm", "stage/chara.bm", "CHARA/c.bm"};
  for (const char* n : names) {
    irr::scene::SAnimatedMesh* m = new irr::scene::SAnimatedMesh();
    cache->addMesh(n, m);
    // The cache keeps the mesh alive from here on; this gives up only the reference that came with
    // new.
    m->drop();
  }
  ASSERT_EQ(cache->getMeshCount(), 4u);
  // Removes "chara/a.bm", "chara/b.bsm" and, case folded, "CHARA/c.bm"; 4 - 3 leaves the one name
  // with "chara" further in.
  cache->removeMeshesByPrefix("chara/");
  EXPECT_EQ(cache->getMeshCount(), 1u);
  EXPECT_TRUE(cache->isMeshLoaded("stage/chara.bm"));
  cache->removeMeshesByPrefix("");  // every name begins with ""
  EXPECT_EQ(cache->getMeshCount(), 0u);
}

TEST_F(NullDevice, TransformChangesAreCounted) {
  irr::scene::ISceneNode* node = smgr->addEmptySceneNode();
  irr::scene::IDummyTransformationSceneNode* dummy = smgr->addDummyTransformationSceneNode();
  struct Case {
    const char* what;
    // The lambdas capture the local node pointers by reference, so they may run only while this
    // test's frame is alive.
    std::function<void()> change;
    irr::scene::ISceneNode* target;
  };
  const Case cases[] = {
      {"position", [&] { node->setPosition(irr::core::vector3df(1, 2, 3)); }, node},
      {"rotation", [&] { node->setRotation(irr::core::vector3df(10, 0, 0)); }, node},
      {"scale", [&] { node->setScale(irr::core::vector3df(2, 2, 2)); }, node},
      {"absolute recomputed", [&] { node->updateAbsolutePosition(); }, node},
      {"dummy position", [&] { dummy->setPosition(irr::core::vector3df(1, 0, 0)); }, dummy},
  };
  for (const Case& c : cases) {
    // The count is taken afresh for each case because construction and earlier cases may already
    // have raised it; only the step of exactly one matters.
    const u32 before = c.target->TransformChangeCount;
    c.change();
    EXPECT_EQ(c.target->TransformChangeCount, before + 1) << c.what;
  }

  // Writing a dummy node's matrix directly: the node is told, and the next
  // update recomputes and clears the flag.
  dummy->updateAbsolutePosition();
  // Starts from a cleared flag, so that the true seen below can only come from
  // setTransformationChanged.
  EXPECT_FALSE(dummy->isTransformationChanged());
  dummy->getRelativeTransformationMatrix().setTranslation(irr::core::vector3df(4, 5, 6));
  dummy->setTransformationChanged(true);
  EXPECT_TRUE(dummy->isTransformationChanged());
  dummy->updateAbsolutePosition();
  EXPECT_FALSE(dummy->isTransformationChanged());
  // The written translation replaces the (1, 0, 0) set in the table and is not added to it, which
  // would give (5, 5, 6).
  EXPECT_EQ(dummy->getAbsolutePosition(), irr::core::vector3df(4, 5, 6));
}

}  // namespace

// The video interface from Lua on the engine's null device: scene building,
// materials and their flags, texture matrices, light data, references,
// textures and their refusals, engine strings, and the checked conversion
// of numbers into unsigned parameters.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "hooks/SysHooks.h"
#include "qd2/video/CVideoEx.h"
#include "script_fixture.h"
#include "support/qd2script/fake_texture.h"

namespace {

using irr::core::vector3df;

// Each test gets a new null device whose scene manager and driver are Lua globals, changes
// something from a script and checks the engine's own object in C++, or goes the other way round.
// Debug output is gathered in debugLines, so a test can count the lines a refused call writes.
// Tear-down takes the sink away first because it writes into the fixture, then ends the script
// state with its handles, and drops the device last.
class VideoInterface : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    device = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(64, 48));
    ASSERT_NE(device, nullptr);
    smgr = device->getSceneManager();
    driver = device->getVideoDriver();
    luabind::globals(L)["smgr"] = smgr;
    luabind::globals(L)["VIDEO"] = driver;
    SysSetDebugOutputSink([this](const char* text) { debugLines.push_back(text); });
  }
  void TearDown() override {
    SysSetDebugOutputSink({});
    ScriptFixture::TearDown();
    // gtest runs TearDown even after a failed assertion in SetUp, so the device may be null here.
    if (device) device->drop();
  }

  irr::IrrlichtDevice* device = nullptr;
  irr::scene::ISceneManager* smgr = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  std::vector<std::string> debugLines;
};

TEST_F(VideoInterface, SceneManagerBuildsEveryKindOfNode) {
  // The creator's reference to `cube` can be dropped at once because the mesh node took its own.
  // The last argument of addMeshSceneNode decides whether a node is made without a mesh: `bare`
  // passes nil and true, and with false the engine would return no node.
  Run("root = smgr:getRootSceneNode()\n"
      "cube = smgr:getGeometryCreator():createCubeMesh(vector3(2, 2, 2))\n"
      "mesh = smgr:addMeshSceneNode(cube, root, 7, vector3(1, 2, 3), vector3(0, 90, 0), vector3(2, 2, 2), false)\n"
      "drop(cube)\n"
      "bare = smgr:addMeshSceneNode(nil, root, 8, vector3(), vector3(), vector3(1, 1, 1), true)\n"
      "dummy = smgr:addDummyTransformationSceneNode(root, 9)\n"
      "empty = smgr:addEmptySceneNode(dummy, 10)\n"
      "light = smgr:addLightSceneNode(root, vector3(0, 5, 0), Color(1, 0.5, 0.25, 1), 20, 11)\n"
      "mesh:setName('box')\n");
  EXPECT_EQ(Eval("smgr:getSceneNodeFromName('box', root):getID()"), "7");
  EXPECT_EQ(Eval("smgr:getSceneNodeFromName('nothing', root)"), "nil");
  EXPECT_EQ(Eval("mesh:getPosition().z .. ' ' .. mesh:getRotation().y .. ' ' .. mesh:getScale().x"), "3 90 2");
  EXPECT_EQ(Eval("bare:getID()"), "8") << "added without a mesh";
  EXPECT_EQ(Eval("empty:getParent():getID()"), "9");
  EXPECT_EQ(Eval("dummy:getType() == 0x796D6D64"), "true");
  EXPECT_EQ(Eval("light:getLightData().Radius"), "20");
  irr::scene::ISceneNode* box = smgr->getSceneNodeFromName("box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getType(), irr::scene::ESNT_MESH);
  EXPECT_EQ(box->getMaterialCount(), 1u) << "the mesh outlived its dropped reference";
}

TEST_F(VideoInterface, CamerasTakeTheirLensAndBecomeActive) {
  irr::scene::ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, vector3df(0, 0, -10), vector3df(0, 0, 0));
  // addCameraSceneNode makes the new camera active by default. Clearing it means the later check
  // can only pass through the script's own setActiveCamera call.
  smgr->setActiveCamera(nullptr);
  luabind::globals(L)["cam"] = cam;
  Run("cam:setPosition(vector3(1, 2, 3)); cam:setTarget(vector3(1, 2, 10))\n"
      "cam:setFOV(0.5); cam:setAspectRatio(2); cam:setNearValue(0.25); cam:setFarValue(500)\n"
      "cam:bindTargetAndRotation(true)\n"
      "smgr:setActiveCamera(cam)");
  // setPosition changes only the relative position. The absolute one, which the view matrix is
  // built from, follows in this call, so it has to come before updateViewArea.
  cam->updateAbsolutePosition();
  Run("cam:updateViewArea()");
  EXPECT_EQ(smgr->getActiveCamera(), cam);
  EXPECT_EQ(Eval("smgr:getActiveCamera():getTarget().z"), "10");
  EXPECT_EQ(Eval("string.format('%g %g', cam:getFOV(), cam:getAspectRatio())"), "0.5 2");
  EXPECT_FLOAT_EQ(cam->getNearValue(), 0.25f);
  EXPECT_FLOAT_EQ(cam->getFarValue(), 500.0f);
  EXPECT_TRUE(cam->getTargetAndRotationBinding());
  // updateViewArea rebuilt the view matrix from the new position and target.
  irr::core::matrix4 lookAt;
  lookAt.buildCameraLookAtMatrixLH(vector3df(1, 2, 3), vector3df(1, 2, 10), cam->getUpVector());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(cam->getViewMatrix()[i], lookAt[i], 1e-5f) << i;
  // Scripts read the same matrix: a point one unit ahead of the eye.
  vector3df ahead;
  // The eye is at (1, 2, 3) and looks along +Z, so (1, 2, 4) should map to (0, 0, 1) in view
  // space. The text comparison ties the script's answer to the C++ one, and the check on ahead.Z
  // ties that to the expected value.
  lookAt.transformVect(ahead, vector3df(1, 2, 4));
  Run("ahead = vector3(); cam:getViewMatrix():transformVect(ahead, vector3(1, 2, 4))");
  char want[64];
  std::snprintf(want, sizeof want, "%.4f %.4f", ahead.X, ahead.Z);
  EXPECT_EQ(Eval("string.format('%.4f %.4f', ahead.x, ahead.z)"), want);
  EXPECT_NEAR(ahead.Z, 1.0f, 1e-5f);
  Run("m = matrix(); m:setTranslation(vector3(0, 0, 5)); cam:setViewMatrixAffector(m)");
  EXPECT_FLOAT_EQ(cam->getViewMatrixAffector().getTranslation().Z, 5.0f);
  EXPECT_EQ(Eval("type(cam:getProjectionMatrix())"), "userdata");
}

TEST_F(VideoInterface, MaterialMembersAreTheEngineFields) {
  irr::scene::ISceneNode* node = smgr->addMeshSceneNode(nullptr, nullptr, 1, vector3df(), vector3df(),
                                                        vector3df(1, 1, 1), true);
  irr::scene::SMesh* mesh = new irr::scene::SMesh;
  mesh->addMeshBuffer(new irr::scene::SMeshBuffer);
  // The mesh grabbed the buffer when it was added, so the reference from new is given up here. The
  // mesh itself is handled the same way below, once the node holds it.
  mesh->getMeshBuffer(0)->drop();
  static_cast<irr::scene::IMeshSceneNode*>(node)->setMesh(mesh);
  mesh->drop();
  luabind::globals(L)["node"] = node;
  Run("m = node:getMaterial(0)\n"
      "m.MaterialType = MATERIAL_TYPE.TRANSPARENT_ALPHA_CHANNEL\n"
      "m.DiffuseColor = color(10, 20, 30, 40)\n"
      "m.V2 = 1.5; m.AlphaTestValue = 0.25; m.V0 = 100; m.V1 = 8\n"
      "m.TextureOffset = vector2(0.5, 0.75)");
  // This refers to the record inside the node. Had the script been given a copy, its writes would
  // not show up here.
  const irr::video::SMaterial& m = node->getMaterial(0);
  EXPECT_EQ(m.MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  EXPECT_EQ(m.DiffuseColor.color, irr::video::SColor(10, 20, 30, 40).color);
  EXPECT_FLOAT_EQ(m.Shininess, 1.5f);
  // The script wrote a different number to each of these members, so two members bound to each
  // other's fields would be caught. AlphaTestValue, for one, is the engine's MaterialTypeParam.
  EXPECT_FLOAT_EQ(m.MaterialTypeParam, 0.25f);
  EXPECT_FLOAT_EQ(m.MaterialTypeParam2, 100.0f);
  EXPECT_FLOAT_EQ(m.Thickness, 8.0f);
  EXPECT_FLOAT_EQ(m.TextureOffset.Y, 0.75f);
  EXPECT_EQ(Eval("string.format('%g %g %g', m.V0, m.V1, m.TextureOffset.x)"), "100 8 0.5");

  // Out of range, the engine's shared default material answers.
  EXPECT_EQ(Eval("node:getMaterial(5).V1"), "1");
  // The root node has no materials, so even index 0 is out of range and the shared default
  // answers.
  EXPECT_EQ(Eval("smgr:getRootSceneNode():getMaterial(0).V0"), "0");
}

TEST_F(VideoInterface, FlagSwitchesSetTheirBits) {
  struct Case {
    const char* set;
    int flag;
  };
  // The flags are bit masks: 1, 2 and 2048 are bits 0, 1 and 11. A new Material in each turn keeps
  // a bit set by an earlier row from helping a later one.
  for (const Case& c : {Case{"setWireframe", 1}, Case{"setDummyWrite", 2}, Case{"setShadowNode", 2048}}) {
    const std::string f = std::to_string(c.flag);
    Run(std::string("m = Material(); ") + c.set + "(m, true)");
    EXPECT_EQ(Eval("m:getFlag(" + f + ")"), "true") << c.set;
    Run(std::string(c.set) + "(m, false)");
    EXPECT_EQ(Eval("m:getFlag(" + f + ")"), "false") << c.set;
  }
  // The node-wide setters reach every material.
  irr::scene::ISceneNode* node = smgr->addCubeSceneNode();
  luabind::globals(L)["node"] = node;
  Run("node:setMaterialFlag(MATERIAL_FLAG.LIGHTING, false)\n"
      "node:setMaterialType(MATERIAL_TYPE.TRANSPARENT_ALPHA_CHANNEL_ADD)\n"
      "t = VIDEO:addTexture(dimension2du(2, 2), 'white', COLOR_FORMAT.A8R8G8B8)\n"
      "node:setMaterialTexture(0, t)");
  EXPECT_FALSE(node->getMaterial(0).Lighting);
  // Compared as a plain number, so the test fails if the Lua constant comes to stand for another
  // value.
  EXPECT_EQ(static_cast<int>(node->getMaterial(0).MaterialType), 14);
  EXPECT_EQ(node->getMaterial(0).getTexture(0), driver->findTexture("white"));
  EXPECT_EQ(Eval("getPath(node:getMaterial(0):getTexture(0)):c_str()"), "white");
}

TEST_F(VideoInterface, TextureMatrixIsCopiedIntoEveryMaterialOfLayerZeroOnly) {
  irr::scene::SMesh* mesh = new irr::scene::SMesh;
  // Two buffers give the node two materials, which the test needs to show that each one gets its
  // own matrix.
  for (int i = 0; i < 2; ++i) {
    irr::scene::SMeshBuffer* b = new irr::scene::SMeshBuffer;
    mesh->addMeshBuffer(b);
    b->drop();
  }
  irr::scene::ISceneNode* node = smgr->addMeshSceneNode(mesh);
  mesh->drop();
  luabind::globals(L)["node"] = node;
  // The const accessor answers the shared identity for a layer without a
  // matrix of its own.
  auto matrixOf = [&](irr::u32 i) -> const irr::core::matrix4* {
    // The reference must be const. The engine's non-const getTextureMatrix allocates a matrix for
    // a layer that has none, and the comparison with the address of IdentityMatrix would then fail
    // even for an untouched layer.
    const irr::video::SMaterial& m = node->getMaterial(i);
    return &m.TextureLayer[0].getTextureMatrix();
  };
  Run("m = matrix(); m:setTranslation(vector3(3, 4, 0)); node:setTextureMatrix(1, m)");
  for (irr::u32 i = 0; i < 2; ++i) EXPECT_EQ(matrixOf(i), &irr::core::IdentityMatrix) << "layer 1 changed " << i;

  Run("node:setTextureMatrix(0, m)");
  const irr::core::matrix4* first = matrixOf(0);
  const irr::core::matrix4* second = matrixOf(1);
  ASSERT_NE(first, &irr::core::IdentityMatrix);
  ASSERT_NE(second, &irr::core::IdentityMatrix);
  EXPECT_NE(first, second) << "each material holds its own copy";
  EXPECT_FLOAT_EQ(second->getTranslation().Y, 4.0f);
  // A second call overwrites the matrix in place.
  Run("m:setTranslation(vector3(7, 0, 0)); node:setTextureMatrix(0, m)");
  // An unchanged address together with the new X of 7 shows that the layer kept its storage.
  // `first` is read again on the next line, so it has to stay valid across the second call.
  EXPECT_EQ(matrixOf(0), first);
  EXPECT_FLOAT_EQ(first->getTranslation().X, 7.0f);
}

TEST_F(VideoInterface, LightDataIsTheNodesOwn) {
  irr::scene::ILightSceneNode* light = smgr->addLightSceneNode();
  luabind::globals(L)["light"] = light;
  // `d` refers to the node's data, so these writes take effect without a call to setLightData.
  Run("d = light:getLightData(); d.Radius = 42; d.Position = vector3(1, 2, 3)\n"
      "d.DiffuseColor = Color(0.5, 0, 0, 1)");
  EXPECT_FLOAT_EQ(light->getLightData().Radius, 42.0f);
  EXPECT_FLOAT_EQ(light->getLightData().Position.Z, 3.0f);
  EXPECT_FLOAT_EQ(light->getLightData().DiffuseColor.r, 0.5f);
  Run("light:setRadius(6); light:setLightType(LIGHT_TYPE.DIRECTIONAL)");
  EXPECT_EQ(light->getLightType(), irr::video::ELT_DIRECTIONAL);
  // Like `d` above, `copy` refers to the node's own data and is not a separate record, so
  // setLightData here receives the data it is about to set.
  Run("copy = light:getLightData(); copy.Radius = 9; light:setLightData(copy)");
  EXPECT_FLOAT_EQ(light->getLightData().Radius, 9.0f);
}

TEST_F(VideoInterface, CreatorMeshesComeWithOneReferenceThatDropReleases) {
  struct Case {
    const char* make;
  };
  // The plane is made twice because its material argument may be nil or a Material.
  const Case cases[] = {
      {"g:createCubeMesh(vector3(1, 1, 1))"},
      {"g:createPlaneMesh(dimension2d(), dimension2du(2, 2), nil, dimension2d())"},
      {"g:createPlaneMesh(dimension2d(), dimension2du(1, 1), Material(), dimension2d())"},
      {"g:createSphereMesh(1, 8, 8)"},
      {"g:createCylinderMesh(1, 2, 8, color(255, 255, 255, 255), true, 0)"},
  };
  Run("g = smgr:getGeometryCreator()");
  for (const Case& c : cases) {
    Run(std::string("mesh = ") + c.make);
    luabind::object o = luabind::globals(L)["mesh"];
    boost::optional<irr::scene::IMesh*> mesh = luabind::object_cast_nothrow<irr::scene::IMesh*>(o);
    ASSERT_TRUE(mesh && *mesh) << c.make;
    // The Lua value for an IMesh pointer adds no reference of its own. The count of 1 is the
    // creator's, and a script has to call drop to give it back.
    EXPECT_EQ((*mesh)->getReferenceCount(), 1) << c.make;
    EXPECT_GT((*mesh)->getMeshBufferCount(), 0u) << c.make;
    (*mesh)->grab();
    // The grab above raised the count to 2, so the mesh is still there to be read after the script
    // lets go. Only the drop call lowers the count; setting the global to nil does not.
    Run("drop(mesh); mesh = nil");
    EXPECT_EQ((*mesh)->getReferenceCount(), 1) << "drop released one reference: " << c.make;
    (*mesh)->drop();
  }
  // drop(nil) does nothing, with one line.
  debugLines.clear();
  Run("drop(nil)");
  ASSERT_EQ(debugLines.size(), 1u);
  EXPECT_NE(debugLines[0].find("drop"), std::string::npos);
  // ReferenceCounted's drop lets the handle's own reference go, once; the
  // handle then refuses calls.
  irr::scene::IMesh* extra = smgr->getGeometryCreator()->createCubeMesh();
  // The cast selects the ReferenceCounted binding, whose handle takes a reference of its own,
  // unlike the IMesh values above.
  luabind::globals(L)["rc"] = static_cast<irr::IReferenceCounted*>(extra);
  EXPECT_EQ(extra->getReferenceCount(), 2) << "the creator's and the handle's";
  // In the engine, a true result from drop means that the object was deleted. Here one reference
  // is left after the call, so a script must not read the answer that way.
  EXPECT_EQ(Eval("rc:drop()"), "true");
  EXPECT_EQ(extra->getReferenceCount(), 1);
  // The second call is refused before it reaches the engine, so the creator's reference stays
  // untouched. Eval hands the raised error back as text.
  EXPECT_EQ(Eval("rc:drop()"), "error: drop: argument 1 (ReferenceCounted) was dropped");
  EXPECT_EQ(extra->getReferenceCount(), 1);
  extra->drop();
}

TEST_F(VideoInterface, StubsAnswerTheirConstants) {
  for (const char* arg : {"0", "1", "-5", "1e9"}) {
    EXPECT_EQ(Eval(std::string("SetVSyncWaitCount(") + arg + ")"), "0") << arg;
  }
  // This function returns no value at all, whereas SetVSyncWaitCount returns the number 0.
  EXPECT_EQ(Eval("select('#', SetMotionSamplingFlag(true))"), "0");
}

TEST_F(VideoInterface, TexturesByNameAndTheirNames) {
  Run("a = VIDEO:addTexture(dimension2du(4, 2), 'a', COLOR_FORMAT.A8R8G8B8)\n"
      "rt = VIDEO:addRenderTargetTexture(dimension2du(8, 8), 'rt', COLOR_FORMAT.A8R8G8B8)");
  EXPECT_EQ(Eval("VIDEO:getTextureName(a)"), "a");
  EXPECT_EQ(Eval("VIDEO:getTextureName(nil)"), "nil");
  // An engine string is accepted as a Lua string and as a path.
  EXPECT_EQ(Eval("VIDEO:getTexture('a') == a"), "true");
  EXPECT_EQ(Eval("VIDEO:getTexture(path('a')) == a"), "true");
  EXPECT_EQ(Eval("getPath(a):c_str()"), "a");
  EXPECT_EQ(Eval("VIDEO:getTexture('missing.png')"), "nil");
  Run("VIDEO:removeTexture(a)");
  // The lookup by name is what gets checked, not the end of the texture's life, since the script's
  // global `a` still refers to it.
  EXPECT_EQ(driver->findTexture("a"), nullptr);
  Run("VIDEO:removeAllTextures()");
  EXPECT_EQ(driver->getTextureCount(), 0u);
}

TEST_F(VideoInterface, AddTexture2RefusesCopiesThatReadPastTheSource) {
  // Four rows of 16 bytes make 64 bytes, which is all that a copy may read from this source.
  qdtest::FakeTexture source(4, 4, irr::video::ECF_A8R8G8B8, /*pitch*/ 16);
  luabind::globals(L)["src"] = static_cast<irr::video::ITexture*>(&source);
  struct Case {
    const char* call;
    const char* why;
  };
  // Each row must give nil, write exactly one debug line and leave no texture named 'c'. The 65536
  // x 65536 case has 2^32 pixels, a product that wraps to 0 in 32 bits, so a size check done in
  // that width would let it through. The 5 x 4 and 4 x 5 cases pass the edge by a single column or
  // row.
  const Case refused[] = {
      {"VIDEO:addTexture2(dimension2du(0, 4), 'c', COLOR_FORMAT.A8R8G8B8, src)", "empty"},
      {"VIDEO:addTexture2(dimension2du(4, 0), 'c', COLOR_FORMAT.A8R8G8B8, src)", "empty"},
      {"VIDEO:addTexture2(dimension2du(4, 4), 'c', 17, src)", "no fixed bytes per pixel"},
      {"VIDEO:addTexture2(dimension2du(4, 4), 'c', -1, src)", "no fixed bytes per pixel"},
      {"VIDEO:addTexture2(dimension2du(5, 4), 'c', COLOR_FORMAT.A8R8G8B8, src)", "one pixel too wide"},
      {"VIDEO:addTexture2(dimension2du(4, 5), 'c', COLOR_FORMAT.A8R8G8B8, src)", "one row too many"},
      {"VIDEO:addTexture2(dimension2du(65536, 65536), 'c', COLOR_FORMAT.A8R8G8B8, src)", "beyond 32 bits"},
      {"VIDEO:addTexture2(dimension2du(4, 4), 'c', COLOR_FORMAT.A8R8G8B8, nil)", "no source"},
  };
  for (const Case& c : refused) {
    debugLines.clear();
    EXPECT_EQ(Eval(c.call), "nil") << c.why;
    EXPECT_EQ(debugLines.size(), 1u) << c.why;
    EXPECT_EQ(driver->findTexture("c"), nullptr) << c.why;
  }
  EXPECT_TRUE(source.GuardsIntact());
  // Within the source: 8 x 2 two-byte pixels fit in 4 x 4 four-byte pixels.
  EXPECT_EQ(Eval("VIDEO:getTextureName(VIDEO:addTexture2(dimension2du(8, 2), 'half', 1, src))"),
            "half");
  // The counters have run since the texture was made, so this covers the refused calls as well:
  // none may leave the source locked.
  EXPECT_EQ(source.locks, source.unlocks);
  // The script's handle holds the stack texture: let go of it first.
  Run("src = nil; collectgarbage(); collectgarbage()");
}

TEST_F(VideoInterface, UnsignedParametersTakeOneCheckedConversion) {
  struct Case {
    const char* number;
    const char* width;
  };
  // The fraction is cut off towards zero first. A result between -4294967295 and 4294967295 is
  // then taken modulo 2^32, and anything outside that range, infinite or not a number becomes 0.
  // So -1.5 turns into -1 and then 4294967295, and -4294967295 gives 1, but 4294967297 gives 0 and
  // not the 1 that plain wrapping would produce.
  const Case cases[] = {
      {"3", "3"},
      {"3.9", "3"},
      {"-1", "4294967295"},
      {"-1.5", "4294967295"},
      {"-4294967295", "1"},
      {"4294967295", "4294967295"},
      {"4294967296", "0"},
      {"4294967297", "0"},
      {"-4294967297", "0"},
      {"2^40", "0"},
      {"0/0", "0"},
      {"1/0", "0"},
      {"-1/0", "0"},
  };
  for (const Case& c : cases) {
    // The '%.0f' format prints every digit of the width, whatever Lua's default number format
    // does.
    EXPECT_EQ(Eval(std::string("string.format('%.0f', dimension2du(") + c.number + ", 1).Width)"), c.width)
        << c.number;
  }
  // Enumerations with unsigned values go through it too: no undefined cast.
  Run("m = Material(); m:setFlag(-1, true); m:setFlag(0/0, true); m:setFlag(2^40, false)");
}

TEST_F(VideoInterface, NodeMembersReachTheEngineNode) {
  irr::scene::ISceneNode* parent = smgr->addEmptySceneNode();
  irr::scene::ISceneNode* node = smgr->addEmptySceneNode(parent);
  luabind::globals(L)["parent"] = parent;
  luabind::globals(L)["node"] = node;
  Run("parent:setPosition(vector3(10, 0, 0))\n"
      "node:setPosition(vector3(1, 2, 3)); node:setRotation(vector3(0, 0, 90)); node:setScale(vector3(2, 2, 2))\n"
      "node:setID(5); node:setName('n'); node:setAutomaticCulling(0)\n"
      "node:setVisible_(false)");
  // The parent goes first because a child's absolute transformation is computed from its parent's.
  // With the parent at x = 10 and the node at 1, the sum is 11.
  parent->updateAbsolutePosition();
  node->updateAbsolutePosition();
  EXPECT_EQ(Eval("node:getAbsolutePosition().x"), "11");
  // The node is also scaled by 2, so the rotation has to be read correctly from a matrix that
  // holds both.
  EXPECT_EQ(Eval("node:getAbsoluteTransformation():getRotationDegrees().z"), "90");
  EXPECT_EQ(Eval("node:isVisible()"), "false");
  EXPECT_EQ(Eval("node:getName()"), "n");
  EXPECT_EQ(node->getAutomaticCulling(), 0u);
  EXPECT_EQ(Eval("type(node:getTransformedBoundingBox())"), "userdata");
  Run("node:invalidateCommandCache(); node:updateCommandCache()");

  Run("anim = NodeMotion(); node:addAnimator(anim)");
  EXPECT_EQ(node->getAnimators().size(), 1u);
  // The script's handle keeps `anim` alive after its removal, which is why it can be added again
  // below.
  Run("node:removeAnimator(anim)");
  EXPECT_EQ(node->getAnimators().size(), 0u);
  Run("node:addAnimator(anim); node:removeAnimators()");
  EXPECT_EQ(node->getAnimators().size(), 0u);

  Run("node:setParent(smgr:getRootSceneNode())");
  EXPECT_EQ(node->getParent(), smgr->getRootSceneNode());
  // remove() makes the parent let go of its reference, which may be the last one. The grab keeps
  // the node readable for the check on its parent.
  node->grab();
  Run("node:remove()");
  EXPECT_EQ(node->getParent(), nullptr);
  node->drop();
}

TEST_F(VideoInterface, VideoExMembersAreTheRecordsOwn) {
  qd2video::CVideoEx record;
  // Lua gets a pointer to a record on this function's stack, so the global is cleared and
  // collected at the end, before the record goes out of scope.
  luabind::globals(L)["vx"] = &record;
  Run("vx.solid_visible = false; vx.depth = 2.5; vx.factor = -1\n"
      "vx.material.V1 = 3; setShadowNode(vx.material, true)");
  EXPECT_EQ(record.solid_visible, 0);
  // The script never set this member, so it shows that the write to solid_visible left it alone.
  EXPECT_TRUE(record.transparent_visible);
  EXPECT_FLOAT_EQ(record.depth, 2.5f);
  EXPECT_FLOAT_EQ(record.factor, -1.0f);
  EXPECT_FLOAT_EQ(record.material.Thickness, 3.0f) << "the material is a reference into the record";
  // setShadowNode works through the engine's fog flag, so FogEnable is the field that shows its
  // effect.
  EXPECT_TRUE(record.material.FogEnable);
  luabind::globals(L)["vx"] = luabind::object();
  Run("collectgarbage('collect')");
}

}  // namespace

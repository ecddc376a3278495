// What a fresh script state offers, transcribed by hand from the interface's
// lists: global names and their kinds, the arities of free functions, which
// classes scripts can construct (with which arguments), their members and
// their bases.
#include <gtest/gtest.h>

#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CMotion.h"
#include "irr_ptr.h"
#include "sound_manager.h"
#include "script_fixture.h"

namespace {

// One row per free function, read by CheckFunctions and by the comparison of global names. A null
// call leaves the existence and argument count checks in force: resetTrophy, with arity 0 and no
// call, must still be a function and must still refuse one nil.
struct FunctionEntry {
  const char* name;
  // The exact number of arguments the function takes. CheckFunctions tries one fewer and one more,
  // so a function that came to accept a further optional argument would fail its row.
  int arity;
  // It is Lua source placed after "return", so it has to be a single expression. A nil in it
  // stands for a null object, as in "setIDs(nil, 3)", and the function must accept that without
  // raising an error.
  const char* call;  // a call with arguments of the right types, or null
};

// Free functions.  The arity is checked by calling with one argument too few
// and too many (rejected) and, where the types can be made here, exactly.
const FunctionEntry kFunctions[] = {
    {"GetRandomSeed", 0, "GetRandomSeed()"},
    {"texture_save", 4, nullptr},
    {"texture_load", 4, nullptr},
    {"compress", 3, "compress(memory(8), 2, 1)"},
    {"decompress", 4, "decompress(memory(8), 2, 1, 'abcdef')"},
    {"clear2", 1, nullptr},
    {"dot", 5, nullptr},
    {"line", 7, nullptr},
    // scene interface
    {"printm", 1, "printm(matrix())"},
    {"setIDs", 2, "setIDs(nil, 3)"},
    {"controlGetTimePos", 1, "controlGetTimePos(nil)"},
    {"addFileArchive_", 2, nullptr},
    {"removeFileArchive", 1, nullptr},
    {"getString", 1, "getString(path('a'))"},
    {"copyParameter", 2, "copyParameter(nil, nil)"},
    {"copyParameter2", 2, "copyParameter2(nil, nil)"},
    {"createCylinderMesh", 7, "createCylinderMesh(1, 2, 0, 4, color(255, 255, 255, 255), 1, 1)"},
    {"createPlaneMesh", 5, nullptr},
    {"createPlaneMesh2", 7, "createPlaneMesh2(1, 1, 4, 0, color(255, 255, 255, 255), 1, 1)"},
    {"createCornerMesh", 7, nullptr},
    {"createVerticalMesh", 5, nullptr},
    {"toCameraSceneNode", 1, "toCameraSceneNode(nil)"},
    {"setActiveCamera", 2, nullptr},
    {"getSceneNodes", 1, nullptr},
    {"getSRT", 1, nullptr},
    {"setSRT", 2, "setSRT(nil, SRT())"},
    {"copySRT", 2, "copySRT(nil, nil)"},
    {"setVisible", 2, "setVisible(nil, true)"},
    {"invalidateCommandCache", 1, "invalidateCommandCache(nil)"},
    {"setMaterialFlagAll", 3, "setMaterialFlagAll(nil, MATERIAL_FLAG.LIGHTING, true)"},
    {"setRelativeTransformationMatrix", 2, "setRelativeTransformationMatrix(nil, matrix())"},
    {"getBoundingBox", 1, nullptr},
    {"getTexture", 1, nullptr},
    {"getChildren", 1, "getChildren(nil)"},
    {"lerp", 3, "lerp(vector2(0, 0), vector2(2, 4), 0.5)"},
    {"updateFlow", 1, nullptr},
    // the memory statistics
    {"memInfo", 0, "memInfo()"},
};

// One row per class. The members listed here are looked up on an object built from construct, so
// in a row whose construct is null they are not looked up by CheckClasses. The tests check such
// members on objects made in C++ instead, as with getCenter of aabbox and the three methods of
// Timer.
struct ClassEntry {
  const char* name;
  const char* construct;  // an expression that must construct it, or null
  const char* refused;    // a construction that must fail, or null
  // Names looked up on an instance and expected to be of type "function"; they are not called.
  std::vector<const char*> methods;
  // Names read from an instance and then assigned back to it, so a property whose setter raises an
  // error does not belong here.
  std::vector<const char*> properties;
};

// The refused construction pins the argument lists as well as the class. dimension2d and
// dimension2du show it: the first takes no arguments and refuses (1, 2), the second takes (1, 2)
// and refuses none. Classes with a null construct refuse even the empty call.
const ClassEntry kClasses[] = {
    // enumerations
    {"PAD", nullptr, "PAD()", {}, {}},
    {"COLOR_FORMAT", nullptr, "COLOR_FORMAT()", {}, {}},
    {"MATERIAL_FLAG", nullptr, "MATERIAL_FLAG()", {}, {}},
    {"LIGHT_TYPE", nullptr, "LIGHT_TYPE()", {}, {}},
    {"MATERIAL_TYPE", nullptr, "MATERIAL_TYPE()", {}, {}},
    {"NODE_TYPE", nullptr, "NODE_TYPE()", {}, {}},
    {"XML_NODE", nullptr, "XML_NODE()", {}, {}},
    {"Align", nullptr, "Align()", {}, {}},
    // math
    {"color", "color(1, 2, 3, 4)", "color(1, 2)", {"getInterpolated"}, {"color"}},
    {"Color", "Color(1, 0, 0, 1)", "Color(1, 2)", {}, {}},
    {"dimension2d", "dimension2d()", "dimension2d(1, 2)", {}, {"Width", "Height"}},
    {"dimension2du", "dimension2du(1, 2)", "dimension2du()", {}, {"Width", "Height"}},
    {"rect", "rect(0, 0, 1, 1)", "rect()", {"getWidth", "getHeight"}, {"upperLeftCorner", "lowerRightCorner"}},
    {"vector3", "vector3(1, 2, 3)", "vector3(1, 2)", {"dot", "cross"}, {"x", "y", "z"}},
    {"quaternion", "quaternion(0, 0, 0, 1)", "quaternion(1, 2)", {"toEuler", "set", "makeInverse"},
     {"x", "y", "z", "w"}},
    {"vector2di", nullptr, "vector2di()", {}, {}},
    {"vector2", "vector2(1, 2)", "vector2()", {}, {"x", "y"}},
    {"matrix", "matrix()", "matrix(1)",
     {"setTranslation", "setScale", "setRotationCenter", "setRotationDegrees", "getInverse", "getRotationDegrees",
      "buildTextureTransform", "transformVect"},
     {}},
    {"aabbox", nullptr, "aabbox()", {"getCenter"}, {}},
    {"path", "path('a')", "path()", {"c_str"}, {}},
    {"Timer", nullptr, "Timer()", {"getTime", "getRealTime", "setTime"}, {}},
    // motions and animators
    {"SRT", "SRT(vector3(), vector3(), vector3(1, 1, 1))", "SRT(1)", {}, {"translation", "rotation", "scale"}},
    {"MotionData", "MotionData()", "MotionData(1)", {"add"}, {}},
    {"Motion", "Motion()", "Motion(1)",
     {"setForward", "getSRT", "setSRT", "stop", "clear", "blend", "addData"}, {"time", "loop"}},
    {"Animator", nullptr, "Animator()", {}, {}},
    {"NodeMotion", "NodeMotion()", "NodeMotion(1)", {"getSRT"}, {"motion"}},
    {"TextureMotion", "TextureMotion()", "TextureMotion(1)", {}, {"dir"}},
    {"UtilityMotion", "UtilityMotion()", "UtilityMotion(1)", {"particle", "laser"}, {}},
    {"CameraMotion", "CameraMotion()", "CameraMotion(1)", {"setForward", "moveTo_", "isMoving", "getSRT"}, {"time"}},
    {"NodeAnimator", "NodeAnimator()", "NodeAnimator(1)", {}, {"self"}},
    // image buffer and SVG
    {"memory", "memory(4)", "memory()", {"clear"}, {}},
    {"SVG", "SVG()", "SVG(1)", {"load", "getLen", "getPos"}, {}},
    // scene interface
    {"Animation", nullptr, "Animation()", {}, {}},
    {"ArrayOfNode", nullptr, "ArrayOfNode()", {}, {}},
    {"VideoEx", nullptr, "VideoEx()", {}, {}},
    // the memory statistics
    {"mallinfo", nullptr, "mallinfo()", {}, {}},
};

// The system and video interfaces.
const FunctionEntry kSystemVideoFunctions[] = {
    {"messageEvent_MouseRepeat", 2, "messageEvent_MouseRepeat(1, 2)"},
    {"messageEvent_MouseMove", 4, "messageEvent_MouseMove(1, 2, 3, 4)"},
    {"messageEvent_MouseUp", 2, "messageEvent_MouseUp(1, 2)"},
    {"messageEvent_MouseDown", 2, "messageEvent_MouseDown(1, 2)"},
    {"messageEvent_Click", 0, "messageEvent_Click()"},
    {"setSystemInfoViewFlag", 1, "setSystemInfoViewFlag(1)"},
    {"getTrophyNameToId", 1, "getTrophyNameToId('ACH')"},
    {"isUnlockTrophy", 1, "isUnlockTrophy(0)"},
    {"getTrophyName", 1, "getTrophyName(0)"},
    {"getTrophyCount", 0, "getTrophyCount()"},
    {"resetTrophy", 0, nullptr},
    {"isEnableUnlockTrophy", 0, "isEnableUnlockTrophy()"},
    {"unlockTrophy", 1, nullptr},
    {"set_camera", 2, "set_camera(1, 2)"},
    {"data_remove", 1, nullptr},
    {"data_read", 1, nullptr},
    {"get_usable_size", 0, "get_usable_size()"},
    {"setmetatable_", 2, "setmetatable_({}, {})"},
    {"data_decompress", 1, "data_decompress(data_compress('abc'))"},
    {"data_compress", 1, "data_compress('abc')"},
    {"commit_save", 1, "commit_save(0)"},
    {"save_unlock", 0, nullptr},
    {"save_lock", 0, nullptr},
    {"sleep_unlock", 0, "sleep_unlock()"},
    {"sleep_lock", 0, "sleep_lock()"},
    {"setWireframe", 2, "setWireframe(Material(), true)"},
    {"setDummyWrite", 2, "setDummyWrite(Material(), true)"},
    {"setShadowNode", 2, "setShadowNode(Material(), true)"},
    {"getPath", 1, "getPath(nil)"},
    {"SetMotionSamplingFlag", 1, "SetMotionSamplingFlag(true)"},
    {"SetVSyncWaitCount", 1, "SetVSyncWaitCount(1)"},
    {"drop", 1, "drop(nil)"},
};

// Rows with a null construct are checked here for their global name and for refusing the empty
// call. The members of the engine and sound classes among them are checked through kEngineMembers,
// on objects taken from a device or a sound manager.
const ClassEntry kSystemVideoClasses[] = {
    {"SoundManager", nullptr, "SoundManager()", {}, {}},
    {"Voice", nullptr, "Voice()", {}, {}},
    {"SaveLoad", "SaveLoad()", "SaveLoad(1)", {"write", "read", "erase", "wait"}, {}},
    {"PreloadArchive", "PreloadArchive()", "PreloadArchive(1)", {"load", "get", "wait"}, {}},
    {"Preload", "Preload()", "Preload(1)", {"load", "wait"}, {}},
    {"IPreload", nullptr, "IPreload()", {}, {}},
    {"Noise", "Noise()", "Noise(1)", {"get1D", "get2D", "get3D"}, {}},
    {"dummy", "dummy()", "dummy(1)", {}, {}},
    {"ReferenceCounted", nullptr, "ReferenceCounted()", {}, {}},
    {"VideoDriver", nullptr, "VideoDriver()", {}, {}},
    {"SceneManger", nullptr, "SceneManger()", {}, {}},
    {"Material", "Material()", "Material(1)", {"setFlag", "getFlag", "getTexture", "setTexture"},
     {"MaterialType", "DiffuseColor", "V2", "AlphaTestValue", "V0", "V1", "TextureOffset"}},
    {"Node", nullptr, "Node()", {}, {}},
    {"AnimationNode", nullptr, "AnimationNode()", {}, {}},
    {"DummyNode", nullptr, "DummyNode()", {}, {}},
    {"LightNode", nullptr, "LightNode()", {}, {}},
    {"Light", nullptr, "Light()", {}, {}},
    {"Camera", nullptr, "Camera()", {}, {}},
    {"BillBoard", nullptr, "BillBoard()", {}, {}},
    {"MeshSceneNode", nullptr, "MeshSceneNode()", {}, {}},
    {"Mesh", nullptr, "Mesh()", {}, {}},
    {"GeometryCreator", nullptr, "GeometryCreator()", {}, {}},
    {"Texture", nullptr, "Texture()", {}, {}},
    {"FileSystem", nullptr, "FileSystem()", {}, {}},
    {"XMLReader", nullptr, "XMLReader()", {}, {}},
    {"FileList", nullptr, "FileList()", {}, {}},
    {"FileArchive", nullptr, "FileArchive()", {}, {}},
};

// Members of the engine classes scripts cannot construct, on objects of a
// null device, and the node classes' base.
const std::pair<const char*, std::vector<const char*>> kEngineMembers[] = {
    {"VIDEO", {"addRenderTargetTexture", "addTexture", "addTexture2", "removeTexture", "removeAllTextures",
               "getTexture", "getTextureName"}},
    {"smgr", {"getRootSceneNode", "addMeshSceneNode", "addDummyTransformationSceneNode", "addEmptySceneNode",
              "addLightSceneNode", "getActiveCamera", "setActiveCamera", "getSceneNodeFromName",
              "getGeometryCreator"}},
    {"smgr:getGeometryCreator()", {"createCubeMesh", "createPlaneMesh", "createSphereMesh", "createCylinderMesh"}},
    {"smgr:getRootSceneNode()",
     {"setPosition", "setRotation", "setScale", "getPosition", "getRotation", "getScale", "getAbsolutePosition",
      "getTransformedBoundingBox", "setVisible_", "addAnimator", "removeAnimator", "setAutomaticCulling", "setID",
      "setName", "getName", "getType", "setParent", "getParent", "getAbsoluteTransformation", "remove",
      "removeAnimators", "invalidateCommandCache", "updateCommandCache", "setMaterialFlag", "setMaterialType",
      "setMaterialTexture", "setTextureMatrix", "getMaterial", "isVisible"}},
    {"cam", {"setTarget", "getTarget", "setPosition", "getPosition", "setFOV", "getFOV", "setAspectRatio",
             "getAspectRatio", "setNearValue", "setFarValue", "setViewMatrixAffector", "getViewMatrix",
             "getProjectionMatrix", "bindTargetAndRotation", "updateViewArea", "recalculateMatrix", "getMaterial"}},
    {"light", {"setLightType", "setLightData", "getLightData", "setRadius", "setVisible_"}},
    {"texture", {"getOriginalSize", "getSize"}},
    {"SOUND", {"createVoice", "setListenerPosition", "setListenerPara"}},
    {"voice", {"load", "play", "stop", "pause", "volume", "pan", "playing", "isPrepared", "setPosition",
               "setFade", "getTime"}},
    {"FS", {"createFileList", "getFileArchiveCount", "getFileArchive", "changeWorkingDirectoryTo",
            "getWorkingDirectory", "getAbsolutePath", "existFile", "createXMLReaderUTF8"}},
    {"files", {"getFileCount", "getFileName", "findFile", "drop"}},
};

// Builds a Lua argument list of n nils: Args(3) gives "nil, nil, nil" and Args(0) gives an empty
// string. It adds no leading comma, so a caller that puts the list after another argument has to
// supply one.
std::string Args(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i ? ", nil" : "nil";
  return s;
}

// Runs the tables against the fixture's Lua state by building small Lua expressions and comparing
// their results as text. The array parameters are references, so the row count N is deduced and a
// new row is picked up without further change. CheckClasses leaves its last object in the Lua
// global probe, which tests that create a device need to keep in mind.
class Manifest : public ScriptFixture {
 protected:
  // Each function exists, refuses one argument too few and too many and,
  // where given, takes a call with arguments of the right types.
  template <size_t N>
  void CheckFunctions(const FunctionEntry (&list)[N]) {
    for (const FunctionEntry& f : list) {
      // In Lua, type() of an unset global gives "nil", so a missing function is reported here
      // under its own name before the pcall checks, which would see "false" for it too.
      EXPECT_EQ(Eval(std::string("type(") + f.name + ")"), "function") << f.name;
      // A function of arity 0 has no call with one argument too few, and Args(-1) would come out
      // as the same empty list as Args(0).
      if (f.arity > 0) {
        // The comma belongs to the list after the function's name inside pcall(...). With arity 1
        // nothing may follow the name, giving "pcall(printm)"; with arity 2 the result is
        // "pcall(setIDs, nil)".
        const std::string fewer = f.arity > 1 ? ", " + Args(f.arity - 1) : "";
        EXPECT_EQ(Eval(std::string("pcall(") + f.name + fewer + ")"), "false") << f.name;
      }
      // Here at least one nil is passed, so the comma is unconditional. An explicit trailing nil
      // counts as an argument in a Lua call, which is what makes this one too many: memInfo, of
      // arity 0, is called as "pcall(memInfo, nil)".
      EXPECT_EQ(Eval(std::string("pcall(") + f.name + ", " + Args(f.arity + 1) + ")"), "false") << f.name;
      if (f.call) {
        // The expression runs inside a function given to pcall so that errors from building its
        // arguments, such as memory(8), are caught as well and show up as "false" for this row.
        EXPECT_EQ(Eval(std::string("pcall(function() return ") + f.call + " end)"), "true") << f.call;
      }
    }
  }
  // Each class exists with its constructor, its refused construction, its
  // methods and its properties.
  template <size_t N>
  void CheckClasses(const ClassEntry (&list)[N]) {
    for (const ClassEntry& c : list) {
      // A class registered with luabind is a userdata value in the global table. ASSERT returns
      // from CheckClasses at the first class that is missing, since the checks below would only
      // fail again for it; later rows are then not reached, while the calling test carries on.
      ASSERT_EQ(Eval(std::string("type(") + c.name + ")"), "userdata") << c.name;
      if (c.construct) {
        EXPECT_EQ(Eval(std::string("pcall(function() return ") + c.construct + " end)"), "true") << c.construct;
        // The expression is evaluated a second time, now outside pcall, to keep an object for the
        // member checks. Being a global, probe holds it until the next constructible class
        // replaces it.
        Run(std::string("probe = ") + c.construct);
        for (const char* p : c.properties) {
          // Reading a property gives a value; writing back what was read works.
          EXPECT_EQ(Eval(std::string("pcall(function() probe.") + p + " = probe." + p + " end)"), "true")
              << c.name << "." << p;
        }
        // The lookup uses a dot and no call, so methods that need arguments or have effects can be
        // listed without supplying any.
        for (const char* m : c.methods)
          EXPECT_EQ(Eval(std::string("type(probe.") + m + ")"), "function") << c.name << ":" << m;
      }
      if (c.refused) {
        // Wrapped in a function like the accepted construction, so the error raised by the
        // constructor turns into "false" and does not end the chunk.
        EXPECT_EQ(Eval(std::string("pcall(function() return ") + c.refused + " end)"), "false") << c.refused;
      }
    }
  }
};

TEST_F(Manifest, FreeFunctionsHaveTheirNamesAndArities) {
  CheckFunctions(kFunctions);
}

TEST_F(Manifest, ClassesHaveTheirConstructorsAndMembers) {
  CheckClasses(kClasses);
  // Members of the classes scripts cannot construct, on objects made here.
  luabind::globals(L)["box"] = irr::core::aabbox3df(1, 2, 3, 3, 4, 5);
  // The box runs from (1, 2, 3) to (3, 4, 5), so the centre's x is (1 + 3) / 2 = 2 and max.z is 5.
  // %g prints whole floats without decimals.
  EXPECT_EQ(Eval("string.format('%g %g', box:getCenter().x, box.max.z)"), "2 5");
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  device->getTimer()->setTime(1234);
  luabind::globals(L)["timer"] = device->getTimer();
  // Irrlicht's virtual time advances when the timer is ticked, which nothing here does, so the
  // value set above is read back exactly.
  EXPECT_EQ(Eval("timer:getTime()"), "1234");
  // getRealTime is called, and its result must be a number; setTime is merely looked up. The two
  // type names are joined into one string.
  EXPECT_EQ(Eval("type(timer:getRealTime()) .. type(timer.setTime)"), "numberfunction");
  // Assigning an empty luabind object sets the global to nil. It comes before the drop because the
  // timer belongs to the device and Lua holds a plain pointer to it.
  luabind::globals(L)["timer"] = luabind::object();
  device->drop();
}

TEST_F(Manifest, AnimatorsDeriveFromAnimator) {
  for (const char* name : {"NodeMotion", "TextureMotion", "UtilityMotion", "CameraMotion", "NodeAnimator"}) {
    Run(std::string("probe = ") + name + "()");
    luabind::object o = luabind::globals(L)["probe"];
    // The nothrow cast gives an empty result when the object's class has no registered path to the
    // requested type, so the test for true checks the base declared to luabind and not just the
    // C++ inheritance.
    EXPECT_TRUE(luabind::object_cast_nothrow<irr::scene::ISceneNodeAnimator*>(o)) << name;
    // The opposite case: a cast to an unrelated class must come back empty, which shows that the
    // cast above does tell classes apart.
    EXPECT_FALSE(luabind::object_cast_nothrow<CMotion*>(o)) << name;
  }
  // Motion and MotionData stand alone.
  Run("probe = Motion()");
  EXPECT_FALSE(luabind::object_cast_nothrow<irr::scene::ISceneNodeAnimator*>(luabind::globals(L)["probe"]));
}

TEST_F(Manifest, NodeMotionHasOneGetSRT) {
  // A second identical registration would make every call ambiguous.
  EXPECT_EQ(Eval("pcall(function() return NodeMotion():getSRT() end)"), "true");
  // Goes beyond acceptance of the call: the returned SRT must be usable from Lua, and a fresh
  // NodeMotion has a scale of 1.
  EXPECT_EQ(Eval("NodeMotion():getSRT().scale.x"), "1");
}

TEST_F(Manifest, SystemAndVideoFunctionsHaveTheirNamesAndArities) {
  CheckFunctions(kSystemVideoFunctions);
}

TEST_F(Manifest, SystemAndVideoClassesHaveTheirConstructorsAndMembers) {
  CheckClasses(kSystemVideoClasses);
  // CheckClasses leaves its last constructed object, a Material, in probe. Clearing it and forcing
  // a collection destroys the leftovers of the table before the device is created.
  Run("probe = nil; collectgarbage('collect')");

  // The null driver needs no window or graphics hardware, yet still supplies a scene manager, a
  // file system and textures to look members up on.
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  ASSERT_NE(device, nullptr);
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  sound::ISoundManager* sound = sound::CreateSoundManager();
  // These globals carry the names that the expressions in kEngineMembers use, so they, and the
  // voice and files created from them below, must be set before that table is walked. A new row
  // there may need a new global here.
  luabind::globals(L)["VIDEO"] = device->getVideoDriver();
  luabind::globals(L)["smgr"] = smgr;
  luabind::globals(L)["FS"] = device->getFileSystem();
  luabind::globals(L)["cam"] = smgr->addCameraSceneNode();
  luabind::globals(L)["light"] = smgr->addLightSceneNode();
  luabind::globals(L)["texture"] =
      device->getVideoDriver()->addTexture(irr::core::dimension2du(2, 2), "t", irr::video::ECF_A8R8G8B8);
  // Passed as an irr_ptr, unlike the plain pointers around it, so Lua keeps hold of the smart
  // pointer until SOUND is cleared and collected.
  luabind::globals(L)["SOUND"] = irr_ptr<sound::ISoundManager>(sound);
  Run("voice = SOUND:createVoice(false); files = FS:createFileList()");
  for (const auto& [object, members] : kEngineMembers) {
    // The first half of each pair is a Lua expression, not just a name:
    // "smgr:getGeometryCreator()" is evaluated here once and its result serves all the lookups of
    // that row.
    Run(std::string("probe = ") + object);
    for (const char* m : members)
      EXPECT_EQ(Eval(std::string("type(probe.") + m + ")"), "function") << object << ":" << m;
  }
  // Properties of the light data, read and written back.
  Run("probe = light:getLightData()");
  for (const char* p : {"AmbientColor", "DiffuseColor", "SpecularColor", "Position", "Direction", "Radius"})
    EXPECT_EQ(Eval(std::string("pcall(function() probe.") + p + " = probe." + p + " end)"), "true") << p;
  // createFileList hands its caller a reference, so files is dropped explicitly, once, before the
  // variable is cleared. The other objects are released by clearing their globals and collecting,
  // and this has to happen while the device that owns the camera, light and texture still exists.
  Run("files:drop(); files = nil\n"
      "probe = nil; voice = nil; SOUND = nil; cam = nil; light = nil; texture = nil; collectgarbage('collect')");
  device->drop();
}

TEST_F(Manifest, SceneNodeClassesDeriveFromNode) {
  irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
  ASSERT_NE(device, nullptr);
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  irr::scene::IMesh* cube = smgr->getGeometryCreator()->createCubeMesh();
  // An animated mesh node needs an animated mesh, so the static cube is wrapped as its single
  // frame. The wrapper takes its own reference to the cube, which is why ours can be dropped on
  // the next line.
  irr::scene::SAnimatedMesh* animated = new irr::scene::SAnimatedMesh(cube);
  cube->drop();
  // The node is held as ISceneNode*, whatever it was created as, so the loop below hands Lua a
  // pointer to the base type. The lua name serves the failure messages only.
  struct Case {
    const char* lua;
    irr::scene::ISceneNode* node;
  };
  const Case cases[] = {
      {"Camera", smgr->addCameraSceneNode()},
      {"LightNode", smgr->addLightSceneNode()},
      {"DummyNode", smgr->addDummyTransformationSceneNode()},
      {"BillBoard", smgr->addBillboardSceneNode()},
      {"MeshSceneNode", smgr->addCubeSceneNode()},
      {"AnimationNode", smgr->addAnimatedMeshSceneNode(animated)},
  };
  // The node made from the mesh has taken its own reference by now; dropping ours any earlier
  // would destroy the mesh before the node could use it.
  animated->drop();
  for (const Case& c : cases) {
    ASSERT_NE(c.node, nullptr) << c.lua;
    luabind::globals(L)["probe"] = c.node;
    // Both methods are reached with a colon, so probe itself is converted to the Node argument.
    // Writing back the visibility just read leaves the node as it was.
    EXPECT_EQ(Eval("pcall(function() probe:setVisible_(probe:isVisible()) end)"), "true") << c.lua;
  }
  // A node given to Lua as its own class still takes the Node methods.
  luabind::globals(L)["probe"] = static_cast<irr::scene::ICameraSceneNode*>(smgr->addCameraSceneNode());
  // setFOV belongs to the camera and setID to the node, so finding both on one object shows that
  // the camera class inherits the Node methods.
  EXPECT_EQ(Eval("type(probe.setFOV) .. type(probe.setID)"), "functionfunction");
  // Lua lets go of the node before the device, whose scene owns it, is destroyed.
  luabind::globals(L)["probe"] = luabind::object();
  device->drop();
}

// The global names of a state made with `registration`.
std::set<std::string> GlobalNames(void (*registration)(lua_State*)) {
  // The registration has to be in place before the script is constructed, because the state made
  // on the next line is the one meant to use it.
  CScript::SetRegistration(registration);
  auto script = std::make_unique<CScript>();
  // The state lives as long as script does, that is until this function returns. The names are
  // therefore copied into std::string, as the pointers from lua_tostring belong to Lua.
  lua_State* L = CScript::State();
  std::set<std::string> names;
  // A nil key asks lua_next for the first entry. Each step then replaces the key with the next key
  // and its value, and at the end pushes nothing, so the stack is left as it was found.
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // The key is at -2, below its value. Its type is tested first because lua_tostring turns a
    // number into a string in place, and a key changed that way would confuse the next lua_next.
    if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
    // Removes the value and leaves the key, from which lua_next continues.
    lua_pop(L, 1);
  }
  return names;
}

// Gives the baseline: a state made with it has just the globals that exist without any
// registration, such as those of Lua's standard library.
void NoRegistration(lua_State*) {}

// Every global the registration adds is in the lists above and every listed
// name is there: a forgotten or an extra registration fails here.
TEST(ManifestGlobals, TheRegistrationAddsExactlyTheListedNames) {
  // The two states are made one after the other, each gone before the next is created.
  const std::set<std::string> base = GlobalNames(&NoRegistration);
  const std::set<std::string> all = GlobalNames(&ScriptRegisterScene);
  // Only the four tables of functions and classes feed this set. The expressions in kEngineMembers
  // name globals that the tests set themselves, so they do not count as registered.
  std::set<std::string> listed;
  for (const FunctionEntry& f : kFunctions) listed.insert(f.name);
  for (const FunctionEntry& f : kSystemVideoFunctions) listed.insert(f.name);
  for (const ClassEntry& c : kClasses) listed.insert(c.name);
  for (const ClassEntry& c : kSystemVideoClasses) listed.insert(c.name);
  // Names are gathered into two strings so that one run reports all the differences, in sorted
  // order, and not just the first.
  std::string missing, extra;
  for (const std::string& name : listed)
    if (!all.count(name)) missing += " " + name;
  // Baseline names are excused in this direction alone. In the loop above, a listed name counts as
  // present even if the baseline state already has it.
  for (const std::string& name : all)
    if (!base.count(name) && !listed.count(name)) extra += " " + name;
  EXPECT_EQ(missing, "") << "listed but not registered";
  EXPECT_EQ(extra, "") << "registered but not listed";
}

}  // namespace

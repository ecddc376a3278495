// The face animations and "deform" as scripts reach them.
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "CGraphics.h"
#include "CScript.h"
#include "support/lua/do_string.h"
#include "display/CMovie.h"
#include "display/CSprite9.h"
#include "qd2/animation/IColladaSceneAnimation.h"

// Runs Lua code against the game's script registration and inspects the resulting objects from
// C++. The fixture sets the registration before it creates the CScript, Do runs the code, and
// Global fetches a script variable as a C++ pointer. Those pointers are borrowed from Lua, so they
// are good only while the script still holds the object. The file system global is swapped for the
// null device's during each test and put back afterwards.
void ScriptRegisterGame(lua_State* L);

namespace {

class SceneBindings : public testing::Test {
 protected:
  void SetUp() override {
    device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_TRUE(device);
    saved = g_FileSystem;
    g_FileSystem = device->getFileSystem();
    CScript::SetRegistration(ScriptRegisterGame);
    script = std::make_unique<CScript>();
  }
  void TearDown() override {
    // Closing the script first lets the objects it holds be destroyed while the device and its
    // file system still exist.
    script.reset();
    g_FileSystem = saved;
    device->drop();
  }
  // Returns an empty string on success and the error text otherwise, which is why the tests
  // compare it with "".
  std::string Do(const std::string& code) { return qdtest::DoLua(CScript::State(), code); }
  template <class T>
  T* Global(const char* name) {
    return luabind::object_cast<T*>(luabind::globals(CScript::State())[name]);
  }
  // Animations reach scripts without ownership: the test lets go of them.
  // The script's handle holds the animation (its only reference).
  float Length(const char* name) {
    IColladaSceneAnimation* a = Global<IColladaSceneAnimation>(name);
    EXPECT_EQ(a->getReferenceCount(), 1) << name;
    return a->controlGetTimeLength();
  }

  irr::IrrlichtDevice* device = nullptr;
  irr::io::IFileSystem* saved = nullptr;
  std::unique_ptr<CScript> script;
};

TEST_F(SceneBindings, FaceAnimationsFromScripts) {
  // The path is pasted into single-quoted Lua strings below, so it must not contain a quote or a
  // backslash.
  const std::string path = testing::TempDir() + "scene_bindings_voice.xml";
  std::ofstream(path) << "<lipsync><data start=\"0\" end=\"100\" moji=\"0\" phoneme=\"a\"/>"
                         "<data start=\"100\" end=\"250\" moji=\"1\" phoneme=\"ka\"/></lipsync>";
  ASSERT_EQ(Do("D = LipySyncData('" + path + "'); A = D:getAnimation(2, false)\n"
               "E = LipySyncData('" + path + ".missing'):getAnimation(2, true)\n"
               "L = getLipAnimation(1, 0.5); B = getEyeAnimation(1, 3.0)\n"
               "B:controlSetTimePos(0.5); T = controlGetTimePos(B)"),
            "");
  // The file can go now: the records were read when LipySyncData was constructed.
  std::remove(path.c_str());
  EXPECT_EQ(Global<CLipSyncData>("D")->records.size(), 2u);
  // The last record ends at 250, that is 0.25 s, and the length is 0.1 more. E, made from a
  // missing file, has no records and keeps just the 0.1.
  EXPECT_NEAR(Length("A"), 0.35f, 1e-6);
  EXPECT_NEAR(Length("E"), 0.1f, 1e-6);
  EXPECT_NEAR(Length("L"), 0.4f, 1e-6);
  EXPECT_NEAR(Length("B"), 1.0f, 1e-6);
  // Set through the method and read through the free function, so both must reach the same
  // animation. 0.5 is exact in a float.
  EXPECT_EQ(luabind::object_cast<float>(luabind::globals(CScript::State())["T"]), 0.5f);
}

TEST_F(SceneBindings, Sprite9Deform) {
  // A 3 x 3 grid over 100 x 50 has steps of 50 and 25, which puts the middle point at (50, 25). R
  // passes 1 where S passes 3, and its grid stays at zero.
  ASSERT_EQ(Do("S = Sprite9(); S:setMeshSize(3, 3); S:deform(100, 50, 3, 3, 1.0, 1.0, 0.0, 2)\n"
               "R = Sprite9(); R:setMeshSize(3, 3); R:deform(100, 50, 1, 3, 1.0, 1.0, 1.0, 2)"),
            "");
  const CSprite9* s = Global<CSprite9>("S");
  EXPECT_EQ(s->pos_grid[1][1], irr::core::vector2df(50, 25));
  EXPECT_EQ(s->pos_grid[2][2], irr::core::vector2df(100, 50));
  EXPECT_EQ(Global<CSprite9>("R")->pos_grid[2][2], irr::core::vector2df(0, 0));
}

TEST_F(SceneBindings, MovieIsASprite9WithItsOwnMethods) {
  // is_playing and stop are called before any play, so both must cope with a movie that has no
  // manager.
  ASSERT_EQ(Do("M = Movie(); M:setMeshSize(2, 2); M:setTextureExt(nil)\n"
               "P = M:is_playing(); M:stop()\n"
               "K = type(M.play) .. type(M.deform) .. type(M.load)"),
            "");
  lua_State* L = CScript::State();
  EXPECT_EQ(luabind::object_cast<bool>(luabind::globals(L)["P"]), false);
  EXPECT_EQ(luabind::object_cast<std::string>(luabind::globals(L)["K"]), "functionfunctionfunction");
  EXPECT_EQ(current_movie, Global<CMovie>("M"));
  // Clearing the variable does not destroy the object; the forced collection runs the destructor
  // that resets current_movie.
  ASSERT_EQ(Do("M = nil; collectgarbage()"), "");
  EXPECT_EQ(current_movie, nullptr);
}

}  // namespace

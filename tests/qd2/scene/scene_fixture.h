// A scene object on the null device: the game's engine globals point at it,
// the COLLADA loader is installed, and the working folder is a fresh
// temporary one (loading writes diagnostic files there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <luabind/luabind.hpp>

#include "CGame.h"
#include "CScript.h"
#include "CGraphics.h"
#include "Letterbox.h"
#include "qd2/collada/CColladaFileLoader.h"
#include "scene/CScene.h"
#include "support/qd2game/null_engine.h"
#include "support/lua/do_string.h"
#include "support/test_env.h"

void ScriptRegisterGame(lua_State* L);

namespace qdtest {

class SceneFixture : public testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<NullEngine>();
    device = engine->device;
    ASSERT_NE(device, nullptr);
    InstallColladaLoader();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    home = cwd;
    folder = MakeTempDir("scene");
    ASSERT_EQ(chdir(folder.c_str()), 0);
    scene = new CScene;
  }
  void TearDown() override {
    if (scene) scene->drop();
    if (!home.empty()) {
      EXPECT_EQ(chdir(home.c_str()), 0);
    }
    engine.reset();
  }
  // Writes `text` into the working folder; the path.
  std::string Write(const std::string& name, const std::string& text) {
    WriteFile(folder + "/" + name, text);
    return folder + "/" + name;
  }
  irr::scene::ISceneNode* Find(const char* name) {
    return scene->sceneManager->getSceneNodeFromName(name, scene->GetRootNode());
  }

  std::unique_ptr<NullEngine> engine;
  irr::IrrlichtDevice* device = nullptr;
  std::string home, folder;
  CScene* scene = nullptr;
};

// A scene fixture with a script state of the program's whole registration.
class SceneScriptFixture : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    previous = CScene::SetNodeCallback(nullptr);
    CScript::SetRegistration(ScriptRegisterGame);
    script = std::make_unique<CScript>();
  }
  void TearDown() override {
    script.reset();
    CScene::SetNodeCallback(previous);
    SceneFixture::TearDown();
  }
  std::string Do(const std::string& code) { return qdtest::DoLua(CScript::State(), code); }
  // The names of an ArrayOfString joined by '/'.
  std::string Names(const std::string& list) {
    return Eval("(function() local t = {} for n in (" + list + ").array do t[#t + 1] = n end return table.concat(t, '/') end)()");
  }
  std::string Eval(const std::string& expression) {
    const std::string e = Do("RESULT = tostring(" + expression + ")");
    if (!e.empty()) return "<error> " + e;
    return luabind::object_cast<std::string>(luabind::globals(CScript::State())["RESULT"]);
  }

  CScene::NodeCallback previous = nullptr;
  std::unique_ptr<CScript> script;
};

}  // namespace qdtest

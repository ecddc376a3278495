// A scene object on the null device: the game's engine globals point at it,
// the COLLADA loader is installed, and the working folder is a fresh
// temporary one (loading writes diagnostic files there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "CGame.h"
#include "CGraphics.h"
#include "Letterbox.h"
#include "qd2/collada/CColladaFileLoader.h"
#include "scene/CScene.h"
#include "support/test_env.h"

namespace qdtest {

class SceneFixture : public testing::Test {
 protected:
  void SetUp() override {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.WindowSize.set(960, 544);
    p.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(p);
    ASSERT_NE(device, nullptr);
    saved = {g_SceneManager, g_VideoDriver, g_FileSystem, g_Timer};
    savedBox = g_Letterbox;
    g_SceneManager = device->getSceneManager();
    g_VideoDriver = device->getVideoDriver();
    g_FileSystem = device->getFileSystem();
    g_Timer = device->getTimer();
    g_Letterbox = ComputeLetterbox(960, 544);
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
    g_SceneManager = saved.scene;
    g_VideoDriver = saved.driver;
    g_FileSystem = saved.files;
    g_Timer = saved.timer;
    g_Letterbox = savedBox;
    if (device) device->drop();
  }
  // Writes `text` into the working folder; the path.
  std::string Write(const std::string& name, const std::string& text) {
    WriteFile(folder + "/" + name, text);
    return folder + "/" + name;
  }
  irr::scene::ISceneNode* Find(const char* name) {
    return scene->sceneManager->getSceneNodeFromName(name, scene->GetRootNode());
  }

  struct Saved {
    irr::scene::ISceneManager* scene;
    irr::video::IVideoDriver* driver;
    irr::io::IFileSystem* files;
    irr::ITimer* timer;
  } saved{};
  Letterbox savedBox;
  irr::IrrlichtDevice* device = nullptr;
  std::string home, folder;
  CScene* scene = nullptr;
};

}  // namespace qdtest

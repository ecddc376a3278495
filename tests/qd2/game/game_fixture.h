// The game object on the fake device: a script folder of its own as the
// working folder, a counting sound manager, and the script end action
// counted instead of ending the program.
#pragma once

#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "CGame.h"
#include "CReleasePool.h"
#include "CScript.h"
#include "FrameCounter.h"
#include "SaveFlags.h"
#include "ScriptCall.h"
#include "font/CGUITTFont.h"
#include "support/qd2game/fake_game_device.h"
#include "support/qd2game/fake_sound_manager.h"

void ScriptRegisterGame(lua_State* L);

namespace qdtest {

// The game's registration, as the program installs it (save_lock and
// save_unlock come with the system interface).
inline void RegisterTestFunctions(lua_State* L) { ScriptRegisterGame(L); }

class GameFixture : public testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("qd2_game_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder / "script");
    oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    g_GameExitRequest = 0;
    g_FocusPause = 0;
    g_FrameCounter = 0;
    g_ScriptErrorMode = false;
    ClearScriptEndRequest();
    ResetSaveFlags();
    SetScriptEndAction([this] { ++scriptEnds; ClearScriptEndRequest(); g_GameExitRequest = 1; });
    SetGraphicsDeviceFactory([this](const irr::SIrrlichtCreationParameters& p) {
      device = new FakeGameDevice(p);
      return device;
    });
    SetSoundManagerFactory([this] {
      sound = new FakeSoundManager();
      return sound;
    });
  }
  void TearDown() override {
    delete game;
    SetGraphicsDeviceFactory(nullptr);
    SetSoundManagerFactory(nullptr);
    SetFontFactory(CreateGlyphPageFont);  // the program's own, whatever a test installed
    SetScriptEndAction(nullptr);
    g_ScriptErrorMode = false;
    g_GameExitRequest = 0;
    std::filesystem::current_path(oldFolder);
    std::filesystem::remove_all(folder);
  }
  void WriteMain(const std::string& code) { std::ofstream(folder / "script" / "main.lua") << code; }
  void MakeGame(std::int32_t width = 960, std::int32_t height = 544) {
    LaunchSettings s;
    s.width = width;
    s.height = height;
    game = new CGame(s);
    ASSERT_TRUE(game->IsValid());
    CScript::SetRegistration(RegisterTestFunctions);
  }
  // The game on the real window device and OpenGL driver (SDL offscreen),
  // its first script run started.
  void MakeOpenGLGame(std::int32_t width = 960, std::int32_t height = 544) {
    SetGraphicsDeviceFactory(nullptr);
    LaunchSettings s;
    s.render = 1;
    s.width = width;
    s.height = height;
    game = new CGame(s);
    ASSERT_TRUE(game->IsValid());
    game->InitializeGame();
  }
  // Runs the main loop and returns what the scripts printed.
  std::string RunGame() {
    testing::internal::CaptureStdout();
    game->Run();
    return testing::internal::GetCapturedStdout();
  }
  std::string Eval(const char* expression) {
    lua_State* L = CScript::State();
    std::string code = std::string("return tostring(") + expression + ")";
    if (luaL_dostring(L, code.c_str()) != 0) return std::string("error: ") + lua_tostring(L, -1);
    std::string r = lua_tostring(L, -1);
    lua_pop(L, 1);
    return r;
  }

  std::filesystem::path folder, oldFolder;
  CGame* game = nullptr;
  FakeGameDevice* device = nullptr;
  FakeSoundManager* sound = nullptr;
  int scriptEnds = 0;
};

}  // namespace qdtest

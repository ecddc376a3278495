// The save slots under test: a temporary save folder, the flags and place
// data of the game-state rig, and a table reset as in a fresh process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/system/save_folder.h"
#include "game/game/meta.h"
#include "game/save/save_objects.h"
#include "game/save/save_slots.h"
#include "qd1/gamestate/state_rig.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace qdtest {

class SlotTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    std::vector<std::string> names = DefaultNames();
    for (const char* n : kProgressFlagNames) names.push_back(n);
    LoadStrings(names);
    docs_ = MakeTempDir("save_docs");
    env_.Set("XDG_DOCUMENTS_DIR", docs_);
    ASSERT_TRUE(SaveFolderInit());
    ResetSaveSlotsForTest();
    InstallSavedObjects();
    MakeFlags();
    g_pMeta = IMeta::Create();
  }
  void TearDown() override {
    IMeta::Destroy(g_pMeta);
    SaveFolderClear();
    StateTest::TearDown();
  }
  static CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
  std::string SlotPath(int slot) { return SaveFilePath(SaveSlotFileName(slot)); }
  // Sets the file's modification time to `seconds` after the epoch.
  void SetFileTime(int slot, long seconds) {
    namespace fs = std::filesystem;
    auto t = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365) + std::chrono::seconds(seconds);
    fs::last_write_time(SlotPath(slot), t);
  }

  ScopedEnv env_;
  std::string docs_;
};

}  // namespace qdtest

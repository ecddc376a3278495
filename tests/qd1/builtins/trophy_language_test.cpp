// "UnlockTrophy" through the achievements module into the Steam stand-in's
// statistics file, and "SwitchLanguage" toggling the languages and
// restarting the game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "builtins_rig.h"
#include "framework/achievement/achievement.h"
#include "framework/app/options.h"
#include "game/game_restart.h"
#include "game/save/system_options.h"
#include "steam/steam_testing.h"
#include "support/services/steam_pump.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
namespace steam = compat::steam;
namespace st = compat::steam::testing;
using qdtest::BuiltinsTest;

bool PumpUntil(const std::function<bool()>& done) { return qdtest::PumpSteamUntil(done); }

std::string StatsText() {
  return fs::exists(st::StatsFilePath()) ? qdtest::ReadFile(st::StatsFilePath()) : std::string();
}

class TrophyTest : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    env_.Set("XDG_DATA_HOME", qdtest::MakeTempDir("data"));
    st::Reset();
    steam::AppDefinition def;
    def.appId = 0x1234567;
    def.storageName = "qd1";
    for (int i = 0; i < kAchievementNameCount; ++i) def.achievements.push_back(AchievementNameById(i));
    steam::SetAppDefinition(def);
    ASSERT_TRUE(steam::Init());
    ASSERT_TRUE(AchievementsStart());
    ASSERT_TRUE(PumpUntil([] { return AchievementIndexByName("ACH_ZOZI_01") >= 0; }));
  }
  void TearDown() override {
    AchievementsStop();
    st::Reset();
    BuiltinsTest::TearDown();
  }
  qdtest::ScopedEnv env_;
};

TEST_F(TrophyTest, AKnownIdLandsInTheStatisticsFileAnUnknownOneUnlocksNothing) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System UnlockTrophy, 12.0\n  pop\n  call ?System UnlockTrophy, -1.0\n  pop\n"
                              "  call ?System UnlockTrophy, 3.0\n  pop\n  call ?System ShowAchievements\n  pop\n"));
  const int index = AchievementIndexByName("ACH_ZOZI_03");
  ASSERT_TRUE(PumpUntil([&] { return AchievementIsUnlocked(index); }));
  ASSERT_TRUE(PumpUntil([] { return StatsText().find("achievement ACH_ZOZI_03 1") != std::string::npos; }));
  for (int n = 0; n < kAchievementNameCount; ++n) {
    if (n == 3) continue;
    EXPECT_FALSE(AchievementIsUnlocked(AchievementIndexByName(AchievementNameById(n)))) << n;
  }
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(BuiltinsTest, SwitchLanguageTogglesTheLanguagesAndRestarts) {
  const std::uint8_t saved = g_TextLanguage;
  const std::int32_t voice = LiveOptions().voiceLanguage;
  g_TextLanguage = 1;
  EXPECT_THROW(Run("  call ?System SwitchLanguage\n  pop\n"), GameRestart);
  EXPECT_EQ(g_TextLanguage, 0) << "Japanese to English";
  EXPECT_EQ(LiveOptions().voiceLanguage, 1) << "English text: the voice language 1";
  EXPECT_THROW(g_pEPU->Run("~START.MapIn", 0, 0, &CountFrame), GameRestart);
  EXPECT_EQ(g_TextLanguage, 1);
  EXPECT_EQ(LiveOptions().voiceLanguage, 0);
  g_TextLanguage = saved;
  LiveOptions().voiceLanguage = voice;
}

}  // namespace

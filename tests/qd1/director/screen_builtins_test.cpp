// The "?System" screen members called from a script: which screens they
// open with which kind, the title's remembered row, the debug module's
// automatic mode, and the error of a member the table lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screen/screen_builtins.h"
#include "game/screen/start_rows.h"
#include "qd1/gamestate/script_rig.h"

namespace {

std::vector<std::pair<int, int>> g_opened;  // (type, first argument)
std::vector<std::string>& g_errors = qdtest::ScriptErrors();

class Recording final : public IGameScreen {
 public:
  explicit Recording(int type) : type_(type) {}
  std::int32_t Main(FrameFunction, std::int32_t a, std::int32_t, std::int32_t) override {
    g_opened.push_back({type_, a});
    return 9;  // no follow-up screen
  }
  int type_;
};

template <int Type>
ScreenFactory Factory() {
  return ScreenFactory{"CRecording", [] { return static_cast<IGameScreen*>(new Recording(Type)); },
                       [](IGameScreen* s) { delete s; }};
}

class ScreenBuiltinsTest : public qdtest::DirectorScriptTest {
 protected:
  void SetUp() override {
    LoadStrings(DefaultNames());
    MakeFlags();
    ScreenFactoryFor(kTypeLogo) = Factory<kTypeLogo>();
    ScreenFactoryFor(kTypeOption) = Factory<kTypeOption>();
    ScreenFactoryFor(kTypeStartMenu) = Factory<kTypeStartMenu>();
    ScreenFactoryFor(kTypeSaveLoad) = Factory<kTypeSaveLoad>();
    ASSERT_NO_FATAL_FAILURE(StartDirector());
    g_opened.clear();
  }
  void TearDown() override {
    g_DebugAutoMode = nullptr;
    RememberedStartId() = 0;
    DirectorScriptTest::TearDown();
  }
  void Run(const std::string& body) { RunStart("builtins", body); }
};

TEST_F(ScreenBuiltinsTest, MembersOpenTheirScreens) {
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System LogoScreen\n  pop\n"
                              "  call ?System StartScreen, 1.0\n  pop\n"
                              "  call ?System OptionScreen\n  pop\n"
                              "  call ?System SaveScreenTest, 12.5\n  pop\n"
                              "  call ?System SaveScreen\n  pop\n"
                              "  call ?System StartScreen, 0.0\n  pop\n"));
  // The option screen goes on to the title with kind 0; a start kind that
  // is not 0 is the first-show flag 1.
  const std::vector<std::pair<int, int>> want = {
      {kTypeLogo, 0}, {kTypeStartMenu, 1}, {kTypeOption, 0},   {kTypeStartMenu, 0},
      {kTypeSaveLoad, 12}, {kTypeSaveLoad, 5}, {kTypeStartMenu, 0}};
  EXPECT_EQ(g_opened, want);
  EXPECT_EQ(RememberedStartId(), 1) << "StartScreen puts the title's cursor on continue";
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
}

TEST_F(ScreenBuiltinsTest, SaveScreenWaitsOutTheAutomaticModeAndUnknownMembersReport) {
  g_DebugAutoMode = [] { return true; };
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System SaveScreen\n  pop\n"
                              "  call ?System NoSuchScreen\n  pop\n"
                              "  call ?System SaveScreenTest\n  pop\n"));
  // The automatic mode skips "SaveScreen"; "SaveScreenTest" without its
  // argument reports and opens kind 0.
  const std::vector<std::pair<int, int>> want = {{kTypeSaveLoad, 0}};
  EXPECT_EQ(g_opened, want);
  ASSERT_EQ(g_errors.size(), 2u);
  EXPECT_NE(g_errors[0].find("59:invalid function ?System"), std::string::npos) << g_errors[0];
  EXPECT_NE(g_errors[1].find("60:invalid parameter ?System"), std::string::npos) << g_errors[1];
}

}  // namespace

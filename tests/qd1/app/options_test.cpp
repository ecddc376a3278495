/*
 * Checks how command-line text becomes the option table, how that table becomes display settings
 * and control hints, and how the language argument is recognised. Parse sends a case's arguments
 * through ParseCommandLine, which fills the global g_Options. Current copies that table out for
 * comparison, while DeriveDisplaySettings turns the parsed values into g_DisplaySettings and so
 * has to run after the parse. The results live in process-wide state, so each case parses afresh
 * or sets its starting values first.
 */
#include "framework/app/options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/display/display_settings.h"
#include "game/save/system_options.h"

namespace {

using Table = std::array<std::int32_t, kOptionCount>;
//                      render window msaa vsync filt width height hint debug
constexpr Table kDefault{0, 0, 0, 0, 0, 1920, 1080, 0, 0};

// Takes the vector by value, so adding the program name leaves the caller's case as it was. No
// null pointer ends the array: the count alone bounds it.
void Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "qd1");
  ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// Copies the options into a std::array so that a whole table can be compared with == in one check.
Table Current() {
  Table t{};
  for (int i = 0; i < kOptionCount; ++i) t[i] = g_Options[i];
  return t;
}

TEST(ParseCommandLine, ReadsTheNineOptions) {
  const struct {
    const char* what;
    std::vector<const char*> args;
    Table expected;
  } cases[] = {
      {"no arguments", {}, kDefault},
      {"every key",
       {"render=1", "window=2", "msaa=3", "vsync=1", "filtering=1", "width=1280", "height=720", "hint=2", "debug=1"},
       {1, 2, 3, 1, 1, 1280, 720, 2, 1}},
      {"later wins", {"width=800", "width=1024"}, {0, 0, 0, 0, 0, 1024, 1080, 0, 0}},
      {"no '=' is skipped", {"debug", "render"}, kDefault},
      {"empty value reads 0", {"debug=", "width="}, {0, 0, 0, 0, 0, 0, 1080, 0, 0}},
      {"keys are case-sensitive", {"Debug=1", "RENDER=1", "Width=5"}, kDefault},
      {"non-numeric value reads 0", {"height=tall", "render=x1"}, {0, 0, 0, 0, 0, 1920, 0, 0, 0}},
      {"leading digits count", {"width=640px", "msaa=2x"}, {0, 0, 2, 0, 0, 640, 1080, 0, 0}},
      {"unknown keys ignored", {"speed=3", "=1", "render =1"}, kDefault},
      {"value may hold '='", {"width=7=8"}, {0, 0, 0, 0, 0, 7, 1080, 0, 0}},
      {"negative values kept", {"window=-1", "msaa=-3"}, {0, -1, -3, 0, 0, 1920, 1080, 0, 0}},
      {"language argument is no option", {"us", "render=5"}, {5, 0, 0, 0, 0, 1920, 1080, 0, 0}},
  };
  for (const auto& c : cases) {
    Parse({"width=1"});  // stale values must not survive
    // The width=1 parsed just before must be gone: with no arguments the width has to read 1920
    // again, not 1.
    Parse(c.args);
    EXPECT_EQ(Current(), c.expected) << c.what;
  }
}

TEST(ParseCommandLine, LongArgumentsAreCutAt127Characters) {
  // The cut falls before the '=', which leaves 127 letters and no value.
  std::string longKey = std::string(200, 'w') + "=1";
  Parse({longKey.c_str()});
  EXPECT_EQ(Current(), kDefault);
  // 7 + 117 + 3 = 127 characters, so nothing is lost. The zeros also show that the value is read
  // in base 10, as octal 0720 would give 464.
  std::string exact = "height=" + std::string(117, '0') + "720";  // 127 characters
  Parse({exact.c_str()});
  EXPECT_EQ(Current()[kOptionHeight], 720);
  // One zero more makes 128 characters. The final 0 is dropped and the remaining digits end in
  // 072, which reads as 72.
  std::string cut = "height=" + std::string(118, '0') + "720";  // last digit cut
  Parse({cut.c_str()});
  EXPECT_EQ(Current()[kOptionHeight], 72);
}

TEST(DeriveDisplaySettings, MapsOptionsThroughTheTables) {
  // window and msaa are table indexes, not the values themselves: window 0, 1 and 2 give modes 1,
  // 0 and 2, and msaa 1, 3 and 4 give 2, 8 and 16 samples. render works the other way round from
  // direct3d: 0 turns it on and 5 turns it off.
  const struct {
    std::vector<const char*> args;
    int direct3d, mode;
    bool fullScreen;
    int samples;
    bool vsync;
    int anisotropy;
    int width, height;
    bool hintPad, hintPS4;
  } cases[] = {
      {{}, 1, 1, true, 0, false, 0, 1920, 1080, false, false},
      {{"window=1", "width=1280", "height=720"}, 1, 0, false, 0, false, 0, 1280, 720, false, false},
      {{"window=2", "render=5", "msaa=3"}, 0, 2, true, 8, false, 0, 1920, 1080, false, false},
      {{"msaa=1", "vsync=7", "filtering=2", "hint=1"}, 1, 1, true, 2, true, 8, 1920, 1080, true, false},
      {{"msaa=4", "hint=2"}, 1, 1, true, 16, false, 0, 1920, 1080, true, true},
      // Out-of-range table indexes and non-positive sizes take the defaults.
      {{"window=3", "msaa=5"}, 1, 1, true, 0, false, 0, 1920, 1080, false, false},
      {{"window=-1", "msaa=-1", "width=0", "height=-20"}, 1, 1, true, 0, false, 0, 1920, 1080, false, false},
      {{"window=1000000", "msaa=99"}, 1, 1, true, 0, false, 0, 1920, 1080, false, false},
  };
  for (const auto& c : cases) {
    Parse(c.args);
    DeriveDisplaySettings();
    const DisplaySettings& d = g_DisplaySettings;
    const std::string what = c.args.empty() ? "defaults" : c.args[0];
    EXPECT_EQ(d.direct3d, c.direct3d) << what;
    EXPECT_EQ(d.windowMode, c.mode) << what;
    EXPECT_EQ(d.fullScreen, c.fullScreen) << what;
    EXPECT_EQ(d.multiSample, c.samples) << what;
    EXPECT_EQ(d.vsync, c.vsync) << what;
    EXPECT_EQ(d.anisotropy, c.anisotropy) << what;
    EXPECT_EQ(d.requestedWidth, c.width) << what;
    EXPECT_EQ(d.requestedHeight, c.height) << what;
    // hint=1 counts as a gamepad only, hint=2 as both a gamepad and PS4.
    EXPECT_EQ(IsControlHintGamepad(), c.hintPad) << what;
    EXPECT_EQ(IsControlHintPS4(), c.hintPS4) << what;
  }
}

TEST(ApplyLanguageArgument, OnlyAFirstUsSelectsEnglish) {
  const struct {
    std::vector<const char*> args;
    std::uint8_t text;
    std::int32_t voice;
  } cases[] = {
      {{"us", "render=1"}, 0, 1},
      {{"render=1", "us"}, 1, 0},
      {{"US"}, 1, 0},
      {{"us=1"}, 1, 0},
      {{}, 1, 0},
  };
  const std::int32_t saved = LiveOptions().voiceLanguage;
  for (const auto& c : cases) {
    // Both start at the opposite of what "us" sets (text 0, voice 1), so a case that should change
    // nothing can be told from one that does.
    g_TextLanguage = 1;
    LiveOptions().voiceLanguage = 0;
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "qd1");
    ApplyLanguageArgument(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(g_TextLanguage, c.text) << argv.size();
    EXPECT_EQ(LiveOptions().voiceLanguage, c.voice) << argv.size();
  }
  LiveOptions().voiceLanguage = saved;
}

}  // namespace

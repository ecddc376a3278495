// The sample game played from title to ending by an input replay of the
// program's main (see replay.h), with its own data from build/bin: the
// title, the message scene with its voice, key waits and choice, the 3D
// stage picked by a click, the movie, the two saves and the ending; then a
// second run in the same HOME continues at the saved chapter, and damaged
// saves start the game fresh.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "SaveCrc16.h"
#include "support/qd2game/replay.h"
#include "support/test_env.h"
#include "tools/movie/clip_builder.h"

namespace {

namespace fs = std::filesystem;
using qdtest::Announced;
using qdtest::After;
using qdtest::Near;
using qdtest::Picture;
using qdtest::Replay;
using qdtest::ReplayStep;

// What steps keep for later steps of the same run.
struct Memo {
  Picture title;       // the title screen (the stage's backdrop too)
  Picture firstPose;   // the stage's first frame
  int glyphs = 0;      // light pixels in the message window
};

// The message window of the sample: 720 x 120 from (120, 24).
constexpr int kWindowLeft = 120, kWindowTop = 24, kWindowRight = 840, kWindowBottom = 144;
// Where the character may show on the stage (logical, inclusive-exclusive):
// arms raised and lowered, torso down to the floor.
constexpr int kFigureLeft = 150, kFigureTop = 100, kFigureRight = 810, kFigureBottom = 544;
// A point on the character's torso.
constexpr double kTorsoX = 480, kTorsoY = 420;
// Points of the continue button and the start button (their dark middles).
constexpr double kContinueX = 400, kContinueY = 508, kStartX = 400, kStartY = 440;

// Counts logical pixels of a rectangle that pass `test`.
template <typename Test>
int Count(Replay& r, int x0, int y0, int x1, int y1, Test test, int stride = 2) {
  int n = 0;
  for (int y = y0; y < y1; y += stride)
    for (int x = x0; x < x1; x += stride) n += test(r.At(x, y)) ? 1 : 0;
  return n;
}
bool Light(std::uint32_t c) { return qdtest::Red(c) > 220 && qdtest::Green(c) > 220 && qdtest::Blue(c) > 220; }
// The key-wait icon's amber plate.
bool Amber(std::uint32_t c) {
  return qdtest::Red(c) > 200 && qdtest::Green(c) > 120 && qdtest::Green(c) < 200 && qdtest::Blue(c) < 80;
}
// The character's blue cloth, lit or in shade.
bool Cloth(std::uint32_t c) { return qdtest::Blue(c) > qdtest::Red(c) + 70 && qdtest::Blue(c) > 120; }
int WindowGlyphs(Replay& r) { return Count(r, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, Light); }

bool AnnouncedPrefix(Replay& r, const char* prefix) { return r.Step().rfind(prefix, 0) == 0; }

std::vector<ReplayStep> Join(std::initializer_list<std::vector<ReplayStep>> parts) {
  std::vector<ReplayStep> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class SampleGame : public testing::Test {
 protected:
  void SetUp() override {
    folder = qdtest::MakeTempDir("sample_game");
    // Every test starts without saves.
    fs::remove_all(qdtest::TempHome() + "/Documents/My Games");
    fs::copy_file(QD2_SAMPLE_DATA, folder + "/qd2_data_en_us.bin");
    fs::copy_file(QD2_SAMPLE_SCRIPTS, folder + "/script.zip");
  }

  // The title, with or without Continue.
  static ReplayStep Title(std::shared_ptr<Memo> memo, bool withContinue) {
    return {withContinue ? "title with Continue" : "title without Continue",
            Announced(withContinue ? "title:continue" : "title"), 120, [memo, withContinue](Replay& r) {
              memo->title = r.Frame();
              // Within the error of the picture's ETC1 blocks.
              EXPECT_TRUE(Near(r.At(340, 180), 160, 40, 44, 8)) << "the banner; " << Dump(r, "title");
              EXPECT_TRUE(Near(r.At(kStartX, kStartY), 72, 48, 96, 6)) << "Start; " << Dump(r, "title");
              if (withContinue)
                EXPECT_TRUE(Near(r.At(kContinueX, kContinueY), 32, 72, 88, 6)) << "Continue; " << Dump(r, "title");
              else
                EXPECT_TRUE(Near(r.At(kContinueX, kContinueY), 28, 24, 40, 8)) << "no Continue; "
                                                                               << Dump(r, "title");
            }};
  }

  static std::string Dump(Replay& r, const std::string& name) { return qdtest::DumpPng(r.Frame(), name); }

  // From the title's Start to the 3D stage, taking `branch` at the choice.
  static std::vector<ReplayStep> Message(std::shared_ptr<Memo> memo, const std::string& branch) {
    const double plateX = branch == "lamp" ? 300 : 660;
    auto pressEvery = [](Replay& r) {
      if (r.FramesInStep() % 15 == 14) r.PressReturn();
    };
    return {
        {"voiced line begins", Announced("message:voice"), 60,
         [memo](Replay& r) {
           memo->glyphs = WindowGlyphs(r);
           EXPECT_EQ(Count(r, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom + 20, Amber), 0)
               << "no key-wait icon while the line types; " << Dump(r, "typing");
         }},
        {"the text area gains glyphs while the voice plays", After(4), 10,
         [memo](Replay& r) {
           const int now = WindowGlyphs(r);
           EXPECT_GT(now, memo->glyphs) << Dump(r, "typing");
           EXPECT_EQ(r.Step(), "message:voice") << "the voice plays while its line shows";
         }},
        {"the key-wait icon shows at the wait",
         [](Replay& r) { return Count(r, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom + 20, Amber) > 40; },
         400, nullptr},
        {"Return through the key waits and the page up to the choice", Announced("message:choice"), 600, nullptr,
         pressEvery},
        {"choose", After(1), 5,
         [plateX](Replay& r) {
           EXPECT_TRUE(Near(r.At(150, 266), 52, 40, 68, 6)) << "the lamp plate; " << Dump(r, "choice");
           EXPECT_TRUE(Near(r.At(510, 266), 52, 40, 68, 6)) << "the boat plate; " << Dump(r, "choice");
           EXPECT_GT(Count(r, 140, 260, 820, 316, Light), 40) << "their labels; " << Dump(r, "choice");
           r.Click(plateX, 300);
         }},
        {"the chosen branch's line", Announced("message:" + branch), 30,
         [memo](Replay& r) { memo->glyphs = WindowGlyphs(r); }},
        {"it types", After(20), 30,
         [memo](Replay& r) { EXPECT_GT(WindowGlyphs(r), memo->glyphs) << Dump(r, "branch_line"); }},
        {"Return up to the stage", Announced("stage"), 600, nullptr, pressEvery},
    };
  }

  // The stage, the movie, the save and the ending; back at the title.
  static std::vector<ReplayStep> StageToEnding(std::shared_ptr<Memo> memo, const std::string& branch) {
    return {
        {"the character stands in its box", After(2), 5,
         [memo](Replay& r) {
           memo->firstPose = r.Frame();
           EXPECT_GT(Count(r, kFigureLeft, kFigureTop, kFigureRight, kFigureBottom, Cloth), 500)
               << Dump(r, "stage");
           const int outside = Count(r, 0, 0, 960, kFigureTop, Cloth) + Count(r, 0, 0, kFigureLeft, 544, Cloth) +
                               Count(r, kFigureRight, 0, 960, 544, Cloth);
           EXPECT_EQ(outside, 0) << Dump(r, "stage");
           // Outside the box the backdrop (the title's picture) shows.
           for (auto [x, y] : {std::pair{60, 60}, {900, 60}, {60, 300}, {900, 300}, {480, 40}}) {
             int wx = 0, wy = 0;
             r.ToWindow(x, y, wx, wy);
             EXPECT_EQ(r.At(x, y), memo->title.at(wx, wy)) << x << ", " << y << "; " << Dump(r, "stage");
           }
         }},
        {"30 frames on the arms moved", After(30), 40,
         [memo](Replay& r) {
           int moved = 0;
           for (int y = 150; y < 340; y += 2)
             for (int x = 200; x < 400; x += 2) {
               int wx = 0, wy = 0;
               r.ToWindow(x, y, wx, wy);
               moved += r.Frame().at(wx, wy) != memo->firstPose.at(wx, wy);
             }
           EXPECT_GT(moved, 500) << "the left arm; " << Dump(r, "stage_later");
           int wx = 0, wy = 0;
           r.ToWindow(kTorsoX, kTorsoY, wx, wy);
           EXPECT_EQ(r.Frame().at(wx, wy), memo->firstPose.at(wx, wy)) << "the torso stays";
           r.Click(100, 100);
         }},
        {"a click beside the character does nothing", Announced("stage:missed"), 10, [](Replay& r) {
           r.Click(kTorsoX, kTorsoY);
         }},
        {"a click on the character goes on to the movie", Announced("movie"), 10, nullptr},
        {"the clip's corners show", [](Replay& r) {
           qdtools::ClipShape shape;
           shape.width = 960;
           shape.height = 544;
           const int half = qdtools::ClipBlockSize(shape) / 2;
           const double xs[] = {double(half), 959.0 - half}, ys[] = {double(half), 543.0 - half};
           for (int corner = 0; corner < 4; ++corner) {
             const qdtools::ClipRgb c = qdtools::ClipCornerColour(corner);
             if (!Near(r.At(xs[corner % 2], ys[corner / 2]), c.r, c.g, c.b, 24)) return false;
           }
           return true;
         }, 400, [](Replay& r) { r.Click(480, 272); }},
        {"the saves are written and the ending shows", Announced("ending:" + branch), 300,
         [](Replay& r) {
           EXPECT_TRUE(Near(r.At(790, 290), 220, 220, 210, 8)) << "the lighthouse; " << Dump(r, "ending");
           EXPECT_TRUE(Near(r.At(100, 400), 12, 28, 52, 8)) << "the sea; " << Dump(r, "ending");
           EXPECT_GT(Count(r, 80, 440, 880, 480, Light), 40) << "the closing line; " << Dump(r, "ending");
           r.Click(480, 200);
         }},
    };
  }

  // A whole play from a fresh title to the title with Continue, then quit.
  static std::vector<ReplayStep> WholePlay(std::shared_ptr<Memo> memo, const std::string& branch) {
    return Join({{Title(memo, false), {"Start", After(1), 5, [](Replay& r) { r.Click(kStartX, kStartY); }}},
                 Message(memo, branch),
                 StageToEnding(memo, branch),
                 {QuitAfter(Title(memo, true))}});
  }

  static ReplayStep QuitAfter(ReplayStep step) {
    auto act = step.act;
    step.act = [act](Replay& r) {
      if (act) act(r);
      r.Quit();
    };
    return step;
  }

  // The save files in the temporary HOME.
  static std::string SaveFile(const std::string& name) {
    for (const auto& e : fs::recursive_directory_iterator(qdtest::TempHome()))
      if (e.path().filename() == name) return e.path().string();
    return "";
  }

  // The exit status 0 and no script error printed or logged.
  void ExpectCleanEnd(const Replay& replay, int status) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(replay.Printed().find("error ="), std::string::npos) << replay.Printed();
    for (const auto& e : fs::recursive_directory_iterator(qdtest::TempHome())) {
      if (e.path().extension() == ".log") {
        EXPECT_EQ(qdtest::ReadFile(e.path().string()).find("error ="), std::string::npos) << e.path();
      }
    }
  }

  std::string folder;
};

// A save file opens with the CRC-16 of its payload (high half 0).
void ExpectCrcFramed(const std::string& path) {
  ASSERT_FALSE(path.empty());
  const std::string bytes = qdtest::ReadFile(path);
  ASSERT_GE(bytes.size(), 4u) << path;
  std::uint32_t stored = 0;
  std::memcpy(&stored, bytes.data(), 4);
  EXPECT_EQ(stored, SaveCrc16(bytes.substr(4))) << path;
}

TEST_F(SampleGame, PlaysFromTitleToEndingThenContinuesAndDamagedSavesStartFresh) {
  auto memo = std::make_shared<Memo>();
  Replay play(960, 544);
  const int status = play.Run(folder, WholePlay(memo, "lamp"));
  ExpectCleanEnd(play, status);
  const std::string slot = SaveFile("sample_SaveData_01"), system = SaveFile("sample_SystemSaveData");
  ExpectCrcFramed(slot);
  ExpectCrcFramed(system);
  if (HasFailure()) return;

  // A second run in the same HOME offers Continue, which resumes at the
  // ending of the branch taken.
  Replay again(960, 544);
  ExpectCleanEnd(again, again.Run(folder, {Title(memo, true),
                                           {"Continue", After(1), 5,
                                            [](Replay& r) { r.Click(kContinueX, kContinueY); }},
                                           QuitAfter({"the saved chapter and branch", Announced("ending:lamp"), 30,
                                                      [](Replay& r) {
                                                        EXPECT_TRUE(Near(r.At(790, 290), 220, 220, 210, 8));
                                                      }})}));

  // Damaged saves: no Continue, and Start begins a fresh game.
  const std::string goodSlot = qdtest::ReadFile(slot), goodSystem = qdtest::ReadFile(system);
  std::string changedSlot = goodSlot;
  changedSlot[4 + (changedSlot.size() - 4) / 2] ^= 0x20;
  const struct {
    const char* what;
    std::string slot, system;
    const char* seen;  // what the title's reading said
  } damages[] = {{"one byte of the slot's payload changed", changedSlot, goodSystem, "slot @error@"},
                 {"the system save cut to 2 bytes", goodSlot, goodSystem.substr(0, 2), "system @error@"}};
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    qdtest::WriteFile(slot, d.slot);
    qdtest::WriteFile(system, d.system);
    Replay fresh(960, 544);
    ExpectCleanEnd(fresh, fresh.Run(folder, {Title(memo, false),
                                             {"Start", After(1), 5, [](Replay& r) { r.Click(kStartX, kStartY); }},
                                             QuitAfter({"a fresh game", [](Replay& r) {
                                                          return AnnouncedPrefix(r, "message:");
                                                        }, 30, nullptr})}));
    EXPECT_NE(fresh.Printed().find(d.seen), std::string::npos) << fresh.Printed();
  }
}

// The other branch, in a window whose letterbox leaves bands above and
// below the picture (a window without frame: the offscreen display's
// desktop, 1024 x 768, would clamp a framed one).
TEST_F(SampleGame, PlaysTheOtherBranchInA1280x800Window) {
  auto memo = std::make_shared<Memo>();
  Replay play(1280, 800);
  const int status = play.Run(folder, WholePlay(memo, "boat"), {"window=2"});
  ExpectCleanEnd(play, status);
}

}  // namespace

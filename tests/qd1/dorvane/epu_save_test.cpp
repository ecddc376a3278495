// Save and Load of the interpreter, the replay of an interrupted call,
// Restart, refused script and message files, and the achievement of the
// two ending flags.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "epu_rig.h"
#include "framework/achievement/achievement.h"
#include "game/game_restart.h"
#include "steam/steam_testing.h"
#include "support/services/scoped_env.h"

namespace qdtest {
namespace {

class EpuSaveTest : public EpuTest {
 protected:
  // Sends the calls of ?Test to two places: Out records its raw number, so 3.0 arrives as 3072,
  // and other members go to onOther when one is set. The handler sits in the fakes and not in the
  // interpreter, so it stays in place when a test makes a new one. That is why it uses c.epu.
  void Record() {
    fakes.builtins.onCall = [this](const EpuCall& c) {
      const std::string member = c.epu->SymbolName(c.fn->Member());
      if (member == "Out") outs.push_back(c.epu->Resolve(c.Arg(0)).number);
      else if (onOther) onOther(c, member);
    };
  }
  std::vector<int32_t> outs;
  std::function<void(const EpuCall&, const std::string&)> onOther;
};

TEST_F(EpuSaveTest, SaveThenLoadGivesTheSameBlock) {
  Mount({ScriptFile("~Common", "label ~Common.x\n  ret\n"),
         ScriptFile("~A", "label ~A.main\n  frame\n  speaker &Kid\n  msg :m\n  push ?4\n  push 2.0\n  set\n"
                          "  pop\n  stop\n  ret\n")});
  Make();
  epu->LoadScriptByName("~A");
  ASSERT_TRUE(epu->RequestEvent("~A.main"));
  // The script halts at "stop" with a message shown and a frame value set, so the block saved next
  // is not just the start state.
  ASSERT_TRUE(epu->Resume(CountFrame));
  ASSERT_EQ(epu->Data().runState, kRunStopped);
  epu->Save();
  // Save writes the block and nothing else.
  ASSERT_EQ(fakes.save.image.size(), sizeof(EPU_DATA));
  EXPECT_EQ(epu->Data().savedSelector, 0);

  Make();
  // Reading starts again at the front of the image that Save wrote.
  fakes.save.cursor = 0;
  epu->Load();
  // Compares every byte, padding included, so Load has to take the block over whole and change
  // nothing in it.
  EXPECT_EQ(std::memcmp(&epu->Data(), fakes.save.image.data(), sizeof(EPU_DATA)), 0);
  EXPECT_EQ(epu->MessageCount(), 1u);
  // The block names its scripts but does not contain them; Load has to fetch ~A itself, as this
  // test loads only ~Common again.
  EXPECT_TRUE(epu->HasLocalScript());
  EXPECT_TRUE(epu->HasCommonScript());
  EXPECT_EQ(fakes.place.script, "~A");
}

struct ReplayCase {
  const char* name;
  bool inMessage;  // the save happens while a message prints, else in a built-in
  // Asks Load to go on behind the interrupted call instead of making it again.
  bool noReplay;
};
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class EpuReplayTest : public EpuSaveTest, public ::testing::WithParamInterface<ReplayCase> {};

// Saves from within a call and leaves Run by an exception, as a game restart does, then loads the
// save into a new interpreter and runs on. The counter shows whether the interrupted call was made
// again: 2 with replay, 1 without. In both cases the script must reach Out exactly once.
TEST_P(EpuReplayTest, InterruptedCallRunsAgainOnce) {
  const ReplayCase& c = GetParam();
  Mount({ScriptFile("~A", "label ~A.main\n  frame\n  speaker &Kid\n" +
                              std::string(c.inMessage ? "  msg :m\n" : "  call ?Test SaveHere, 1.0\n  pop\n") +
                              "  call ?Test Out, 3.0\n  pop\n  ret\n")});
  Make();
  Record();
  int interrupted = 0;
  auto saveAndRestart = [&] {
    // The replayed call comes through here as well and must return normally, or the script would
    // never get past it.
    if (++interrupted > 1) return;
    epu->Save();
    throw GameRestart();
  };
  onOther = [&](const EpuCall&, const std::string&) { saveAndRestart(); };
  struct SavingText : FakeText {
    std::function<void()> onSay;
    void PrintSpoken(SymbolId s, SymbolId t, const int32_t p[4]) override {
      // The text is logged first, so the save is taken after the message has been handed over but
      // before the call returns.
      FakeText::PrintSpoken(s, t, p);
      onSay();
    }
  } text;
  text.onSay = saveAndRestart;
  // The links are fixed when the interpreter is created, so the one from Make has to be replaced
  // to use the other text object.
  if (c.inMessage) {
    EpuLinks links = fakes.Links();
    links.text = &text;
    links.frameHook = CountFrame;
    Destroy();
    epu = static_cast<EPU*>(IEPU::Create(links));
    epu->SetErrorHook(CaptureError);
    fakes.Attach(epu);
  }
  epu->LoadScriptByName("~A");
  EXPECT_THROW(epu->Run("~A.main", 0, 0, CountFrame), GameRestart);
  EXPECT_EQ(epu->Data().inCall, 1) << "left as it was when the save was taken";

  // The game starts again: a new interpreter loads the save.
  EpuLinks links = fakes.Links();
  if (c.inMessage) links.text = &text;
  Destroy();
  epu = static_cast<EPU*>(IEPU::Create(links));
  epu->SetErrorHook(CaptureError);
  fakes.Attach(epu);
  epu->LoadScriptByName("~Common");
  fakes.save.cursor = 0;
  // The switch has to be set before Load, and is cleared right after it so that it covers this
  // load only.
  if (c.noReplay) epu->SetNoReplay();
  epu->Load();
  epu->ClearNoReplay();
  // No script is loaded by the test here; Run goes on from the state that Load restored.
  ASSERT_TRUE(epu->Run("", 0, 0, CountFrame));
  EXPECT_EQ(interrupted, c.noReplay ? 1 : 2);
  EXPECT_EQ(outs, (std::vector<int32_t>{3072}));
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

INSTANTIATE_TEST_SUITE_P(Interruptions, EpuReplayTest,
                         ::testing::Values(ReplayCase{"BuiltIn", false, false}, ReplayCase{"Message", true, false},
                                           ReplayCase{"BuiltInNoReplay", false, true},
                                           ReplayCase{"MessageNoReplay", true, true}),
                         [](const ::testing::TestParamInfo<ReplayCase>& i) { return i.param.name; });

// Changes one field of an otherwise valid block in place.
struct DamagedState {
  const char* name;
  std::function<void(EPU_DATA&)> damage;
};
void PrintTo(const DamagedState& c, std::ostream* os) { *os << c.name; }

class EpuDamagedStateTest : public EpuSaveTest, public ::testing::WithParamInterface<DamagedState> {};

// A block with one bad field must be refused as a whole, with nothing of it taken over.
TEST_P(EpuDamagedStateTest, IsRefusedAndLeavesTheInterpreterEmpty) {
  Mount({ScriptFile("~Common", "label ~Common.x\n  ret\n"), ScriptFile("~A", "label ~A.main\n  frame\n  ret\n")});
  Make();
  epu->LoadScriptByName("~A");
  // Makes the block look like a save from inside a call. If a refused load kept any of this, a
  // replay would be started from position 16.
  epu->Data().regs.codePos = 16;
  epu->Data().inCall = 1;
  epu->Save();
  EPU_DATA d;
  // The image is a plain byte string, so the block is copied out, damaged and copied back instead
  // of being accessed in place.
  std::memcpy(&d, fakes.save.image.data(), sizeof d);
  GetParam().damage(d);
  std::memcpy(&fakes.save.image[0], &d, sizeof d);

  Make();
  fakes.save.cursor = 0;
  epu->Load();
  const EPU_DATA& now = epu->Data();
  EXPECT_EQ(now.regs.stackIndex, kStackEmpty);
  EXPECT_EQ(now.regs.codePos, kCodeNone) << "no replay";
  EXPECT_EQ(now.runState, kRunIdle);
  EXPECT_EQ(now.currentScript, kGlobalStringNone);
  EXPECT_EQ(now.callDepth, 0u);
  EXPECT_TRUE(epu->HasCommonScript());
  // Nothing is left to continue, so Run has to say no.
  EXPECT_FALSE(epu->Run("", 0, 0, CountFrame));
}

// Each value lies outside what its field may hold, for example 200 as a stack index. Parts not in
// use are checked too: calls[3] is refused although no script frame was pushed, and stack[5]
// although no code has run.
INSTANTIATE_TEST_SUITE_P(
    Blocks, EpuDamagedStateTest,
    ::testing::Values(DamagedState{"StackIndex", [](EPU_DATA& d) { d.regs.stackIndex = 200; }},
                      DamagedState{"FrameIndex", [](EPU_DATA& d) { d.regs.frameIndex = 300; }},
                      DamagedState{"SnapshotStack", [](EPU_DATA& d) { d.callSnapshot.stackIndex = 128; }},
                      DamagedState{"Depth", [](EPU_DATA& d) { d.callDepth = 11; }},
                      DamagedState{"Selector", [](EPU_DATA& d) { d.codeSelector = 2; }},
                      DamagedState{"SavedSelector", [](EPU_DATA& d) { d.savedSelector = 7; }},
                      DamagedState{"EntrySelector", [](EPU_DATA& d) { d.calls[3].codeSelector = 9; }},
                      DamagedState{"RunState", [](EPU_DATA& d) { d.runState = 7; }},
                      DamagedState{"ValueType", [](EPU_DATA& d) { d.stack[5].type = 12; }},
                      DamagedState{"ArgumentType", [](EPU_DATA& d) { d.requestArgs[2].type = 99; }},
                      DamagedState{"CodePosition", [](EPU_DATA& d) { d.regs.codePos = 0x9000; }}),
    [](const ::testing::TestParamInfo<DamagedState>& i) { return i.param.name; });

// Three bytes cannot fill EPU_DATA. The interpreter ends up empty, but the common script loaded by
// Make stays.
TEST_F(EpuSaveTest, ShortSaveImageIsRefused) {
  Mount({ScriptFile("~Common", "")});
  Make();
  fakes.save.image = "EPU";
  epu->Load();
  EXPECT_EQ(epu->Data().regs.stackIndex, kStackEmpty);
  EXPECT_TRUE(epu->HasCommonScript());
}

// Restart takes an offset from the top of the script call stack: 0 is the current script ~B and -1
// its caller ~A. It exchanges the loaded file only. RequestEvent serves as the probe, since it
// finds a label only in the script that is loaded.
TEST_F(EpuSaveTest, RestartReloadsAScriptOfTheCallStack) {
  Mount({ScriptFile("~A", "label ~A.main\n  ret\n"), ScriptFile("~B", "label ~B.main\n  ret\n")});
  Make();
  epu->LoadScriptByName("~A");
  epu->Data().regs.codePos = 16;
  epu->PushScriptFrame();
  epu->LoadScriptByName("~B");
  epu->Restart(-1);
  EXPECT_EQ(fakes.place.script, "~A");
  EXPECT_TRUE(epu->RequestEvent("~A.main"));
  GlobalStringId id;
  epu->CurrentScript(&id);
  EXPECT_STREQ(fakes.strings.TextOf(id), "~B") << "the state is not touched";
  EXPECT_EQ(epu->Data().callDepth, 1u);
  epu->Restart(0);
  EXPECT_EQ(fakes.place.script, "~B");
  EXPECT_TRUE(epu->RequestEvent("~B.main"));
  // An offset below the bottom of the stack changes nothing, so ~B is still the loaded script.
  epu->Restart(-5);  // no such entry
  EXPECT_TRUE(epu->RequestEvent("~B.main"));
}

// Takes the image by value, so the caller's good copy stays as it was. The four bytes at the
// offset must lie inside the image, as nothing here checks it.
std::string Patch32(std::string f, uint32_t at, uint32_t v) {
  std::memcpy(&f[at], &v, 4);
  return f;
}
uint32_t Read32(const std::string& f, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, f.data() + at, 4);
  return v;
}

// Returns a new image, because some damages change the length as well as the content.
struct DamagedImage {
  const char* name;
  std::function<std::string(const std::string&)> damage;
};
void PrintTo(const DamagedImage& c, std::ostream* os) { *os << c.name; }

class EpuDamagedImageTest : public EpuSaveTest, public ::testing::WithParamInterface<DamagedImage> {};

// Two symbols are the least that can be out of order. Turning a1 into z1 puts it before b1 and
// breaks the sorting while all offsets stay right.
const char kGoodSource[] = "symbol a1\nsymbol b1\nlabel ~X.main\n  frame\n  ret\n";

// A good image is loaded first, so the test also sees that a refused one takes the loaded script
// away. The archive is empty, so loading ~X by name afterwards cannot bring it back.
TEST_P(EpuDamagedImageTest, IsRefused) {
  Mount({});
  Make();
  const std::string good = fsbtool::AssembleScript(kGoodSource);
  ASSERT_TRUE(epu->LoadImageBytes(good.data(), good.size(), false));
  const std::string bad = GetParam().damage(good);
  EXPECT_FALSE(epu->LoadImageBytes(bad.data(), bad.size(), false));
  EXPECT_FALSE(epu->HasLocalScript());
  epu->LoadScriptByName("~X");
  EXPECT_FALSE(epu->Run("~X.main", 0, 0, CountFrame));
}

// The word at byte 4 holds the offset of the root, from which the tables are reached.
uint32_t RootOf(const std::string& f) { return Read32(f, 4); }

// Apart from the cases that replace, cut or lengthen the image, each damage alters a single place
// and leaves the rest valid, so the refusal can be traced to one check.
INSTANTIATE_TEST_SUITE_P(
    Images, EpuDamagedImageTest,
    ::testing::Values(
        DamagedImage{"Empty", [](const std::string&) { return std::string(); }},
        DamagedImage{"NotRelocatable", [](const std::string&) { return std::string("plain bytes, no block"); }},
        DamagedImage{"Sir0Block", [](const std::string& f) { return "SIR0" + f.substr(4); }},
        DamagedImage{"Truncated", [](const std::string& f) { return f.substr(0, f.size() / 2); }},
        DamagedImage{"RootPastEnd", [](const std::string& f) { return Patch32(f, 4, 0x7FF0); }},
        DamagedImage{"TooLargeForBuffer", [](const std::string& f) { return f + std::string(0x1A000, '\0'); }},
        DamagedImage{"SymbolCount",
                     [](const std::string& f) { return Patch32(f, RootOf(f) + fsb::kRootSymbolCount, 5000); }},
        DamagedImage{"TooManySymbols",
                     [](const std::string& f) { return Patch32(f, RootOf(f) + fsb::kRootSymbolCount, 0x4000); }},
        DamagedImage{"SortedViewElsewhere",
                     [](const std::string& f) {
                       const uint32_t at = RootOf(f) + fsb::kRootSortedSymbols;
                       return Patch32(f, at, Read32(f, at) + 8);
                     }},
        DamagedImage{"Unsorted",
                     [](const std::string& f) {
                       std::string g = f;
                       // Follows three offsets: from the root to the symbol table, from there to
                       // its first entry, and from the entry to the text.
                       const uint32_t first = Read32(g, Read32(g, RootOf(g) + fsb::kRootSymbolTable));
                       g[first] = 'z';  // "z1" before "b1"
                       return g;
                     }},
        DamagedImage{"LabelCodeOutside",
                     [](const std::string& f) {
                       const uint32_t labels = Read32(f, RootOf(f) + fsb::kRootLabelTable);
                       // Points the first label 64 bytes behind the end of the image.
                       return Patch32(f, labels, static_cast<uint32_t>(f.size()) + 64);
                     }}),
    [](const ::testing::TestParamInfo<DamagedImage>& i) { return i.param.name; });

// Shows three outcomes of loading by name. The oversized ~C is not read, so ~A stays usable. ~B is
// read and refused, which leaves no local script. Its message file is refused too, but there the
// messages of ~A remain.
TEST_F(EpuSaveTest, RefusedFilesBehaveAsMissing) {
  std::string damagedDat = fsbtool::BuildMessages("message b\ntext b\n");
  damagedDat = Patch32(damagedDat, 4, 0x7000);  // root far outside
  const std::string good = fsbtool::AssembleScript("label ~A.main\n  ret\n");
  Mount({ScriptFile("~A", "label ~A.main\n  ret\n"), MessageFile("~A", "message a\ntext a\n"),
         {"scr/B.fsb", Patch32(good, 4, 0x7000)}, {"scr/B.dat", damagedDat},
         {"scr/C.fsb", good + std::string(0x1A000, '\0')}});
  Make();
  epu->LoadScriptByName("~A");
  ASSERT_NE(epu->FindDat("a", true), nullptr);
  epu->LoadScriptByName("~C");
  EXPECT_TRUE(epu->HasLocalScript()) << "a file too large for the buffer is not read at all";
  EXPECT_TRUE(epu->RequestEvent("~A.main"));
  epu->LoadScriptByName("~B");
  EXPECT_FALSE(epu->HasLocalScript());
  EXPECT_NE(epu->FindDat("a", true), nullptr) << "the previous messages stay";
  EXPECT_EQ(epu->FindDat("b", true), nullptr);
}

// Unlike a script, a refused message block leaves the previous one in use. One interpreter goes
// through all the cases, so each of them also starts from what the refusal before it left.
TEST_F(EpuSaveTest, DamagedMessageBlocksAreRefused) {
  Mount({});
  Make();
  const std::string good = fsbtool::BuildMessages("message a\nkind Talk\ntext a\nmessage b\ntext b\n");
  ASSERT_TRUE(epu->LoadMessageBytes(good.data(), good.size(), false));
  // The text field of the first record, as written (4 bytes before expansion).
  const uint32_t root = Read32(good, 4);
  // Moves the text offset 40 bytes behind the end of the block.
  std::string textOutside = Patch32(good, root + 12, static_cast<uint32_t>(good.size()) + 40);
  std::string noEnd = good.substr(0, 24);
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"empty", ""},
      {"plain bytes", "no relocatable block here"},
      {"SIR1 block", "SIR1" + good.substr(4)},
      {"root outside", Patch32(good, 4, 0x7000)},
      {"text outside", textOutside},
      {"truncated", noEnd},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(epu->LoadMessageBytes(b.second.data(), b.second.size(), false)) << b.first;
    const uint8_t* r = epu->FindDat("b", true);
    // Ends the test on a lost block, since the record is read next.
    ASSERT_NE(r, nullptr) << b.first << ": the previous block stays";
    EXPECT_STREQ(ReadMessageRecord(r).text, "b");
  }
}

// The ending flags unlock their achievement through the Steam stand-in.
class EpuAchievementTest : public EpuSaveTest {
 protected:
  void SetUp() override {
    EpuSaveTest::SetUp();
    // A fresh directory keeps achievements unlocked by earlier runs out of this one. It has to be
    // set before Init.
    env_.Set("XDG_DATA_HOME", MakeTempDir("data"));
    compat::steam::testing::Reset();
    compat::steam::AppDefinition def;
    def.appId = 0x1234567;
    def.storageName = "qd1";
    for (int i = 0; i < kAchievementNameCount; ++i) def.achievements.push_back(AchievementNameById(i));
    compat::steam::SetAppDefinition(def);
    ASSERT_TRUE(compat::steam::Init());
    ASSERT_TRUE(AchievementsStart());
    // The index can be looked up only after callbacks have run, so the tests must not begin before
    // that.
    ASSERT_TRUE(PumpUntil([] { return AchievementIndexByName("ACH_ZOZI_06") >= 0; }));
  }
  void TearDown() override {
    AchievementsStop();
    compat::steam::testing::Reset();
    EpuSaveTest::TearDown();
  }
  // Callbacks arrive only when pumped, so this alternates between pumping and asking until the
  // time is up. The last call to done gives a condition met at the very end its chance.
  static bool PumpUntil(const std::function<bool()>& done, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      compat::steam::RunCallbacks();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  ScopedEnv env_;
};

// The achievement needs both flags, which are written by two separate runs. The values 1 and 2
// differ on purpose in the script, and both count as reached.
TEST_F(EpuAchievementTest, BothEndingFlagsUnlockIt) {
  Mount({ScriptFile("~A", "label ~A.a\n  frame\n  push $NOVEL_ED_A1\n  push 1.0\n  set\n  pop\n  ret\n"
                          "label ~A.b\n  frame\n  push $NOVEL_ED_B1\n  push 2.0\n  set\n  pop\n  ret\n")});
  Make();
  epu->LoadScriptByName("~A");
  const int index = AchievementIndexByName("ACH_ZOZI_06");
  ASSERT_TRUE(epu->Run("~A.a", 0, 0, CountFrame));
  // That nothing happens can be seen only by waiting, so this takes the full 50 ms when the test
  // passes.
  EXPECT_FALSE(PumpUntil([&] { return AchievementIsUnlocked(index); }, 50));
  ASSERT_TRUE(epu->Run("~A.b", 0, 0, CountFrame));
  EXPECT_TRUE(PumpUntil([&] { return AchievementIsUnlocked(index); }));
  EXPECT_FALSE(AchievementIsUnlocked(AchievementIndexByName("ACH_ZOZI_05")));
}

}  // namespace
}  // namespace qdtest

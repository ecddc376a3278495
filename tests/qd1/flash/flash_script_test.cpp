// The player with its scene script through the real interpreter and
// dispatcher: properties, scene variables, handlers, methods, frame
// scripts, presses and the pad cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../builtins/builtins_rig.h"
#include "dorvane/flash_player.h"
#include "flash/flash_builder.h"
#include "framework/input/pad.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/file_manager.h"
#include "game/chara/room_chara.h"
#include "game/guide/pad_pointer.h"
#include "sir/keywarp_writer.h"
#include "sir/sysmes_writer.h"

namespace {

// Three 40 x 40 buttons (kind-3 clips "btnA" at 100, 100, "btnB" at 300,
// 100 and "btnC" at 100, 300; pictures "red", "blue", "green"), a clip "clip" whose frame scripts tick on 5 to 9, and the quit icon
// (a picture in the clip "quit").
const char* const kPuzzle =
    "picture \"red\" 40 40 255 0 0 255\npicture \"blue\" 40 40 0 0 255 255\npicture \"icon_quit\" 20 20 0 255 0 255\n"
    "picture \"green\" 40 40 0 255 0 255\n"
    "def 1 3 40 40 0 0 \"./resource/red\"\ndef 2 3 40 40 0 0 \"./resource/blue\"\n"
    "def 3 3 1 1 0 0 \"./resource/clip\"\ndef 4 2 20 20 0 0 \"./resource/icon_quit\"\n"
    "def 5 3 1 1 0 0 \"./resource/quitclip\"\ndef 6 3 40 40 0 0 \"./resource/green\"\n"
    "name 1 1\nname 2 2\nname 6 6\n"
    "root\nplace 10 \"s_main\"\nkey 1 1 0 0 0 0 100\nscript 1 1 \"init\"\n"
    "list 10\nplace 1 \"btnA\"\nkey 1 1 100 100 0 0 100\nplace 2 \"btnB\"\nkey 1 1 300 100 0 0 100\n"
    "place 3 \"clip\"\nkey 1 30 0 0 0 0 100\nplace 5 \"quit\"\nkey 1 1 800 20 0 0 100\n"
    "place 6 \"btnC\"\nkey 1 1 100 300 0 0 100\n"
    "list 3\nscript 5 5 \"tick\"\n"
    "list 5\nplace 4\nkey 1 1 0 0 0 0 100\n";

// The scene's script: "?init" installs the handlers.
const char* const kScript =
    "script ~puzzle\n"
    "symbol \"?s_main.btnA\"\nsymbol \"?s_main.btnB\"\nsymbol \"?s_main.clip\"\nsymbol \"?s_main.quit\"\n"
    "symbol \"?s_main.btnC\"\nsymbol \"?minigameType\"\nsymbol \"?s_main\"\nsymbol \"?s_main.nobody\"\nsymbol \"?f_count\"\nsymbol \"_alpha\"\nsymbol \"_x\"\nsymbol \"_y\"\nsymbol \"i\"\n"
    "symbol \"i3\"\nsymbol \"_rotation\"\nsymbol \"_width\"\nsymbol \"_currentframe\"\nsymbol \"_name\"\n"
    "symbol \"onEnterFrame\"\nsymbol \"topFlg\"\nsymbol \"score\"\nsymbol \"label\"\nsymbol \"big\"\nsymbol \"x\"\n"
    "label ?init\n  frame\n"
    "  push ?s_main.btnA onPress\n  push :btnA press\n  set\n  pop\n"
    "  push ?s_main.btnA onRelease\n  push :btnA release\n  set\n  pop\n"
    "  push ?s_main.btnB onPress\n  push :btnB press\n  set\n  pop\n"
    "  push ?s_main.btnC onPress\n  push :btnB press\n  set\n  pop\n"
    "  call ?trace, \":title:B12_baccarat\"\n  pop\n"
    "  push ?s_main.quit onPress\n  push :quit\n  set\n  pop\n"
    "  ret\n"
    "label ?btnA.press\n  frame\n  push $PRESS_A\n  push $PRESS_A\n  push 1.0\n  add\n  set\n  pop\n"
    "  push $R1\n  push $SUM\n  push 1.0\n  add\n  set\n  pop\n  push $SUM\n  push $SUM\n  push 1.0\n  add\n  set\n  pop\n"
    "  call ?trace, :success\n  pop\n  ret\n"
    "label ?btnA.release\n  frame\n  push $RELEASE_A\n  push 1.0\n  set\n  pop\n  ret\n"
    "label ?btnB.press\n  frame\n  push $PRESS_B\n  push $PRESS_B\n  push 1.0\n  add\n  set\n  pop\n"
    "  push $R0\n  push $SUM\n  push 1.0\n  add\n  set\n  pop\n  push $SUM\n  push $SUM\n  push 1.0\n  add\n  set\n  pop\n"
    "  call ?trace, :failed\n  pop\n  ret\n"
    "label ?quit\n  frame\n  push $W\n  push 1.0\n  set\n  pop\n  ret\n"
    "label ?jump\n  frame\n  call ?s_main.clip gotoAndStop, 7.0\n  pop\n  ret\n"
    "label ?play\n  frame\n  call ?s_main.clip gotoAndPlay, 2.0\n  pop\n  ret\n"
    "label ?depth\n  frame\n  call ?s_main.btnB swapDepths, 5.0\n  pop\n"
    "  push $SUM\n  call ?s_main.btnB getDepth\n  set\n  pop\n"
    "  push $GOT\n  call ?_root getNextHighestDepth\n  set\n  pop\n  call ?s_main.nobody stop\n  pop\n  ret\n"
    "label ?again\n  frame\n  call ?System MiniGame, ~puzzle, 1.0\n  pop\n  ret\n"
    "label ?tick\n  frame\n  push $TICKS\n  push $TICKS\n  push 1.0\n  add\n  set\n  pop\n  ret\n";

// Packs a scene for the archive: the files the scene text yields, then the assembled script. The
// script is named "~" plus the scene name, the same name that loads it later, so both must be
// built from one argument.
std::vector<ArchiveWriterEntry> SceneFiles(const std::string& source, const std::string& scene,
                                           const std::string& script = kScript) {
  std::vector<ArchiveWriterEntry> files;
  for (auto& f : flashtool::FlashSceneFiles(flashtool::ParseFlashSource(source), scene))
    files.push_back({f.first, f.second});
  // The scene's script lies beside its scene file.
  files.push_back({"bg/MiniGame/" + scene + "/action.fsb", fsbtool::AssembleScript(script, "~" + scene)});
  return files;
}

// Gives each test an interpreter, the file and sprite managers and a pad at rest. The player
// itself is made by Open, or by the running script in the play tests, and is always reached
// through g_pFlash, so the script's property reads and method calls find the same object the test
// looks at.
class FlashScriptTest : public qdtest::BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    g_pFileManager = IFileManager::Create();
    g_pSpriteManager[0] = ISpriteManager::Create();
    PadState = PadStateRecord{};
    // -1 in all four fields means nothing is pressed. It has to be written after the record is
    // reset, because the reset would overwrite it.
    PadState.pointerX = PadState.pointerY = PadState.pressX = PadState.pressY = -1;
  }
  void TearDown() override {
    // The player goes before the managers it was loaded with, in the reverse of the order they
    // were made.
    IFlash::Destroy(g_pFlash);
    ISpriteManager::Destroy(g_pSpriteManager[0]);
    IFileManager::Destroy(g_pFileManager);
    PadState = PadStateRecord{};
    BuiltinsTest::TearDown();
  }
  // The scene and its script loaded as Play loads them, without Play's loop.
  CFlash& Open(const std::string& scene = kPuzzle, const std::string& script = kScript) {
    std::vector<ArchiveWriterEntry> files = SceneFiles(scene, "puzzle", script);
    // An empty script body is run just to bring up the interpreter with these files in its
    // archive.
    Run("", {}, files);
    Meta().SetPlace("~MiniGame");
    // The script comes in before the scene is updated for the first time, because that update runs
    // the root's frame script "init" and it must find its label.
    g_pEPU->LoadScriptByName("~puzzle");
    g_pFlash = IFlash::Create();
    auto& f = *static_cast<CFlash*>(g_pFlash);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // nothing.
    EXPECT_TRUE(f.LoadScene(GlobalStringIds::Set("~puzzle")));
    return f;
  }
  static FlashInstance* Instance(CFlash& f, const char* name) { return f.FindInstance(Sym(name)); }
  // Moves the pointer and the press point together, so one call with a position is a press there
  // and one call with -1, -1 is the release.
  static void Pointer(int x, int y) {
    PadState.pointerX = PadState.pressX = static_cast<std::int16_t>(x);
    PadState.pointerY = PadState.pressY = static_cast<std::int16_t>(y);
  }
};

TEST_F(FlashScriptTest, InstancesAreNamedBelowTheScreenClipAndFoundThroughTheCache) {
  CFlash& f = Open();
  f.Update();
  // These are s_main and, inside it, btnA, btnB, clip, quit and btnC. The icon in the quit clip is
  // a plain picture and gets no instance.
  ASSERT_EQ(f.Instances().size(), 6u);
  FlashInstance* a = Instance(f, "?s_main.btnA");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->placementId, 1);
  EXPECT_EQ(Instance(f, "?s_main.btnA"), a) << "the second lookup comes from the cache";
  EXPECT_EQ(Instance(f, "?s_main.nothing"), nullptr);
  EXPECT_TRUE(a->onPress.set()) << "the root's frame script ran ?init at the first Update";
  // The parent is created before its children, so the screen clip is the first entry.
  EXPECT_EQ(Instance(f, "?s_main"), &f.Instances()[0]);
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(FlashScriptTest, PropertiesReadAndWriteByTheirRules) {
  CFlash& f = Open();
  f.Update();
  // Script numbers are fixed point with 1024 as 1.0. Opacity is held between 0 and 100 and loses
  // its fraction, so 50 * 1024 + 3 reads back as 50 * 1024, and places lose theirs too. Angles
  // wrap into the range above -180 up to 180: 270 - 360 and -450 + 360 both give -90, while 180
  // stays. "i" and "i3" come back exactly as written.
  const SymbolId a = Sym("?s_main.btnA");
  auto write = [&](const char* member, std::int32_t v) { f.WriteNumber(a, Sym(member), v); };
  auto read = [&](const char* member) { return f.ReadMember(a, Sym(member)).number; };
  struct Case {
    const char* member;
    std::int32_t written, read;
  } cases[] = {
      {"_alpha", 200 * 1024, 100 * 1024}, {"_alpha", -5 * 1024, 0},         {"_alpha", 50 * 1024 + 3, 50 * 1024},
      {"_x", 12 * 1024 + 700, 12 * 1024}, {"_y", -7 * 1024, -7 * 1024},     {"i", 5, 5},
      {"i3", -1, -1},                     {"_rotation", 270 * 1024, -90 * 1024}, {"_rotation", -450 * 1024, -90 * 1024},
      {"_rotation", 180 * 1024, 180 * 1024},
  };
  for (const Case& c : cases) {
    write(c.member, c.written);
    EXPECT_EQ(read(c.member), c.read) << c.member << " " << c.written;
  }
  // The width comes from the definition's 40 pixels, turned into a script number. The current
  // frame reads as 1.0 because only one update has run.
  EXPECT_EQ(read("_width"), 40 * 1024);
  EXPECT_EQ(read("_currentframe"), 1024);
  const EpuValue name = f.ReadMember(a, Sym("_name"));
  EXPECT_EQ(name.type, kValueString);
  // The name is the full dotted symbol, not the short "btnA" of the placement.
  EXPECT_STREQ(g_pEPU->SymbolName(name.Symbol()), "?s_main.btnA");
  // "onEnterFrame" written with any number goes; "topFlg" is also a variable.
  FlashInstance* in = Instance(f, "?s_main.btnA");
  // The button has no frame handler of its own, so one is copied in first. Otherwise the check
  // below would pass without anything being removed.
  in->onEnterFrame = in->onPress;
  write("onEnterFrame", 7 * 1024);
  EXPECT_FALSE(in->onEnterFrame.set());
  write("topFlg", 2 * 1024);
  // The field holds the plain integer 2, while the variable of the same name keeps the script
  // number 2 * 1024.
  EXPECT_EQ(in->topFlag, 2);
  EXPECT_EQ(read("topFlg"), 2 * 1024) << "read back from the scene variable";
}

TEST_F(FlashScriptTest, SceneVariablesKeepTheirKindsAndUnknownObjectsBecomeVariables) {
  CFlash& f = Open();
  f.Update();
  // With kSymbolNone as the member, the object's own name is the variable.
  const SymbolId none = kSymbolNone, a = Sym("?s_main.btnA"), b = Sym("?s_main.btnB");
  // "?f_" objects: a number makes a wide integer, a never-written one reads
  // as a wide 0; others read as the number 0.
  EXPECT_EQ(f.ReadMember(Sym("?f_count"), none).type, kValueWide);
  EXPECT_EQ(f.ReadMember(Sym("?s_main.nobody"), Sym("x")).type, kValueNumber);
  // The fixed-point 5 * 1024 is turned into the plain integer 5 when it lands in a wide variable.
  f.WriteNumber(Sym("?f_count"), none, 5 * 1024);
  const EpuValue five = f.ReadMember(Sym("?f_count"), none);
  EXPECT_EQ(five.type, kValueWide);
  EXPECT_EQ(five.WideValue(), 5);
  // Unknown objects simply become variables.
  f.WriteNumber(Sym("?s_main.nobody"), Sym("x"), 3 * 1024);
  EXPECT_EQ(f.ReadMember(Sym("?s_main.nobody"), Sym("x")).number, 3 * 1024);
  f.WriteNumber(a, Sym("score"), 3 * 1024);
  // The variable's kind is fixed by its first write: once score holds a number, a text is dropped
  // and the 3.0 stays.
  f.WriteText(a, Sym("score"), Sym(":btnA"), none);
  EXPECT_EQ(f.ReadMember(a, Sym("score")).type, kValueNumber) << "a text does not replace a number";
  f.WriteText(b, Sym("label"), Sym(":btnA"), Sym("press"));
  EXPECT_EQ(f.ReadMember(b, Sym("label")).type, kValueString);
  // A text variable takes one number only, 0, which empties it and leaves its kind alone.
  f.WriteNumber(b, Sym("label"), 4 * 1024);
  EXPECT_EQ(f.ReadMember(b, Sym("label")).Symbol(), Sym(":btnA")) << "another number leaves it";
  f.WriteNumber(b, Sym("label"), 0);
  EXPECT_EQ(f.ReadMember(b, Sym("label")).Symbol(), kSymbolNone) << "0 empties it";
  // The value is 5368709127, too large for 32 bits, so it survives only if the whole 64-bit value
  // is stored and read back.
  f.WriteWide(b, Sym("big"), (std::int64_t{5} << 30) + 7);
  const EpuValue big = f.ReadMember(b, Sym("big"));
  EXPECT_EQ(big.type, kValueWide);
  EXPECT_EQ(big.WideValue(), (std::int64_t{5} << 30) + 7);
  // Numbers are converted on the way into a variable of the other kind: 9 * 1024 becomes the wide
  // 9 here, and the wide 6 becomes 6 * 1024 in the number variable below.
  f.WriteNumber(b, Sym("big"), 9 * 1024);
  EXPECT_EQ(f.ReadMember(b, Sym("big")).WideValue(), 9);
  f.WriteWide(a, Sym("score"), 6);
  EXPECT_EQ(f.ReadMember(a, Sym("score")).number, 6 * 1024) << "a wide to a number variable";
}

TEST_F(FlashScriptTest, MethodsAndFrameScriptsThroughTheScript) {
  CFlash& f = Open();
  f.Update();
  FlashInstance* clip = Instance(f, "?s_main.clip");
  ASSERT_NE(clip, nullptr);
  // The clip started at 1 and plays: frames 5 to 9 tick once each.
  for (int i = 0; i < 12; ++i) f.Update();
  EXPECT_EQ(Flag("$TICKS"), 5);
  // A jump into the span ticks again, once; gotoAndStop holds it there.
  g_pEPU->Run("?jump", 1, 0, nullptr);
  EXPECT_EQ(clip->frame, 7);
  EXPECT_EQ(clip->playing, 0);
  f.Update();
  f.Update();
  EXPECT_EQ(Flag("$TICKS"), 6) << "once after the jump, not again while it stands";
  EXPECT_EQ(clip->frame, 7);
  // gotoAndPlay on a stopped clip changes the frame and leaves it stopped.
  g_pEPU->Run("?play", 1, 0, nullptr);
  EXPECT_EQ(clip->frame, 2);
  EXPECT_EQ(clip->playing, 0);
  g_pEPU->Run("?depth", 1, 0, nullptr);
  EXPECT_EQ(Instance(f, "?s_main.btnB")->depth, 5);
  EXPECT_EQ(Flag("$SUM"), 5);
  // The root holds only s_main, at depth 0, so its next free depth is 1. The 5 just given to btnB
  // belongs to the level inside s_main and does not count here.
  EXPECT_EQ(Flag("$GOT"), 1);
  // The one error comes from calling a method on an object that does not exist. Writing a property
  // of such an object makes a variable instead, so only methods report it.
  ASSERT_EQ(Errors().size(), 1u) << AllErrors();
  EXPECT_NE(Errors()[0].find("59:invalid function ?s_main.nobody"), std::string::npos) << Errors()[0];
}

TEST_F(FlashScriptTest, AMiniGameInsideAMiniGameIsRefused) {
  CFlash& f = Open();
  f.Update();
  // The global player is already set at this point, which is what the nested call runs into. It
  // must leave with an error and not replace or destroy the player that is running.
  g_pEPU->Run("?again", 1, 0, nullptr);
  EXPECT_EQ(g_pFlash, &f) << "the running player stays the only one";
  ASSERT_EQ(Errors().size(), 1u) << AllErrors();
  EXPECT_NE(Errors()[0].find("62:error ?System"), std::string::npos) << Errors()[0];
}

TEST_F(FlashScriptTest, PressesRunTheHandlersTopFirstAndReleasesFollow) {
  std::string overlapping = kPuzzle;
  // The 15 characters replaced are exactly the text being searched for. btnB now covers x 120 to
  // 159 and btnA 100 to 139, so the press at 130 falls on both.
  overlapping.replace(overlapping.find("key 1 1 300 100"), 15, "key 1 1 120 100");
  CFlash& f = Open(overlapping);
  f.Update();
  // Presses count only while input is ready. A test that drives the player without Play's loop has
  // to switch it on itself.
  f.SetInputReady(true);
  Pointer(130, 110);  // on both buttons
  f.Update();
  // Each press handler stores the running $SUM plus 1 and then raises $SUM. The first to run gets
  // 1 and the second 2, so the two flags show the order and not just that both ran.
  EXPECT_EQ(Flag("$R1"), 1) << "btnA, the earlier entry, is on top and runs first";
  EXPECT_EQ(Flag("$R0"), 2);
  f.Update();
  EXPECT_EQ(Flag("$PRESS_A"), 1) << "a held pointer presses once";
  EXPECT_EQ(Flag("$RELEASE_A"), 0);
  Pointer(-1, -1);
  f.Update();
  EXPECT_EQ(Flag("$RELEASE_A"), 1);
  // Not ready: no press; a press beside both buttons hits nothing.
  f.SetInputReady(false);
  Pointer(130, 110);
  f.Update();
  Pointer(-1, -1);
  f.Update();
  f.SetInputReady(true);
  Pointer(600, 400);
  f.Update();
  Pointer(-1, -1);
  f.Update();
  EXPECT_EQ(Flag("$PRESS_A"), 1);
  EXPECT_EQ(Flag("$PRESS_B"), 1);
  // The call takes a pointer to an x, y pair. The temporary vector lives until the end of the full
  // expression, long enough for the call.
  EXPECT_TRUE(f.IsOverButton(std::vector<std::int32_t>{125, 105}.data()));
  EXPECT_FALSE(f.IsOverButton(std::vector<std::int32_t>{600, 400}.data()));
}

TEST_F(FlashScriptTest, AKindThreeInstanceWithoutOnPressIsStillReleased) {
  CFlash& f = Open();
  f.Update();
  f.SetInputReady(true);
  FlashInstance* b = Instance(f, "?s_main.btnB");
  // btnB loses its press handler and borrows btnA's release handler, so $RELEASE_A can rise only
  // through btnB here: the pointer at 310, 110 never touches btnA.
  b->onPress = FlashHandler{};
  b->onRelease = Instance(f, "?s_main.btnA")->onRelease;
  Pointer(310, 110);
  f.Update();
  // The press is remembered on the instance even with no handler to run, and this mark is what
  // makes the release fire in the next update.
  EXPECT_EQ(b->releasePending, 1);
  Pointer(-1, -1);
  f.Update();
  EXPECT_EQ(b->releasePending, 0);
  EXPECT_EQ(Flag("$RELEASE_A"), 1);
  EXPECT_EQ(Flag("$PRESS_B"), 0);
}

TEST_F(FlashScriptTest, PadButtonsPressTheirIconsWithoutAPointer) {
  struct Case {
    std::uint32_t button;
    int quit;
  } cases[] = {{kPadB, 1}, {kPadR, 0}, {kPadL, 0}, {kPadA, 0}};
  // One player serves all four cases, so $W is cleared at the start of each; otherwise the hit of
  // the first case would carry over into the rest.
  CFlash& f = Open();
  f.Update();
  f.SetInputReady(true);
  for (const Case& c : cases) {
    g_pFlag->Set("$W", 0);
    // The button is down for one update, and a second update without it lets the release pass
    // before the next case. The pointer stays at -1 throughout, so only the button can press the
    // icon.
    PadState.triggered = c.button;
    f.Update();
    PadState.triggered = 0;
    f.Update();
    EXPECT_EQ(Flag("$W"), c.quit) << "button " << c.button;
  }
}

// A script with more than 768 symbols: names past the direct tables are
// still found (by the search and the ordered map), never written past them.
TEST_F(FlashScriptTest, SymbolsPastTheDirectTablesAreFoundByTheSearch) {
  std::string scene = kPuzzle;
  // The clip is inserted right after the "list 10" line, whose text with its line end is 8
  // characters, so it becomes the first child of s_main. Its definition can simply be added at the
  // end of the scene.
  scene.insert(scene.find("list 10\n") + 8, "place 50 \"z799\"\nkey 1 1 0 0 0 0 100\n");
  scene += "def 50 3 1 1 0 0 \"./resource/far\"\n";
  std::string script = kScript;
  // Each name goes in directly before the first label, behind those already inserted, so the
  // symbols keep their order and z799 gets the highest index of the 800.
  for (int i = 0; i < 800; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "symbol \"?s_main.z%03d\"\n", i);
    script.insert(script.find("label ?init"), name);
  }
  CFlash& f = Open(scene, script);
  f.Update();
  const SymbolId far = Sym("?s_main.z799");
  // Guards the test itself: if the table grew past this index, the lookups below would no longer
  // take the search they are meant to check.
  ASSERT_GE(far & kSymbolIndexMask, kFlashNameTable);
  FlashInstance* in = f.FindInstance(far);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->placementId, 50);
  EXPECT_EQ(f.FindInstance(far), in);
  // No instance is called z798, so the write becomes a scene variable. Its neighbour z797 must
  // still read 0, which shows that the value did not land in another name's place.
  const SymbolId farVariable = Sym("?s_main.z798");
  f.WriteNumber(farVariable, kSymbolNone, 7 * 1024);
  EXPECT_EQ(f.ReadMember(farVariable, kSymbolNone).number, 7 * 1024);
  EXPECT_EQ(f.ReadMember(Sym("?s_main.z797"), kSymbolNone).number, 0);
}

// "?System" "MiniGame" plays the scene: frames are counted at the hook while
// the player exists; a pad press is a pointer held for one frame.
class FlashPlayTest : public FlashScriptTest {
 protected:
  struct Press {
    int iteration;  // the loop iteration of Play that sees it
    int x, y;
  };
  // Plays "~puzzle"; `each` runs at every frame of Play with its number.
  int Play(const std::vector<Press>& presses, const std::vector<ArchiveWriterEntry>& extra = {},
           std::function<void(int)> each = nullptr) {
    int frames = 0;
    OnFrame() = [&](int) {
      // Frames before the player exists and after it is gone are not counted, so the returned
      // number is the life of the player in frames.
      if (!g_pFlash) return;
      ++frames;
      // Frame 1 is the wait before the loop; the wait after iteration i is
      // frame i + 2, and what it leaves in the pad iteration i + 1 sees.
      Pointer(-1, -1);
      for (const Press& p : presses)
        if (frames == p.iteration + 1) Pointer(p.x, p.y);
      if (each) each(frames);
    };
    std::vector<ArchiveWriterEntry> files = SceneFiles(kPuzzle, "puzzle");
    files.insert(files.end(), extra.begin(), extra.end());
    // A test may call Play more than once. Run brings up a new interpreter and archive, so the
    // ones already there have to go first.
    if (g_pEPU) TaggedHeapDestroy(g_pEPU, "EPU");
    ArchiveClose();
    Run("  call ?System MiniGame, ~puzzle, 1.0\n  pop\n", {}, files);
    // The hook holds references to this function's locals and arguments and must be removed before
    // they go out of scope.
    OnFrame() = nullptr;
    return frames;
  }
};

TEST_F(FlashPlayTest, ASolvedPuzzleClosesIn94FramesAFailedOneIn34) {
  // Not ready before the 36th frame: a press at iteration 34 is lost.
  std::vector<int> raised;  // frames at which room set 1 aims at a raised level
  // The first press aims at btnB, whose handler would report a failure. Were it not lost, the
  // puzzle would close early and the second press, on btnA, would never be seen.
  const int solved = Play({{34, 310, 110}, {36, 110, 110}}, {}, [&raised](int frame) {
    if (static_cast<CRoomSet*>(g_pRoomSet1)->View().levelTarget != 0) raised.push_back(frame);
  });
  EXPECT_EQ(Flag("$PRESS_B"), 0);
  EXPECT_EQ(Flag("$PRESS_A"), 1);
  EXPECT_EQ(Flag("$RELEASE_A"), 1) << "released during the closing frames";
  EXPECT_EQ(Flag("$FLASH_RESULT"), 1);
  // One wait before the loop, iterations 0 to 36, 94 closing frames and one more: 1 + 37 + 94 + 1
  // = 133.
  EXPECT_EQ(solved, 1 + 37 + 94 + 1);
  // Raised at iteration 3 (frame 5); iterations end at frame 38, closing
  // frame j is frame 39 + j, and the levels go down at j = 60.
  ASSERT_FALSE(raised.empty());
  EXPECT_EQ(raised.front(), 5);
  EXPECT_EQ(raised.back(), 39 + 59);
  EXPECT_EQ(g_pFlash, nullptr);
  EXPECT_EQ(std::string(GlobalStringIds::Str(Meta().place)), "~START") << "the place script name is back";
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(FlashPlayTest, AFailedPuzzleClosesIn34Frames) {
  std::vector<EpuValue> title;
  int lastRaised = 0;
  // The press on btnB at iteration 40 reports the failure. The title is read at frame 30, in the
  // middle of play, because the player is gone once Play returns.
  const int failed = Play({{40, 310, 110}}, {}, [&title, &lastRaised](int frame) {
    if (static_cast<CRoomSet*>(g_pRoomSet1)->View().levelTarget != 0) lastRaised = frame;
    if (frame == 30) title.push_back(g_pFlash->ReadMember(Sym("?minigameType"), kSymbolNone));
  });
  EXPECT_EQ(lastRaised, 42) << "iterations end at frame 42; lowered at once in the first closing frame";
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].number, 1024) << "\":title\" keeps the play parameter";
  EXPECT_EQ(Flag("$PRESS_B"), 1);
  EXPECT_EQ(Flag("$FLASH_RESULT"), 0);
  // Iterations 0 to 40 are 41 frames, so the player lives 1 + 41 + 34 + 1 = 77 frames.
  EXPECT_EQ(failed, 1 + 41 + 34 + 1);
}

TEST_F(FlashPlayTest, AMissingSceneEndsWithResultZeroAfterTheClosingFrames) {
  int frames = 0;
  OnFrame() = [&](int) { frames += g_pFlash ? 1 : 0; };
  // No scene of this name is in the archive. The loop then runs no iteration at all, and what
  // remains is the opening wait, the 34 closing frames of a failure and the last frame, 36
  // together.
  Run("  call ?System MiniGame, ~calculator, 1.0\n  pop\n");
  EXPECT_EQ(Flag("$FLASH_RESULT"), 0);
  EXPECT_EQ(frames, 1 + 34 + 1);
  EXPECT_EQ(g_pFlash, nullptr);
}

TEST_F(FlashPlayTest, PadRightMovesTheCursorByKeyWarpElseByGeometry) {
  // Each picture lists the neighbour for four directions, and the second entry is the one taken
  // for right. Red names green there, although green lies below it, so a result from the table
  // cannot be mistaken for one from geometry.
  const std::string warp = sirtool::AssembleSirBlock(
      sirtool::KeyWarpSirSource({{"~puzzle", {{"red", {"", "green", "", ""}}, {"blue", {"-", "-", "-", "-"}}}}}),
      sirtool::SirFormat::kSir0);
  for (bool withWarp : {true, false}) {
    std::vector<std::int32_t> moves;
    auto each = [&](int frame) {
      // By frame 40 input is ready, and the press that ends the puzzle comes only at iteration 45,
      // so the cursor is tried while the scene is fully in play.
      if (frame != 40) return;
      PadState.triggered = kPadRight;
      std::int32_t p[2] = {0, 120};
      const bool first = g_pFlash->MoveCursor(p);  // to the nearest: red
      moves.insert(moves.end(), {first, p[0], p[1]});
      // MoveCursor writes the new position back into p, so the second call starts from red's
      // centre. With the table it goes to green at 100 + 20, 300 + 20; without it, to blue at 300
      // + 20, 100 + 20.
      const bool second = g_pFlash->MoveCursor(p);
      moves.insert(moves.end(), {second, p[0], p[1]});
      std::int32_t fromBlue[2] = {p[0], p[1]};
      PadState.triggered = 0;
      // Starts from wherever the second move ended, which is green in the run with the table and
      // blue in the other.
      const bool none = g_pFlash->MoveCursor(fromBlue);
      moves.push_back(none);
    };
    std::vector<ArchiveWriterEntry> extra;
    if (withWarp) extra.push_back({"etc/keywarp.dat", warp});
    Play({{45, 110, 110}}, extra, each);
    // Two moves with three values each and the last result. The fatal check comes first because
    // the lines below index the list directly.
    ASSERT_EQ(moves.size(), 7u);
    EXPECT_EQ(moves[0], 1);
    EXPECT_EQ(moves[1], 100 + 20) << "red's target: its place plus its shape's centre";
    EXPECT_EQ(moves[2], 100 + 20);
    EXPECT_EQ(moves[3], 1);
    EXPECT_EQ(moves[4], withWarp ? 120 : 320) << (withWarp ? "the warp names green" : "blue lies right");
    EXPECT_EQ(moves[5], withWarp ? 320 : 120);
    EXPECT_EQ(moves[6], 0) << "no direction, no move";
  }
}

// The room characters as the hint sees them: the lines shown in the window
// and the hides; everything else does nothing.
class HintWindow final : public IRoomChara {
 public:
  std::vector<std::string> lines;
  std::vector<std::pair<bool, bool>> hides;
  std::vector<std::uint8_t> switchWhileShown;
  void ShowText(const char* text, FrameFunction) override {
    lines.emplace_back(text);
    // The pointer switch is sampled during the call, since by the time the test looks at it again
    // it has been put back to 1.
    switchWhileShown.push_back(g_PadPointerSwitch);
  }
  void HideWindows(bool keepLines, bool resetColour) override { hides.emplace_back(keepLines, resetColour); }
  void Save() override {}
  void Load() override {}
  void Initialize() override {}
  void ReloadFaces() override {}
  void SetBrightness(std::int16_t) override {}
  void UpdateAll() override {}
  void Animate() override {}
  bool Place(const char*, std::int32_t, std::int32_t) override { return false; }
  bool IsShown(const char*) override { return false; }
  void ResetChara(const char*) override {}
  void ClearAll() override {}
  void InAt(const char*, std::int32_t, const std::int32_t*, std::int32_t) override {}
  void InX(const char*, std::int32_t, std::int32_t, std::int32_t) override {}
  void OutAll(std::int32_t) override {}
  void Out(const char*, std::int32_t) override {}
  void SlideFrom(const char*, std::int32_t, const std::int32_t*, const std::int32_t*, std::int32_t) override {}
  void Slide(const char*, std::int32_t, const std::int32_t*, std::int32_t) override {}
  bool IsBusy() override { return false; }
  bool IsLoading() override { return false; }
  bool GetPosition(const char*, std::int32_t*) override { return false; }
  void ScrollXY(std::int32_t, std::int32_t, std::int32_t) override {}
  bool AnimeStop(const char*, std::int32_t) override { return false; }
  void Wink(const char*, std::uint8_t) override {}
  void SetSpeaker(const char*) override {}
  void ShowWindows() override {}
  void PlayLine(SymbolId, FrameFunction) override {}
  void TalkLine(SymbolId, SymbolId, FrameFunction) override {}
  void ClearText() override {}
  IText* GetMessageWindow() override { return nullptr; }
  void SetWindowAlpha(std::int32_t) override {}
  void SetWindowLevel(std::int32_t) override {}
  std::int32_t GetWindowMarkerCount() override { return 0; }
  void KeepState(std::int32_t) override {}
  void RestoreState(std::int32_t) override {}
  void SetWindowVisible(std::uint8_t) override {}
  bool IsWindowVisible() override { return false; }
  bool IsWindowShown() override { return false; }
};

TEST_F(FlashPlayTest, TheThirdHintTraceShowsHintOneInTheWindowThenHidesIt) {
  // The second hint is supplied too, so its absence from the window shows that the player chose
  // the first one and did not merely run out of texts.
  const std::vector<ArchiveWriterEntry> sysmes = {
      {"etc/sysmes.dat", sirtool::WriteSystemMessages({{"A51_PASSWORD_HINT1", 0, 0, 600, 90, {"Red first", "then blue"}},
                                                       {"A51_PASSWORD_HINT2", 0, 0, 600, 90, {"Never shown"}}})}};
  HintWindow window;
  std::vector<std::size_t> shownAfter;  // lines shown after each trace
  std::vector<bool> readyAfter;
  // The press on btnB at iteration 60 fails the puzzle and so ends Play, well after the three
  // traces. It is also why the result flag is 0 at the end.
  Play({{60, 310, 110}}, sysmes, [&](int frame) {
    if (frame < 40 || frame > 42) return;
    g_pRoomChara = &window;
    g_pFlash->Trace(":hint");
    g_pRoomChara = nullptr;
    // The running total is stored after each trace, so 0, 0, 2 says that the first two traces
    // showed nothing and the third showed both lines of the hint.
    shownAfter.push_back(window.lines.size());
    readyAfter.push_back(static_cast<CFlash*>(g_pFlash)->InputReady());
  });
  EXPECT_EQ(shownAfter, (std::vector<std::size_t>{0, 0, 2})) << "the table starts 0, 0, 1";
  // Each line arrives by its own call and ends with the same two-byte mark, which is not part of
  // the text stored above.
  EXPECT_EQ(window.lines, (std::vector<std::string>{"Red first\x81\xA5", "then blue\x81\xA5"}));
  EXPECT_EQ(window.switchWhileShown, (std::vector<std::uint8_t>{0, 0})) << "the pad pointer rests while a hint shows";
  EXPECT_EQ(window.hides, (std::vector<std::pair<bool, bool>>{{false, true}})) << "hidden once, after its lines";
  EXPECT_EQ(readyAfter, (std::vector<bool>{true, true, true})) << "input is ready again after each hint";
  EXPECT_EQ(g_PadPointerSwitch, 1);
  EXPECT_EQ(Flag("$FLASH_RESULT"), 0);
}

}  // namespace

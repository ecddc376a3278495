/*
 * Checks the flag store through reads by name or id, each with a fallback value, and writes by
 * name. A name starting with "$_" goes to a table of local flags tied to the current script call
 * frame, other names to a global table. A Set on a global name marks the store dirty and Commit
 * clears the mark. Global flags can be brought back from a snapshot, or from a save image read and
 * written at a shared cursor, which has to be placed before each Save or restore.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game/flag.h"
#include "game/save/save_cursor.h"
#include "qd1/gamestate/state_rig.h"

namespace {

using qdtest::StateTest;

TEST_F(StateTest, ClearAllLeavesOnlyTheSystemFlags) {
  CFlag* f = MakeFlags();
  EXPECT_EQ(f->Data().global.count, 4);
  // The fallback 9 tells a stored value from a missing one: "$DEBUG_SEL" reads 0, so it exists and
  // holds 0.
  EXPECT_EQ(f->Get("$PLATFORM_WIN", 9), 1);
  EXPECT_EQ(f->Get("$DEBUG_SEL", 9), 0);
  EXPECT_EQ(f->Data().local.count, 0);
  EXPECT_TRUE(f->dirty());
}

// Local flags live in the frame of the script call that set them.
TEST_F(StateTest, LocalFlagsFollowTheScriptCallFrames) {
  CFlag* f = MakeFlags();
  // The steps run on one store and each builds on the state left by the one before, so their order
  // matters. The fallback 5 differs from the values set and marks "not found".
  struct Step {
    const char* what;
    void (*act)(CFlag*);
    std::uint16_t expected;  // Get("$_local", 5) afterwards
  } steps[] = {
      {"set in the outer call", [](CFlag* g) { g->Set("$_local", 3); }, 3},
      {"an inner call does not see it", [](CFlag* g) { g->PushFrame(); }, 5},
      {"the inner call sets its own", [](CFlag* g) { g->Set("$_local", 7); }, 7},
      {"the pop brings the outer value back", [](CFlag* g) { g->PopFrame(); }, 3},
      {"a pop at depth 0 changes nothing", [](CFlag* g) { g->PopFrame(); }, 3},
      {"ClearLocal forgets it", [](CFlag* g) { g->ClearLocal(); }, 5},
  };
  for (const Step& s : steps) {
    s.act(f);
    EXPECT_EQ(f->Get("$_local", 5), s.expected) << s.what;
  }
  EXPECT_EQ(f->Data().global.count, 4) << "locals never reach the global table";
}

TEST_F(StateTest, DirtyRulesOfSetAndSetGlobal) {
  CFlag* f = MakeFlags();
  struct Case {
    const char* name;
    bool global;  // SetGlobal instead of Set
    bool dirty;
  } cases[] = {
      {"$PLAY_MODE_NOVEL", false, true},
      {"$PLAY_MODE_NOVEL", true, false},
      {"$_local", false, false},
  };
  for (const Case& c : cases) {
    // Clears the mark left by the previous case, so that the check below shows the effect of this
    // one call.
    f->Commit();
    ASSERT_FALSE(f->dirty());
    if (c.global) f->SetGlobal(c.name, 2); else f->Set(c.name, 2);
    EXPECT_EQ(f->dirty(), c.dirty) << c.name << (c.global ? " SetGlobal" : " Set");
    EXPECT_EQ(f->Get(c.name, 0), 2);
  }
}

TEST_F(StateTest, GetByIdOfALocalNameIsZero) {
  CFlag* f = MakeFlags();
  f->Set("$_local", 4);
  f->Set("$PASS_STAGE_A11", 6);
  // Three outcomes: a local name gives 0, neither its value 4 nor the fallback. A global that is
  // set gives its value 6, and a global that was not set gives the fallback 9.
  EXPECT_EQ(f->GetById(g_pGlobalString->IdOf("$_local"), 9), 0);
  EXPECT_EQ(f->GetById(g_pGlobalString->IdOf("$PASS_STAGE_A11"), 9), 6);
  EXPECT_EQ(f->GetById(g_pGlobalString->IdOf("$PLAY_MODE_NOVEL"), 9), 9);
}

TEST_F(StateTest, UnknownNamesShareTheEntryOfIdZero) {
  CFlag* f = MakeFlags();
  const std::int32_t before = f->Data().global.count;
  f->Set("$UNKNOWN_ONE", 8);
  f->Set("$UNKNOWN_TWO", 8);
  f->Set("$UNKNOWN_ONE", 8);
  EXPECT_EQ(f->Data().global.count, before + 1) << "one shared entry, not one per Set";
  // Both intern as 0 and are searched by the text of id 0.
  EXPECT_EQ(f->Get("$UNKNOWN_ONE", 0), 0);
  // Id 0 reaches the shared entry directly, with the 8 from the last Set, while a read by either
  // name does not.
  EXPECT_EQ(f->GetById(0, 1), 8);
}

TEST_F(StateTest, FullTablesRefuseNewEntries) {
  CFlag* f = MakeFlags();
  // Loops on the table's own count, so it ends with the table exactly full.
  for (int i = 0; f->Data().local.count < kFlagEntries; ++i) f->Set(("$_l" + std::to_string(i)).c_str(), 1);
  f->Set("$_overflow", 9);
  EXPECT_EQ(f->Data().local.count, kFlagEntries);
  EXPECT_EQ(f->Get("$_overflow", 0), 0);
  EXPECT_FALSE(f->ForInterpreter()->Set("$_overflow2", 1));
  // An existing entry can still change.
  f->Set("$_l0", 5);
  EXPECT_EQ(f->Get("$_l0", 0), 5);

  f->ClearLocal();
  for (int i = 0; i < kFlagFrames; ++i) f->PushFrame();
  // Set in the deepest frame. Had the refused push still opened a frame, this flag would be hidden
  // and read as 0.
  f->Set("$_deep", 1);
  f->PushFrame();  // the 11th frame is refused
  EXPECT_EQ(f->Data().local.frameDepth, kFlagFrames);
  EXPECT_EQ(f->Get("$_deep", 0), 1) << "a refused push keeps the current frame";
}

TEST_F(StateTest, SnapshotsBringTheGlobalFlagsBack) {
  CFlag* f = MakeFlags();
  f->Set("$PASS_STAGE_A11", 1);
  f->Snapshot();
  f->Set("$PASS_STAGE_A11", 2);
  f->Set("$PLAY_MODE_NOVEL", 1);
  // Clears the mark from the two Sets, so the dirty check at the end can be met by RestoreSnapshot
  // alone.
  f->Commit();
  f->RestoreSnapshot();
  EXPECT_EQ(f->Get("$PASS_STAGE_A11", 0), 1);
  EXPECT_EQ(f->Get("$PLAY_MODE_NOVEL", 7), 7);
  EXPECT_TRUE(f->dirty());
}

TEST_F(StateTest, RestoreSystemReadsAllButTheLocalBlock) {
  CFlag* f = MakeFlags();
  f->Set("$PASS_STAGE_A11", 3);
  f->Data().pages[5] = 0x81;
  f->Set("$_local", 2);
  std::vector<std::uint8_t> image(kSaveImageBytes);
  // Save writes at the cursor and moves it on by the size of the whole FlagData, so the cursor is
  // put back to 172 before the restore.
  SaveCursorSet(image.data(), 172);
  f->Save();
  EXPECT_EQ(SaveCursorOffset(), 172u + sizeof(FlagData));

  CFlag* g = MakeFlags();
  g->Set("$_local", 9);
  SaveCursorSet(image.data(), 172);
  g->RestoreSystem();
  EXPECT_EQ(g->Get("$PASS_STAGE_A11", 0), 3);
  EXPECT_EQ(g->Data().pages[5], 0x81);
  EXPECT_EQ(g->Get("$_local", 0), 9);
  // The restore moves the cursor by 2148 + 1000 + 516 = 3664 bytes, from 172 to 3836.
  EXPECT_EQ(SaveCursorOffset(), 172u + 2148 + 1000 + 516);
}

}  // namespace

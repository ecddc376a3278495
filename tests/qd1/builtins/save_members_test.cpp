// "Reload" and "DataDestroy" on the save-slot table and the slot files of a
// temporary save folder.
#include <gtest/gtest.h>

#include <string>

#include "builtins_rig.h"
#include "framework/system/save_folder.h"
#include "game/save/save_objects.h"
#include "game/save/save_slots.h"
#include "support/gamestate/state_builders.h"
#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace {

// Gives each test an empty save folder of its own and a fresh slot table, so slot files written by
// one test are not seen by another.
class SaveMembers : public qdtest::BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    // The variable has to be set before SaveFolderInit, which takes the location of the save
    // folder from it.
    env_.Set("XDG_DOCUMENTS_DIR", qdtest::MakeTempDir("builtins_save"));
    ASSERT_TRUE(SaveFolderInit());
    ResetSaveSlotsForTest();
    InstallSavedObjects();
    // The table as the game's start leaves it over an empty folder.
    InitSlotTable();
  }
  void TearDown() override {
    SaveFolderClear();
    ResetSaveSlotsForTest();
    BuiltinsTest::TearDown();
  }
  static bool SlotReadsValid(int slot) { return ReadSlot(SaveSlots().records[slot]); }
  qdtest::ScopedEnv env_;
};

TEST_F(SaveMembers, ReloadFindsAValidSlotAndResetsToTheSystemState) {
  // Both values start as the opposite of what an empty folder should give, so Reload has to change
  // them.
  g_ValidSave = 1;
  g_pFlag->Set("$RESTART_A01", 1);
  ASSERT_NO_FATAL_FAILURE(Run("  call ?System Reload\n  pop\n  ret\n"
                              "label ~START.again\n  frame\n  call ?System Reload\n  pop\n  ret\n"));
  EXPECT_EQ(g_ValidSave, 0) << "no slot file";
  EXPECT_EQ(Flag("$RESTART_A01"), 0) << "back to the system state";
  // Slot indices start at 0, so index 4 is slot file 5.
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(4, qdtest::BareSlotImage()));
  RunLabel("~START.again");
  EXPECT_EQ(g_ValidSave, 1) << "slot file 5 holds a valid image";
  EXPECT_TRUE(Errors().empty()) << AllErrors();
}

TEST_F(SaveMembers, DataDestroyDamagesTheCurrentSlotFileAndOnlyForKnownKinds) {
  struct Case {
    const char* kind;
    bool validAfter;
  };
  // Kinds 0 and 6 damage the file; 8 and -1 lie outside the known kinds and must leave it valid.
  for (const Case& c : {Case{"0.0", false}, Case{"6.0", false}, Case{"8.0", true}, Case{"-1.0", true}}) {
    SCOPED_TRACE(c.kind);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(2, qdtest::BareSlotImage()));
    ASSERT_TRUE(SlotReadsValid(2));
    // DataDestroy takes no slot argument and works on the current slot, so that has to be the one
    // just written.
    SetCurrentSlot(2);
    // Reload follows in the same script, so g_ValidSave shows the damage as the game would find
    // it, apart from the direct read of the slot.
    ASSERT_NO_FATAL_FAILURE(Run(std::string("  call ?System DataDestroy, ") + c.kind + "\n  pop\n"
                                "  call ?System Reload\n  pop\n"));
    EXPECT_EQ(SlotReadsValid(2), c.validAfter);
    EXPECT_EQ(g_ValidSave, c.validAfter ? 1 : 0) << "Reload sees what is on disk";
    EXPECT_TRUE(Errors().empty()) << AllErrors();
  }
}

}  // namespace

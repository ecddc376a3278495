/*
 * Exercises the save slots from the byte layout of the image up to the files on disk. Most tests
 * write small slot files or run the save sequence: Store gathers the modules into the shared save
 * image, BeginSlotWrite and SetCurrentSlot name the slot, CommitCurrent writes the file, and
 * UndoSlotWrite takes a failed attempt back. The slot table, the current slot, the save image and
 * the flags are global, and SlotTest resets the table for each test. Reading is checked with
 * whole, damaged and absent files, and the cursor under all block reads and writes is tested at
 * the image's end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/savefile/AtomicFile.h"
#include "game/game/flag.h"
#include "game/save/save_cursor.h"
#include "game/save/save_slots.h"
#include "qd1/save/slot_fixture.h"
#include "support/gamestate/state_builders.h"

namespace {

using qdtest::SlotDamage;
using qdtest::SlotTest;

// The whole file as raw bytes; a file that cannot be opened gives an empty string, so a lost file
// also shows up as a difference from its earlier contents.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The offsets are the file format, so changing a block's size moves all blocks behind it and old
// saves no longer fit. Each block must begin where the one before it ends: the flags at 172 with
// 5812 bytes put the next block at 5984. The last one, a single byte at 15974, makes the end
// 15975.
TEST(SaveLayoutTest, BlocksLieAtTheirFixedOffsets) {
  struct Block {
    SavedObjectIndex index;
    const char* label;
    std::uint32_t offset, size;
  } blocks[] = {
      {kSavedFlags, "Global Flag", 172, 5812},     {kSavedDirector, "GameData", 5984, 76},
      {kSavedPlace, "MetaData", 6060, 288},        {kSavedInterpreter, "EPU", 6348, 1840},
      {kSavedItemTable, "TotalItemData", 8188, 908}, {kSavedCharacterTable, "TotalCharaData", 9096, 324},
      {kSavedCarriedItems, "CarryItemData", 9420, 216}, {kSavedGuideBar, "GuideData", 9636, 180},
      {kSavedChoices, "QuestionData", 9816, 56},   {kSavedNovelView, "NovelViewData", 9872, 4292},
      {kSavedScene, "SceneData", 14164, 196},      {kSavedRoomSet1, "RoomSet", 14360, 156},
      {kSavedRoomSet2, "RoomSet", 14516, 156},     {kSavedSearch, "SearchData", 14672, 6},
      {kSavedRoomCharacters, "RoomChara", 14678, 848}, {kSavedSound, "SoundData", 15526, 448},
      {kSavedDebug, "DebugData", 15974, 1},
  };
  std::uint32_t next = kSaveHeaderBytes;
  for (const Block& b : blocks) {
    const SavedObject& o = SavedObjects()[b.index];
    EXPECT_STREQ(o.label, b.label);
    EXPECT_EQ(o.offset, b.offset) << b.label;
    EXPECT_EQ(o.size, b.size) << b.label;
    EXPECT_EQ(o.offset, next) << b.label << " follows the block before it";
    next = o.offset + o.size;
  }
  EXPECT_EQ(next, kSavedBlocksEnd);
}

// The nine digits and this result are the usual check value of CRC-32.
TEST(SaveCrcTest, IsZlibsCrc32) { EXPECT_EQ(SaveCrc32("123456789", 9), 0xCBF43926u); }

class SlotFixtureTest : public SlotTest, public ::testing::WithParamInterface<SlotDamage> {};

TEST_P(SlotFixtureTest, DamagedFilesReadAsEmptyOrCorrupt) {
  const SlotDamage damage = GetParam();
  Store(SaveSlots().records[0], SaveImage());
  std::string image(reinterpret_cast<const char*>(SaveImage()), kSaveImageBytes);
  // The CRC goes into byte 8 of the intact image first, so a refusal comes from the damage and not
  // from a missing checksum.
  std::uint32_t crc = SaveImageCrc(reinterpret_cast<const std::uint8_t*>(image.data()));
  std::memcpy(&image[8], &crc, 4);
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(3, qdtest::DamageSlotImage(image, damage)));

  const bool valid = damage == SlotDamage::kNone || damage == SlotDamage::kChangedCounter;
  // A file cut short is damaged too; only another game's, another
  // language's or an erased one reads as plainly empty.
  const bool corrupt =
      damage == SlotDamage::kBadCrc || damage == SlotDamage::kShort || damage >= SlotDamage::kFlagCount;
  SaveSlotRecord& r = SaveSlots().records[3];
  // InitSlotTable is not run here, so the record is told its file number by hand.
  r.fileNumber = 3;
  // This byte lies just behind the last block and is set after the file was written. The file
  // therefore lacks the mark, and a successful read is sure to change the image.
  SaveImage()[kSavedBlocksEnd] = 0x5A;  // the game in progress, told apart from any file
  const std::string inProgress(reinterpret_cast<const char*>(SaveImage()), kSaveImageBytes);
  EXPECT_EQ(ReadSlot(r), valid);
  EXPECT_EQ(r.corrupt != 0, corrupt);
  // Only a whole saved game replaces the game in progress in the save image.
  EXPECT_EQ(std::memcmp(SaveImage(), inProgress.data(), kSaveImageBytes) == 0, !valid);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SlotFixtureTest,
                         ::testing::Values(SlotDamage::kNone, SlotDamage::kShort, SlotDamage::kWrongMagic,
                                           SlotDamage::kErased, SlotDamage::kWrongTag, SlotDamage::kBadCrc,
                                           SlotDamage::kChangedCounter, SlotDamage::kFlagCount,
                                           SlotDamage::kFrameDepth, SlotDamage::kSceneCount,
                                           SlotDamage::kSceneKind, SlotDamage::kPictureName,
                                           SlotDamage::kShakePeriod, SlotDamage::kObjectSymbol),
                         [](const ::testing::TestParamInfo<SlotDamage>& i) {
                           return std::string(qdtest::SlotDamageName(i.param));
                         });

// Header texts that fill their 64 bytes (a whole file with a right CRC)
// still end inside them when the save list asks for them.
TEST_F(SlotTest, HeaderTextsEndInsideTheirField) {
  std::string image = qdtest::BareSlotImage();
  // The two texts lie side by side from byte 20, so this fills bytes 20 to 147 and leaves no
  // terminator in either. The CRC is computed afterwards, as the file has to pass as whole.
  std::memset(&image[20], 'A', 2 * kHeaderTextBytes);
  const std::uint32_t crc = SaveImageCrc(reinterpret_cast<const std::uint8_t*>(image.data()));
  std::memcpy(&image[8], &crc, 4);
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(6, image));
  InitSlotTable();
  ASSERT_TRUE(IsSlotUsed(6));
  char text1[kHeaderTextBytes], text2[kHeaderTextBytes];
  GetSlotHeaderText1(6, text1);
  GetSlotHeaderText2(6, text2);
  // 63 letters and the terminator fill the 64 bytes.
  EXPECT_EQ(strnlen(text1, sizeof text1), kHeaderTextBytes - 1u);
  EXPECT_EQ(strnlen(text2, sizeof text2), kHeaderTextBytes - 1u);
}

TEST_F(SlotTest, AMissingFileReadsAsEmpty) {
  SaveSlotRecord& r = SaveSlots().records[7];
  r.fileNumber = 7;
  EXPECT_FALSE(ReadSlot(r));
  EXPECT_EQ(r.corrupt, 0);
}

TEST_F(SlotTest, StartUpPicksTheNewestSlotAndTheHigherOnEqualTimes) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, long>> slots;  // slot, file time
    int current;
  } cases[] = {
      {"no slot", {}, 0},
      {"the newest", {{2, 100}, {5, 300}, {9, 200}}, 5},
      {"equal times", {{4, 100}, {8, 100}, {1, 50}}, 8},
  };
  for (const Case& c : cases) {
    // Removes the slot files of the case before, which would otherwise take part in the choice;
    // SaveFolderInit then makes the folder usable again.
    std::filesystem::remove_all(std::filesystem::path(SlotPath(0)).parent_path());
    ASSERT_TRUE(SaveFolderInit());
    ResetSaveSlotsForTest();
    for (const auto& [slot, time] : c.slots) {
      ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(slot, qdtest::BareSlotImage()));
      // Set after the write, since writing stamps the file with the present time. In the last case
      // slots 4 and 8 share time 100 and slot 1 has 50, so 8 is chosen.
      SetFileTime(slot, time);
    }
    InitSlotTable();
    EXPECT_EQ(GetCurrentSlot(), c.current) << c.what;
    for (const auto& [slot, time] : c.slots) EXPECT_TRUE(IsSlotUsed(slot)) << c.what;
    EXPECT_EQ(g_ValidSave, c.slots.empty() ? 0 : 1) << c.what;
  }
}

TEST_F(SlotTest, ScanHeadersStopsAtTheLowestValidSlot) {
  // Told apart by their counters; slot 5 is the newer.
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(0, qdtest::BareSlotImage(1)));
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(5, qdtest::BareSlotImage(9)));
  SetFileTime(0, 10);
  SetFileTime(5, 1000);
  InitSlotTable();
  ASSERT_EQ(GetCurrentSlot(), 5);
  // Start-up leaves the newest slot's header in the save image, so the counter 1 found further
  // down must come from the scan.
  ASSERT_EQ(ReadSaveHeader(SaveImage()).counter, 9);
  EXPECT_TRUE(ScanHeaders());
  EXPECT_EQ(ReadSaveHeader(SaveImage()).counter, 1) << "slot 0 ends the scan";
  EXPECT_EQ(GetCurrentSlot(), 5) << "the scan leaves the current slot";
}

TEST_F(SlotTest, ReadingASlotSetsAndClearsTheProgressFlags) {
  g_pFlag->Set("$NOVEL_ED_A1", 1);
  g_pFlag->Set("$PASS_STAGE_C32", 1);
  Store(SaveSlots().records[2]);
  // The progress flags take one byte each from 148 on, in the order of their name table. Entry 23
  // is byte 171, the last before the blocks begin at 172.
  ASSERT_EQ(SaveImage()[148 + 1], 1);
  ASSERT_EQ(SaveImage()[148 + 23], 1);
  BeginSlotWrite(2);
  SetCurrentSlot(2);
  ASSERT_TRUE(CommitCurrent());

  // The live flags are turned the opposite way from the slot, so each value checked below must
  // have been set by the read.
  g_pFlag->Set("$NOVEL_ED_A1", 0);
  g_pFlag->Set("$PASS_STAGE_C32", 0);
  g_pFlag->Set("$MEMORY_ENABLE", 1);  // not in the slot: cleared by the read
  ASSERT_TRUE(ReadCurrentSlot());
  // The 9 is none of the expected values, so getting it back would fail the check.
  EXPECT_EQ(g_pFlag->Get("$NOVEL_ED_A1", 9), 1);
  EXPECT_EQ(g_pFlag->Get("$PASS_STAGE_C32", 9), 1);
  EXPECT_EQ(g_pFlag->Get("$MEMORY_ENABLE", 9), 0);
  EXPECT_EQ(Meta()->endings[1], 1);
}

TEST_F(SlotTest, AFailedCommitIsUndoneAndTheOldFileStays) {
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(4, qdtest::BareSlotImage(3)));
  InitSlotTable();
  const std::string before = ReadFileBytes(SlotPath(4));
  // A copy, because the record itself is what the save attempt may change and the undo must bring
  // back.
  const std::vector<std::uint8_t> oldRecord(SaveSlots().records[4].image,
                                            SaveSlots().records[4].image + kSaveImageBytes);
  // Makes the new image differ from the old file, so an unchanged file really means that nothing
  // was replaced.
  g_pFlag->Set("$PLAY_MODE_NOVEL", 5);
  Store(SaveSlots().records[4]);
  BeginSlotWrite(4);
  SetCurrentSlot(4);
  // The write fails part-way (a full disk, say).
  atomicfile::testing::FailWritesAfter(100);
  EXPECT_FALSE(CommitCurrent());
  // Switches the forced failure off before anything else is written; it is shared state and would
  // spoil later saves.
  atomicfile::testing::FailWritesAfter(-1);
  // The failed commit leaves the old file in place, but the record in memory needs this call to
  // match it again.
  UndoSlotWrite();
  EXPECT_EQ(std::memcmp(SaveSlots().records[4].image, oldRecord.data(), kSaveImageBytes), 0);
  EXPECT_TRUE(IsSlotUsed(4));
  EXPECT_EQ(ReadFileBytes(SlotPath(4)), before);
}

TEST_F(SlotTest, ABlockOfTheWrongSizeFailsTheSaveAndTheOldFileStays) {
  // The search block is 6 bytes in the table; one that writes fewer or more
  // would shift or overwrite what follows it.
  struct Case {
    const char* name;
    bool (*save)();
  } const cases[] = {
      {"short", [] {
         SaveDataWrite("ab", 2, "SearchData");
         return true;
       }},
      {"long", [] {
         SaveDataWrite("abcdefgh", 8, "SearchData");
         return true;
       }},
  };
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(4, qdtest::BareSlotImage(3)));
  InitSlotTable();
  const std::string before = ReadFileBytes(SlotPath(4));
  SavedObject& search = SavedObjects()[kSavedSearch];
  // The table of saved blocks is global, so the real save function is kept and put back after the
  // loop; with a wrong one left in, later saves would fail too.
  bool (*const kept)() = search.save;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    search.save = c.save;
    ::testing::internal::CaptureStdout();
    Store(SaveSlots().records[4]);
    BeginSlotWrite(4);
    SetCurrentSlot(4);
    EXPECT_FALSE(CommitCurrent());
    const std::string log = ::testing::internal::GetCapturedStdout();
    UndoSlotWrite();
    EXPECT_NE(log.find("Save failed: block \"SearchData\" wrote"), std::string::npos) << log;
    // The name carries the slot index plus one: slot 4 is file 05.
    EXPECT_NE(log.find("ZAVE_SaveData05.dat is left as it was"), std::string::npos) << log;
    EXPECT_TRUE(ReadFileBytes(SlotPath(4)) == before) << "the old slot file is untouched";
    EXPECT_TRUE(IsSlotUsed(4));
  }
  search.save = kept;
  Store(SaveSlots().records[4]);
  BeginSlotWrite(4);
  // Slot 4 is still the current slot from the loop, so it is not set again.
  EXPECT_TRUE(CommitCurrent()) << "blocks of their size save again";
  EXPECT_FALSE(ReadFileBytes(SlotPath(4)) == before);
}

// Erasing acts on the current slot. The record in memory is marked with the erased magic, the file
// goes, and the progress flags and the last header text are cleared with it. g_ValidSave stays 1
// while another slot is in use and drops to 0 with the last one.
TEST_F(SlotTest, EraseForgetsTheSlotAndItsProgress) {
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(1, qdtest::BareSlotImage()));
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(6, qdtest::BareSlotImage()));
  InitSlotTable();
  SetCurrentSlot(6);
  g_pFlag->Set("$PASS_STAGE_A11", 1);
  std::strcpy(Meta()->lastHeader1, "Hall");
  ASSERT_TRUE(EraseCurrent());
  EXPECT_FALSE(std::filesystem::exists(SlotPath(6)));
  EXPECT_FALSE(IsSlotUsed(6));
  EXPECT_EQ(std::memcmp(SaveSlots().records[6].image, kSaveErasedMagic, 8), 0);
  EXPECT_EQ(g_pFlag->Get("$PASS_STAGE_A11", 0), 0);
  EXPECT_STREQ(Meta()->lastHeader1, "");
  EXPECT_EQ(g_ValidSave, 1) << "slot 1 still exists";
  SetCurrentSlot(1);
  ASSERT_TRUE(EraseCurrent());
  EXPECT_EQ(g_ValidSave, 0);
}

TEST_F(SlotTest, FindSlotModes) {
  // The search looks at the table alone, so no files are needed.
  for (int s : {3, 7, 20}) SaveSlots().exists[s] = 1;
  struct Case {
    int slot, mode, found;
  } cases[] = {{0, 0, 3}, {0, 1, 20}, {3, 2, 7}, {20, 2, -1}, {7, 3, 3}, {3, 3, -1}, {5, 4, -1}, {5, -1, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindSlot(c.slot, c.mode), c.found) << c.slot << " mode " << c.mode;
}

TEST_F(SlotTest, NothingIsWrittenPastTheBlocks) {
  Store(SaveSlots().records[0]);
  BeginSlotWrite(0);
  SetCurrentSlot(0);
  ASSERT_TRUE(CommitCurrent());
  std::string bytes = ReadFileBytes(SlotPath(0));
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[15974]), 0) << "no debug module: its byte stays zero";
  // Everything from byte 15975 to the end of the file has to be zero.
  EXPECT_EQ(bytes.find_first_not_of('\0', kSavedBlocksEnd), std::string::npos);
}

TEST_F(SlotTest, DamagedOnPurposeASlotReadsAsEmpty) {
  ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(2, qdtest::BareSlotImage()));
  InitSlotTable();
  SetCurrentSlot(2);
  ASSERT_TRUE(ReadCurrentSlot());
  // 0 and 7 are kinds that damage the file, while 8 lies outside the range and leaves it readable.
  // The file is written afresh each round because the round before may have spoilt it.
  for (int kind : {0, 7, 8}) {
    ASSERT_NO_FATAL_FAILURE(qdtest::WriteSlotFile(2, qdtest::BareSlotImage()));
    DamageCurrentSlot(kind);
    EXPECT_EQ(ReadCurrentSlot(), kind > 7) << "kind " << kind << " (other kinds write nothing)";
    // This damage counts as an empty slot, not as a corrupt one.
    EXPECT_FALSE(IsCurrentCorrupt());
  }
}

}  // namespace

namespace {

TEST(SaveCursorTest, NeverPassesTheImageEnd) {
  std::vector<std::uint8_t> image(kSaveImageBytes + 8, 0xEE);  // 8 guard bytes
  const std::uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Six bytes are left before the end, so of the 16 byte block the values 1 to 6 fit and the
  // cursor stops exactly at the end.
  SaveCursorSet(image.data(), kSaveImageBytes - 6);
  SaveDataWrite(block, sizeof block, "tail");
  EXPECT_EQ(SaveCursorOffset(), kSaveImageBytes);
  EXPECT_EQ(image[kSaveImageBytes - 1], 6) << "what fits is written";
  EXPECT_EQ(image[kSaveImageBytes], 0xEE) << "nothing past the end";
  SaveDataWrite(block, 4, "after the end");
  EXPECT_EQ(image[kSaveImageBytes], 0xEE);

  std::uint8_t back[16];
  // Filled with 0x77 so that zeros behind the sixth byte must have been put there by the read.
  std::memset(back, 0x77, sizeof back);
  SaveCursorSet(image.data(), kSaveImageBytes - 6);
  // A read that runs past the end reports failure but still hands over the six bytes it could get.
  EXPECT_FALSE(SaveDataRead(back, sizeof back, "tail"));
  EXPECT_EQ(back[5], 6);
  EXPECT_EQ(back[6], 0) << "the rest reads as zeros";
  EXPECT_EQ(SaveCursorOffset(), kSaveImageBytes);
  SaveCursorSet(image.data(), 172);
  EXPECT_TRUE(SaveDataRead(back, 4, "inside"));
  // A read that fits moves the cursor by its size: 172 + 4 = 176.
  EXPECT_EQ(SaveCursorOffset(), 176u);
}

}  // namespace

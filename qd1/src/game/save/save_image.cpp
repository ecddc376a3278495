/*
 * Supplies the flag names behind the header's progress bytes and the one table that places the
 * saved blocks in the image. The table is a function-local static, so handlers written through the
 * returned pointer stay in place for later callers.
 */
#include "game/save/save_image.h"

const char* const kProgressFlagNames[kProgressFlags] = {
    "$NOVEL_ED_A2",    "$NOVEL_ED_A1",    "$NOVEL_ED_AD1",   "$NOVEL_ED_B1",    "$NOVEL_ED_BD1",
    "$NOVEL_ED_C1",    "$MEMORY_ENABLE",  "$PASS_STAGE_A01", "$PASS_STAGE_A11", "$PASS_STAGE_A12",
    "$PASS_STAGE_A21", "$PASS_STAGE_A31", "$PASS_STAGE_A32", "$PASS_STAGE_A41", "$PASS_STAGE_A42",
    "$PASS_STAGE_A51", "$PASS_STAGE_B11", "$PASS_STAGE_B12", "$PASS_STAGE_B21", "$PASS_STAGE_B31",
    "$PASS_STAGE_B32", "$PASS_STAGE_C21", "$PASS_STAGE_C31", "$PASS_STAGE_C32",
};

SavedObject* SavedObjects() {
  // Each offset is the previous offset plus the previous size: 172 + 5812 = 5984, then 5984 + 76 =
  // 6060, up to 15974 + 1 = 15975, which is kSavedBlocksEnd. The rows must follow
  // SavedObjectIndex.
  static SavedObject table[kSavedObjectCount] = {
      {"Global Flag", 172, 2148 + 1000 + 516 + 2148, nullptr, nullptr},
      {"GameData", 5984, 76, nullptr, nullptr},
      {"MetaData", 6060, 288, nullptr, nullptr},
      {"EPU", 6348, 1840, nullptr, nullptr},
      {"TotalItemData", 8188, 908, nullptr, nullptr},
      {"TotalCharaData", 9096, 324, nullptr, nullptr},
      {"CarryItemData", 9420, 216, nullptr, nullptr},
      {"GuideData", 9636, 180, nullptr, nullptr},
      {"QuestionData", 9816, 56, nullptr, nullptr},
      {"NovelViewData", 9872, 4292, nullptr, nullptr},
      {"SceneData", 14164, 196, nullptr, nullptr},
      {"RoomSet", 14360, 56 + 68 + 16 * 2, nullptr, nullptr},
      {"RoomSet", 14516, 156, nullptr, nullptr},
      {"SearchData", 14672, 6, nullptr, nullptr},
      {"RoomChara", 14678, 288 + 5 * 112, nullptr, nullptr},
      {"SoundData", 15526, 448, nullptr, nullptr},
      {"DebugData", 15974, 1, nullptr, nullptr},
  };
  return table;
}

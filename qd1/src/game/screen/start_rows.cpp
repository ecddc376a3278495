/*
 * Works out which rows the start menu offers from the state of the saves, and where its cursor
 * begins.
 */
#include "game/screen/start_rows.h"

#include <initializer_list>

#include "game/save/save_slots.h"

const char* StartRowPicture(std::int32_t id) {
  static const char* const kPictures[] = {"w_start",  "w_continue", "w_continue2", "w_escape",
                                          "w_preview", "w_delete",  "w_option"};
  return id >= 0 && id < 7 ? kPictures[id] : "";
}

std::int32_t& RememberedStartId() {
  static std::int32_t id = 0;
  return id;
}

StartRows BuildStartRows() {
  const bool valid = g_ValidSave != 0;
  // Indexed by row id, in the same order as the pictures above; id 2 is never offered.
  const bool offered[7] = {
      true,
      valid,
      false,
      valid && AnySlotHasProgress("$MEMORY_ENABLE") != 0,
      valid && (AnySlotHasProgress("$NOVEL_ED_A1") != 0 || AnySlotHasProgress("$NOVEL_ED_B1") != 0),
      valid,
      true,
  };
  StartRows rows;
  // This list sets the order on screen, which differs from the id order.
  for (std::int32_t id : {kStartContinue, kStartNew, kStartEscape, kStartDelete, kStartPreview, kStartOption})
    if (offered[id]) rows.ids[rows.count++] = id;
  // If the remembered row is not offered now, the cursor keeps its initial value.
  for (std::int32_t i = 0; i < rows.count; ++i)
    if (rows.ids[i] == RememberedStartId()) rows.cursor = i;
  return rows;
}

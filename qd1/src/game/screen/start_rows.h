// The title menu's rows: ids 1, 0, 3, 5, 4, 6 in this order, each only when
// offered (continue and delete need a valid slot from the scan before the
// title, escape a valid slot with "$MEMORY_ENABLE", preview one with
// "$NOVEL_ED_A1" or "$NOVEL_ED_B1"), and the remembered id that places the
// cursor.
#pragma once

#include <cstdint>

enum StartMenuId : std::int32_t {
  kStartNew = 0,
  kStartContinue = 1,
  kStartContinue2 = 2,
  kStartEscape = 3,
  kStartPreview = 4,
  kStartDelete = 5,
  kStartOption = 6,
};

// The row pictures by id ("w_start" ... "w_option").
const char* StartRowPicture(std::int32_t id);

struct StartRows {
  std::int32_t ids[6] = {};
  std::int32_t count = 0;
  std::int32_t cursor = 0;  // the row of the remembered id, else 0
};
// The rows from the slot table (g_ValidSave and the slots' progress flags).
StartRows BuildStartRows();

// The id chosen most recently (process-wide); the "StartScreen" built-in
// sets it to 1 first.
std::int32_t& RememberedStartId();

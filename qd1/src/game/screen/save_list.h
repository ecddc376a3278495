// The slot list of the save screen: its six modes (load, delete, save from
// the game, new game without data, new game, save after an ending) with
// their message keys and plates, where the arrows lead, and how bright
// they are.  Load and delete lists step over slots without data; the
// others step one by one between 0 and 29.
#pragma once

#include <cstdint>

enum SaveListMode : std::int32_t {
  kListLoad = 0,
  kListDelete = 1,
  kListSave = 2,
  kListNewNoData = 3,
  kListNew = 4,
  kListEndingSave = 5,
};

struct SaveListKeys {
  const char* header;
  const char* confirmation;
  const char* plate;
};
// The keys of a mode (mode 0..5; others give the save keys).
const SaveListKeys& KeysOfList(std::int32_t mode);

// The slot the left (-1) or right (+1) arrow leads to from `shown`, or -1
// when there is none.
std::int32_t SaveListTarget(std::int32_t mode, std::int32_t shown, std::int32_t direction);
// The arrow's alpha: 1.0 when it leads somewhere and the list is live, else
// 0.5.
float SaveListArrowAlpha(std::int32_t mode, std::int32_t shown, std::int32_t direction, bool live);

// The message the save screen shows for kinds 10..47 (null for others).
const char* SaveScreenMessageOfKind(std::int32_t kind);

#include "game/screen/save_list.h"

#include "game/save/save_slots.h"

namespace {

const SaveListKeys kKeys[6] = {
    {"LOAD_SELECT", "LOAD_CONFIRM", "stm_sc_load"},
    {"DELETE_SELECT", "DELETE1", "stm_sc_delete"},
    {"SAVE_SELECT", "SAVE_CONFIRM", "stm_sc_save"},
    {"SAVE_SELECT_NODATA", "SAVE_CONFIRM", "stm_sc_save"},
    {"SAVE_SELECT_NEW", "SAVE_CONFIRM", "stm_sc_save"},
    {"SAVE_SELECT_ENDING", "SAVE_CONFIRM", "stm_sc_save"},
};

bool SkipsEmpty(std::int32_t mode) { return mode == kListLoad || mode == kListDelete; }

}  // namespace

const SaveListKeys& KeysOfList(std::int32_t mode) { return kKeys[mode >= 0 && mode < 6 ? mode : kListSave]; }

std::int32_t SaveListTarget(std::int32_t mode, std::int32_t shown, std::int32_t direction) {
  if (SkipsEmpty(mode)) return FindSlot(shown, direction < 0 ? 3 : 2);
  const std::int32_t next = shown + (direction < 0 ? -1 : 1);
  return next >= 0 && next < kSaveSlots ? next : -1;
}

float SaveListArrowAlpha(std::int32_t mode, std::int32_t shown, std::int32_t direction, bool live) {
  return live && SaveListTarget(mode, shown, direction) >= 0 ? 1.0f : 0.5f;
}

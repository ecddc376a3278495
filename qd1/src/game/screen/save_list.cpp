/*
 * Holds the lookup tables and stepping rules of the save, load and delete lists. SaveListTarget
 * decides which slot a step reaches, and SaveListArrowAlpha asks it too, so an arrow is dimmed
 * exactly when its step would lead nowhere or the list is not live.
 */
#include "game/screen/save_list.h"

#include "game/save/save_slots.h"

namespace {

// Indexed by the list mode, so the order must match the mode constants.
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

// A mode outside 0 to 5 gets the keys of kListSave.
const SaveListKeys& KeysOfList(std::int32_t mode) { return kKeys[mode >= 0 && mode < 6 ? mode : kListSave]; }

std::int32_t SaveListTarget(std::int32_t mode, std::int32_t shown, std::int32_t direction) {
  // Loading and deleting leave the step to FindSlot, with 3 for a negative direction and 2
  // otherwise.
  if (SkipsEmpty(mode)) return FindSlot(shown, direction < 0 ? 3 : 2);
  const std::int32_t next = shown + (direction < 0 ? -1 : 1);
  // Saving may land on an empty slot, so it steps by one without wrap: back from slot 0 gives -1.
  return next >= 0 && next < kSaveSlots ? next : -1;
}

float SaveListArrowAlpha(std::int32_t mode, std::int32_t shown, std::int32_t direction, bool live) {
  return live && SaveListTarget(mode, shown, direction) >= 0 ? 1.0f : 0.5f;
}

const char* SaveScreenMessageOfKind(std::int32_t kind) {
  static const char* const kMessages[] = {
      "START_CREATE_FIRST", "SAVE_COMPLETE",     "START_NODATA",        "START_CREATE",       "START_CREATE_NEW",
      "START_WRITE1",       "START_WRITE_PS1",   "START_WRITE2",        "START_NOCREATE1",    "START_NOCREATE2",
      "DELETE1",            "DELETE2",           "DELETE3",             "DELETE_PSV1",        "DELETE_PSV2",
      "DELETE_PSV3_SUCCESS", "DELETE_PSV3_ERROR", "DELETE_PSV3_CANCEL", "CONTINUE1",          "CONTINUE2",
      "CONTINUE_CANCEL",    "QUIT",              "DATA_CORRUPT",        "END_GAME1",          "END_GAME2",
      "ENDING_SAVE1",       "ENDING_SAVE2",      "ENDING_SAVE3",        "ENDING_SAVE4",       "SAVE_OVERWRITE",
      "CARD_CORRUPT",       "SAVE_PROGRESS",     "LOAD_PROGRESS",       "ERASE_PROGRESS",     "SAVE_FAIL",
      "SAVE_FAIL_CREATE",   "LOAD_FAIL",         "DELETE4",
  };
  static_assert(sizeof kMessages / sizeof kMessages[0] == 38, "kinds 10 to 47");
  // Kind 10 is the first entry, so kind 31 gives index 21, "QUIT". The assert guards the number of
  // entries, not their order.
  return kind >= 10 && kind <= 47 ? kMessages[kind - 10] : nullptr;
}

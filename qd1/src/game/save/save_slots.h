// The save-slot table: thirty saved games in memory, one per slot file
// ("ZAVE_SaveData01.dat" to "ZAVE_SaveData30.dat"), each a 22016-byte image
// with a CRC-32 over bytes 16 to the end.  Store builds an image from the
// live objects, Restore applies one, Commit checksums and writes a slot.
// A block that writes another size than its table entry fails the save:
// Store leaves the image without its magic and Commit refuses to write until
// a Store succeeds again, so the slot file stays as it was.
//
// Slot files are outside data: a missing, foreign or damaged file reads as
// empty and is never restored.  A damaged one (cut short, a bad CRC, blocks
// that fail their checks) also marks the slot corrupt, which the save
// screen reports; its bytes never reach the save image.  Game fiber only;
// the table lives for the whole process and survives restarts.
#pragma once

#include <cstdint>

#include "framework/system/link_table.h"
#include "game/save/save_image.h"

constexpr int kSaveSlots = 30;

struct SaveSlotRecord {
  std::uint8_t corrupt;
  std::uint8_t reserved;
  std::int32_t counter;
  std::uint8_t second;  // "$SECOND_SAVEDATA" was set when stored
  std::uint8_t image[kSaveImageBytes];
  std::uint8_t fileNumber;  // slot number; the file is named after it + 1
  std::uint64_t fileTime;
};

struct SaveSlotTable {
  SaveSlotRecord records[kSaveSlots];
  std::uint8_t exists[kSaveSlots];
  std::int32_t current;
  std::uint8_t initialised;
};

SaveSlotTable& SaveSlots();
// The save image: Store's default target and Restore's default source.
std::uint8_t* SaveImage();
// Some slot holds a valid image.
extern std::uint8_t g_ValidSave;
// The spare byte after it, cleared at every start.
extern std::uint8_t g_ValidSaveSpare;

// The CRC-32 of zlib.
std::uint32_t SaveCrc32(const void* data, std::uint32_t size);
// The CRC an image's header should hold.
std::uint32_t SaveImageCrc(const std::uint8_t* image);

enum class SlotImageCheck { kEmpty, kCorrupt, kValid };
// What a read makes of an image: empty (magic or language tag), corrupt
// (CRC or blocks), or valid.
SlotImageCheck CheckSlotImage(const std::uint8_t* image);

// Checks of the blocks this program can judge (flag tables, scene, place
// data); false when one is out of range.
bool SaveBlocksValid(const std::uint8_t* image);

void InitSlotTable();
bool ReadSlot(SaveSlotRecord& record);
bool ReadCurrentSlot();
bool ScanHeaders();
void Store(SaveSlotRecord& record, std::uint8_t* buffer = nullptr);
void StoreCurrent(std::uint8_t* buffer = nullptr);
void Restore(SaveSlotRecord& record, std::uint8_t* buffer = nullptr);
bool Commit(SaveSlotRecord& record);
bool CommitCurrent();
bool EraseCurrent();
void BeginSlotWrite(int slot);
void UndoSlotWrite();
int SetCurrentSlot(int slot);
int GetCurrentSlot();
bool IsSlotUsed(int slot);
bool IsCurrentCorrupt();
int FindSlot(int slot, int mode);
SaveSlotRecord& GetSlotRecord(int slot);
void GetSlotHeaderText1(int slot, char out[kHeaderTextBytes]);
void GetSlotHeaderText2(int slot, char out[kHeaderTextBytes]);
void GetSlotEndings(int slot, std::uint8_t out[kEndingFlags]);
std::uint8_t AnySlotHasProgress(const char* flagName);
void ResetToSystemState();
[[noreturn]] void RestartWithCurrentSlot();
void CommitAndRestart();
void DamageCurrentSlot(int kind);

// What Restore asks after the blocks were read of modules that come later:
// the director's state tests, the room sets' views, the item table and the
// guide bar.  Each entry is filled by its module; a null one is skipped (a
// null state test answers false).  The palette, the background layers and
// the interpreter's idle waits are Restore's own.
#define RESTORE_STEPS(X)                                                                    \
  X(isStoryActive, kLinkRequired, bool (*)(int kind))  /* the director's IsStoryActive */   \
  X(isEscapeActive, kLinkRequired, bool (*)(int kind)) /* the director's IsEscapeActive */  \
  X(resetRoomView, kLinkRequired, void (*)(int set))   /* room set 0 or 1: view reset */    \
  X(rebuildRoomSet, kLinkRequired, void (*)(int set))  /* the room set's Rebuild */         \
  X(showRoomView, kLinkRequired, void (*)(int set))    /* a layer record of layer 24 */     \
  /* The room set's view refresh; `always` refreshes even while the place */               \
  /* data holds redraws. */                                                                 \
  X(refreshRoomView, kLinkRequired, void (*)(int set, bool always))                         \
  /* The item table's Rebuild.  Its Load has rebuilt the list already (the */               \
  /* carried items' Load needs it) and nothing read after it changes its */                 \
  /* place, so this repeat changes nothing: optional. */                                    \
  X(rebuildItems, kLinkOptional, void (*)())                                                \
  X(refreshGuide, kLinkRequired, void (*)()) /* the guide bar's refresh */
struct RestoreSteps {
  RESTORE_STEPS(LINK_FIELD)
};
LINK_TABLE_VISITORS(RestoreSteps, RESTORE_STEPS)
RestoreSteps& GetRestoreSteps();
// Steps 5 to 8 of Restore: palette channels, the two background layers
// replayed with an idle wait after each, the palette's apply, and the
// later modules' steps above.
void RebuildAfterRestore();
// The novel view's reset after an erase (null until it exists).
extern void (*g_NovelViewReset)();

// Forgets the table (tests: a fresh process).
void ResetSaveSlotsForTest();

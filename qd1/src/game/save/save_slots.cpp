/*
 * Moves the game between three places: the live modules, a save image in memory and the slot
 * files. Store gathers header and module blocks into an image, by default g_image; BeginSlotWrite
 * copies g_image into a slot's record, and Commit checksums that record and writes its file. In
 * the other direction ReadSlot checks a file and copies it to g_image, from which Restore loads
 * the modules. The slot table, g_image and the flag that a Store was incomplete are shared by
 * these steps, so their order matters.
 */
#include "game/save/save_slots.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/savefile/save_slot_file.h"
#include "framework/system/log.h"
#include "game/chara/chara_data.h"
#include "game/guide/guide_data.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/scene.h"
#include "game/game/item_data.h"
#include "game/game/room_data.h"
#include "game/novel/novel_data.h"

// Becomes 1 once a saved game was read or written, and 0 when the last used slot is erased. While
// g_FlowChartBytes[0] is set, ReadSlot and ScanHeaders answer from it instead of from files.
std::uint8_t g_ValidSave = 0;
std::uint8_t g_ValidSaveSpare = 0;
void (*g_NovelViewReset)() = nullptr;

namespace {

constexpr std::uint32_t kSaveUnits = kSaveImageBytes / kSaveUnitBytes;
static_assert(kSaveUnits == 172, "a save image is 172 units");

SaveSlotTable g_table;
std::uint8_t g_image[kSaveImageBytes];
std::uint8_t g_backup[kSaveImageBytes];
std::uint8_t g_backupExists = 0;
// The slot whose record UndoSlotWrite can put back; -1 when there is nothing to undo.
int g_pendingSlot = -1;
// Set while the last Store had a block of the wrong size: Commit refuses to
// write until a Store succeeds again.
bool g_storeIncomplete = false;

CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }

void SetProgressFlags(const SaveImageHeader& h) {
  if (g_pFlag) {
    for (int i = 0; i < kProgressFlags; ++i) g_pFlag->Set(kProgressFlagNames[i], h.progress[i] != 0 ? 1 : 0);
  }
  if (CMeta* m = Meta()) std::memcpy(m->endings, h.progress, kEndingFlags);
}

// Step 7 of a successful read.
void AcceptRead(const std::uint8_t* image) {
  const SaveImageHeader h = ReadSaveHeader(image);
  if (CMeta* m = Meta()) {
    CopyHeaderText(m->lastHeader1, h.text1);
    CopyHeaderText(m->lastHeader2, h.text2);
  }
  SetProgressFlags(h);
  g_ValidSave = 1;
}

using ImageCheck = SlotImageCheck;

}  // namespace

SlotImageCheck CheckSlotImage(const std::uint8_t* image) {
  const SaveImageHeader h = ReadSaveHeader(image);
  if (std::memcmp(h.magic, kSaveMagic, sizeof h.magic) != 0 || h.tag != kEnglishTag) return ImageCheck::kEmpty;
  // A matching CRC only shows that the bytes are the ones once written, so the contents are
  // checked as well. The block checks run only when the CRC matches.
  if (h.crc != SaveImageCrc(image) || !SaveBlocksValid(image)) return ImageCheck::kCorrupt;
  return ImageCheck::kValid;
}

namespace {

// Reads the slot's file into the record and, when it holds a saved game,
// into the save image.  A file that is there but cannot be read whole
// (cut short) is as damaged as one with a wrong CRC; only a missing file or
// one of another game or language is empty.  Damaged bytes never reach the
// save image: it keeps the game in progress (or the last good read), so
// that no later save can write them to another slot under a fresh CRC.
ImageCheck ReadFile(SaveSlotRecord& record) {
  record.corrupt = 0;
  bool read = SaveSlotFileRead(0, kSaveUnits, record.image, record.fileNumber, &record.fileTime);
  ImageCheck c = ImageCheck::kEmpty;
  if (read) c = CheckSlotImage(record.image);
  else if (SaveSlotFileExists(record.fileNumber)) c = ImageCheck::kCorrupt;
  if (c == ImageCheck::kCorrupt) {
    record.corrupt = 1;
    LogPrint("%s is damaged; it is not used\n", SaveSlotFileName(record.fileNumber).c_str());
  }
  if (c == ImageCheck::kValid) std::memcpy(g_image, record.image, kSaveImageBytes);
  return c;
}

bool FlagSet(const char* name) { return g_pFlag && g_pFlag->Get(name, 0) != 0; }

// Runs every saved object at its fixed offset.  False when a block wrote
// another size than its table entry: the blocks after it would be read from
// the wrong places, so the image must not reach a slot file.
bool SaveObjects(std::uint8_t* image) {
  SavedObject* objects = SavedObjects();
  bool whole = true;
  for (int i = 0; i < kSavedObjectCount; ++i) {
    const SavedObject& o = objects[i];
    // The cursor is set anew for every block, so a short block does not shift the next one within
    // the image.
    SaveCursorSet(image, o.offset);
    // A row without a handler and a handler whose module is missing end the same way, with a
    // zeroed block.
    if (!o.save || !o.save()) {
      std::memset(image + o.offset, 0, o.size);
    } else if (SaveCursorOffset() != o.offset + o.size) {
      // The flag block, for example, starts at 172 and takes 5812 bytes, so the cursor must stand
      // at 5984 after it.
      LogPrint("Save failed: block \"%s\" wrote %u bytes instead of %u\n", o.label, SaveCursorOffset() - o.offset,
               o.size);
      whole = false;
    }
  }
  SaveCursorSet(image, kSavedBlocksEnd);
  return whole;
}

void LoadObjects(std::uint8_t* image) {
  SavedObject* objects = SavedObjects();
  for (int i = 0; i < kSavedObjectCount; ++i) {
    SaveCursorSet(image, objects[i].offset);
    // The answer is not needed: a missing module skips its block, and the next pass sets the
    // cursor itself.
    if (objects[i].load) objects[i].load();
  }
  SaveCursorSet(image, kSavedBlocksEnd);
}

}  // namespace

SaveSlotTable& SaveSlots() { return g_table; }
std::uint8_t* SaveImage() { return g_image; }

std::uint32_t SaveCrc32(const void* data, std::uint32_t size) {
  // The inner call with Z_NULL yields zlib's starting value, from which the outer call continues.
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), static_cast<const Bytef*>(data), size));
}

std::uint32_t SaveImageCrc(const std::uint8_t* image) {
  // Covers 22016 - 16 = 22000 bytes. Magic, CRC and counter lie before them, so changing the
  // counter does not invalidate the checksum, while changing the tag, texts or progress bytes
  // does.
  return SaveCrc32(image + kSaveCrcStart, kSaveImageBytes - kSaveCrcStart);
}

namespace {

// The character, talk, novel-view and choice blocks.
bool ReadingBlocksValid(const std::uint8_t* image, const FlagData& flags) {
  ChoiceMemory choices;
  // The choice memory is part of the flag block, which the caller has already copied out.
  std::memcpy(&choices, flags.choices, sizeof choices);
  if (!ChoiceMemoryValid(choices)) return false;
  TotalCharaData total;
  std::memcpy(&total, image + SavedObjects()[kSavedCharacterTable].offset, sizeof total);
  if (!TotalCharaDataValid(total)) return false;
  auto room = std::make_unique<SavedRoomCharacters>();
  std::memcpy(room.get(), image + SavedObjects()[kSavedRoomCharacters].offset, sizeof *room);
  if (!SavedRoomCharactersValid(*room)) return false;
  auto view = std::make_unique<NovelViewData>();
  std::memcpy(view.get(), image + SavedObjects()[kSavedNovelView].offset, sizeof *view);
  if (!NovelViewDataValid(*view)) return false;
  QuestionData question;
  std::memcpy(&question, image + SavedObjects()[kSavedChoices].offset, sizeof question);
  return QuestionDataValid(question);
}

}  // namespace

// Checks the image block by block and stops at the first one refused. Most blocks are copied into
// a typed object first, because the image has no alignment that would allow reading them in place.
bool SaveBlocksValid(const std::uint8_t* image) {
  FlagData flags;
  std::memcpy(&flags, image + SavedObjects()[kSavedFlags].offset, sizeof flags);
  if (!FlagTableValid(flags.global) || !FlagTableValid(flags.local)) return false;
  SceneData scene;
  std::memcpy(&scene, image + SavedObjects()[kSavedScene].offset, sizeof scene);
  if (!SceneDataValid(scene)) return false;
  for (int set : {kSavedRoomSet1, kSavedRoomSet2})
    if (!RoomSetSavedValid(image + SavedObjects()[set].offset)) return false;
  TotalItemData items;
  std::memcpy(&items, image + SavedObjects()[kSavedItemTable].offset, sizeof items);
  if (!TotalItemDataValid(items)) return false;
  CarryItemData carried;
  std::memcpy(&carried, image + SavedObjects()[kSavedCarriedItems].offset, sizeof carried);
  if (!CarryItemDataValid(carried)) return false;
  GuideData guide;
  std::memcpy(&guide, image + SavedObjects()[kSavedGuideBar].offset, sizeof guide);
  if (!GuideDataValid(guide) && !GuideDataEmpty(guide)) return false;
  MetaData meta;
  std::memcpy(&meta, image + SavedObjects()[kSavedPlace].offset, sizeof meta);
  if (!MetaDataValid(meta)) return false;
  return ReadingBlocksValid(image, flags);
}

// Runs once: a second call returns at once until the table is reset. It clears the records, reads
// every slot and makes the one with the newest file time current; with no readable slot, slot 0
// becomes current.
void InitSlotTable() {
  if (g_table.initialised) return;
  std::uint64_t best = 0;
  g_table.current = -1;
  for (int i = 0; i < kSaveSlots; ++i) {
    SaveSlotRecord& r = g_table.records[i];
    r.corrupt = r.reserved = 0;
    r.counter = 0;
    r.fileNumber = static_cast<std::uint8_t>(i);
    g_table.exists[i] = 0;
  }
  for (int i = 0; i < kSaveSlots; ++i) {
    bool ok = ReadSlot(g_table.records[i]);
    g_table.exists[i] = ok ? 1 : 0;
    // The >= lets a later slot win a tie: if two files are both stamped 80, the higher index
    // becomes current.
    if (ok && g_table.records[i].fileTime >= best) {
      g_table.current = i;
      best = g_table.records[i].fileTime;
    }
  }
  if (g_table.current < 0) {
    g_table.current = 0;
  } else {
    // Each successful read above replaced g_image, the progress flags and the last header texts,
    // so they now belong to the last valid slot scanned. Reading the chosen slot again makes them
    // match `current`.
    g_table.exists[g_table.current] = ReadSlot(g_table.records[g_table.current]) ? 1 : 0;
  }
  g_table.initialised = 1;
}

bool ReadSlot(SaveSlotRecord& record) {
  record.corrupt = 0;
  // In this state no file is opened, and the record's image and g_image stay as they are.
  if (g_FlowChartBytes[0]) return g_ValidSave != 0;
  if (ReadFile(record) != ImageCheck::kValid) return false;
  AcceptRead(record.image);
  return true;
}

bool ReadCurrentSlot() { return ReadSlot(g_table.records[g_table.current]); }

// Stops at the first slot that holds a valid game and accepts it, so g_image and the progress
// flags come from that slot; the records after it are not looked at.
bool ScanHeaders() {
  for (int i = 0; i < kSaveSlots; ++i) {
    SaveSlotRecord& r = g_table.records[i];
    r.corrupt = 0;
    if (g_FlowChartBytes[0]) {
      if (g_ValidSave) return true;
      continue;
    }
    if (ReadFile(r) == ImageCheck::kValid) {
      AcceptRead(r.image);
      return true;
    }
  }
  return false;
}

void Store(SaveSlotRecord& record, std::uint8_t* buffer) {
  if (!buffer) buffer = g_image;
  // The flag is held at 0 while the blocks are written, so the image stores it as 0. The record
  // remembers whether it was set, and the last line of the method gives the live flag its value
  // back.
  std::uint16_t second = g_pFlag ? g_pFlag->Get("$SECOND_SAVEDATA", 0) : 0;
  record.second = second != 0 ? 1 : 0;
  if (g_pFlag) g_pFlag->Set("$SECOND_SAVEDATA", 0);

  std::memset(buffer, 0, kSaveImageBytes);
  SaveImageHeader h{};
  std::memcpy(h.magic, kSaveMagic, sizeof h.magic);
  h.tag = kEnglishTag;
  if (CMeta* m = Meta()) {
    CopyHeaderText(h.text1, m->header1);
    CopyHeaderText(h.text2, m->header2);
  }
  for (int i = 0; i < kProgressFlags; ++i) h.progress[i] = FlagSet(kProgressFlagNames[i]) ? 1 : 0;
  // Provisional: the record's own counter does not move here, and the CRC stays 0. Commit fills in
  // both.
  h.counter = record.counter + 1;
  WriteSaveHeader(buffer, h);

  CMeta* m = Meta();
  // The place data must be saved with this mark at 1, so it is raised around SaveObjects and the
  // running game's own value is put back afterwards.
  std::uint8_t saved = m ? m->run[kRunSaved] : 0;
  if (m) m->run[kRunSaved] = 1;
  g_storeIncomplete = !SaveObjects(buffer);
  // The image never reads as a saved game either.
  if (g_storeIncomplete) {
    std::memset(h.magic, 0, sizeof h.magic);
    WriteSaveHeader(buffer, h);
  }
  if (m) m->run[kRunSaved] = saved;
  if (g_pFlag) g_pFlag->Set("$SECOND_SAVEDATA", second);
}

void StoreCurrent(std::uint8_t* buffer) { Store(g_table.records[g_table.current], buffer); }

// Expects a buffer that already holds a valid image, such as g_image after a successful ReadSlot,
// since nothing is checked again here.
void Restore(SaveSlotRecord& record, std::uint8_t* buffer) {
  if (!buffer) buffer = g_image;
  const SaveImageHeader h = ReadSaveHeader(buffer);
  // Continues the count from the image: after restoring one with counter 7, the next Commit of
  // this record writes 8.
  record.counter = h.counter;
  if (CMeta* m = Meta()) {
    CopyHeaderText(m->lastHeader1, h.text1);
    CopyHeaderText(m->lastHeader2, h.text2);
    CopyHeaderText(m->header1, h.text1);
    CopyHeaderText(m->header2, h.text2);
  }
  SetProgressFlags(h);
  LoadObjects(buffer);
  // Must follow LoadObjects, because it redraws the background layers from the place data just
  // loaded.
  RebuildAfterRestore();
}

// Writes the record's own image, not g_image, so the game has to be put there first, by
// BeginSlotWrite or by a Store into that buffer.
bool Commit(SaveSlotRecord& record) {
  if (g_storeIncomplete) {
    LogPrint("Save failed: the game could not be stored whole; %s is left as it was\n",
             SaveSlotFileName(record.fileNumber).c_str());
    return false;
  }
  SaveImageHeader h = ReadSaveHeader(record.image);
  CMeta* m = Meta();
  if (!h.text1[0] && !h.text2[0] && m) {
    CopyHeaderText(h.text1, m->header1);
    CopyHeaderText(h.text2, m->header2);
    WriteSaveHeader(record.image, h);  // the texts are inside the checksum
  }
  // Taken after the texts are final, as they are covered by it. The counter set next lies at
  // offset 12, before the covered range, and may still change.
  h.crc = SaveImageCrc(record.image);
  record.counter += 1;
  h.counter = record.counter;
  WriteSaveHeader(record.image, h);
  if (m) m->run[kRunSaved] = 1;
  bool ok = SaveSlotFileWrite(0, kSaveUnits, record.image, record.fileNumber);
  // The last header texts, the endings and g_ValidSave describe what is on disk, so they change
  // only after the file was written.
  if (ok) {
    if (m) {
      CopyHeaderText(m->lastHeader1, m->header1);
      CopyHeaderText(m->lastHeader2, m->header2);
      std::memcpy(m->endings, h.progress, kEndingFlags);
    }
    g_ValidSave = 1;
  }
  return ok;
}

bool CommitCurrent() { return Commit(g_table.records[g_table.current]); }

// The file goes first: if it cannot be deleted, the table, flags and texts all stay as they were.
bool EraseCurrent() {
  int slot = g_table.current;
  if (!SaveSlotDelete(g_table.records[slot].fileNumber)) return false;
  g_table.exists[slot] = 0;
  SaveSlotRecord& r = g_table.records[slot];
  // Only the magic is replaced; that is enough for CheckSlotImage to call the image empty, though
  // the other bytes remain.
  std::memcpy(r.image + offsetof(SaveImageHeader, magic), kSaveErasedMagic, sizeof kSaveErasedMagic);
  r.counter = 0;
  if (g_pFlag) g_pFlag->ClearAll();
  if (CMeta* m = Meta()) {
    std::memset(m->lastHeader1, 0, sizeof m->lastHeader1);
    std::memset(m->lastHeader2, 0, sizeof m->lastHeader2);
    std::memset(m->endings, 0, sizeof m->endings);
  }
  if (g_NovelViewReset) g_NovelViewReset();
  // Found anew from the table, since other slots may still hold a game.
  g_ValidSave = 0;
  for (int i = 0; i < kSaveSlots; ++i)
    if (g_table.exists[i]) g_ValidSave = 1;
  return true;
}

// Puts g_image into the slot's record and marks the slot used, in memory only; Commit does the
// file. There is one backup, so a second call gives up the chance to undo the first.
void BeginSlotWrite(int slot) {
  g_pendingSlot = slot;
  std::memcpy(g_backup, g_table.records[slot].image, kSaveImageBytes);
  g_backupExists = g_table.exists[slot];
  std::memcpy(g_table.records[slot].image, g_image, kSaveImageBytes);
  g_table.exists[slot] = 1;
}

void UndoSlotWrite() {
  // Clearing the pending slot below makes a repeated undo do nothing.
  if (g_pendingSlot < 0) return;
  std::memcpy(g_table.records[g_pendingSlot].image, g_backup, kSaveImageBytes);
  g_table.exists[g_pendingSlot] = g_backupExists;
  g_pendingSlot = -1;
}

// Only changes the index and reads no file. The old index is returned so that a caller can switch
// back.
int SetCurrentSlot(int slot) {
  int previous = g_table.current;
  g_table.current = slot;
  return previous;
}

int GetCurrentSlot() { return g_table.current; }
bool IsSlotUsed(int slot) { return g_table.exists[slot] != 0; }
bool IsCurrentCorrupt() { return g_table.records[g_table.current].corrupt != 0; }

// Finds a used slot: mode 0 the first, 1 the last, 2 the next after `slot`, 3 the nearest before
// it; -1 when there is none. With slots 1 and 4 used, mode 2 gives 4 from slot 1 and -1 from slot
// 4.
int FindSlot(int slot, int mode) {
  switch (mode) {
    case 0:
      for (int i = 0; i < kSaveSlots; ++i)
        if (g_table.exists[i]) return i;
      return -1;
    case 1:
      for (int i = kSaveSlots - 1; i >= 0; --i)
        if (g_table.exists[i]) return i;
      return -1;
    case 2:
      // `slot` may lie outside the table: from -3 the loop passes -2 and -1 without reading
      // `exists`, then starts at 0.
      for (int i = slot + 1; i < kSaveSlots; ++i)
        if (i >= 0 && g_table.exists[i]) return i;
      return -1;
    case 3:
      for (int i = slot - 1; i >= 0; --i)
        if (i < kSaveSlots && g_table.exists[i]) return i;
      return -1;
    default:
      return -1;
  }
}

SaveSlotRecord& GetSlotRecord(int slot) { return g_table.records[slot]; }

// The texts end inside their 64 bytes even when the image was read from a
// damaged file.
void GetSlotHeaderText1(int slot, char out[kHeaderTextBytes]) {
  std::memcpy(out, ReadSaveHeader(g_table.records[slot].image).text1, kHeaderTextBytes);
  out[kHeaderTextBytes - 1] = 0;
}

void GetSlotHeaderText2(int slot, char out[kHeaderTextBytes]) {
  std::memcpy(out, ReadSaveHeader(g_table.records[slot].image).text2, kHeaderTextBytes);
  out[kHeaderTextBytes - 1] = 0;
}

void GetSlotEndings(int slot, std::uint8_t out[kEndingFlags]) {
  std::memcpy(out, ReadSaveHeader(g_table.records[slot].image).progress, kEndingFlags);
}

std::uint8_t AnySlotHasProgress(const char* flagName) {
  int index = -1;
  for (int i = 0; i < kProgressFlags; ++i)
    if (std::strcmp(kProgressFlagNames[i], flagName) == 0) index = i;
  // A name outside the progress list counts as not reached. Otherwise the first nonzero byte among
  // the used slots is returned as stored.
  if (index < 0) return 0;
  for (int i = 0; i < kSaveSlots; ++i) {
    if (!g_table.exists[i]) continue;
    std::uint8_t b = ReadSaveHeader(g_table.records[i].image).progress[index];
    if (b) return b;
  }
  return 0;
}

void ResetToSystemState() {
  // Offset 172 is where the flag block begins, so the cursor stands at that block when
  // RestoreSystem is called.
  SaveCursorSet(g_image, kSaveHeaderBytes);
  if (g_pFlag) {
    g_pFlag->RestoreSystem();
    // Cleared after RestoreSystem, so that whatever it does to these two flags cannot outlast the
    // reset.
    g_pFlag->Set("$RESTART_A01", 0);
    g_pFlag->Set("$GAME_SKIP_FIRST", 0);
  }
}

void RestartWithCurrentSlot() { RestartGame(); }

void CommitAndRestart() {
  CommitCurrent();
  // The restart depends on the slot being read back, not on Commit's answer.
  if (ReadCurrentSlot()) RestartGame();
}

void DamageCurrentSlot(int kind) {
  if (kind < 0 || kind > 7) return;
  SaveSlotRecord& r = g_table.records[g_table.current];
  // Kind 2 writes the file three times; kind 7 makes eight passes and skips those where rand() is
  // odd.
  int repeats = kind + 1;
  for (int i = 0; i < repeats; ++i) {
    if (kind == 7 && (std::rand() & 1)) continue;
    std::memset(r.image, 0, 128);
    SaveImageHeader h = ReadSaveHeader(r.image);
    std::memcpy(h.magic, kSaveMagic, sizeof h.magic);
    h.tag = 0;
    h.crc = 0x1234;
    WriteSaveHeader(r.image, h);
    SaveSlotFileWrite(0, kSaveUnits, r.image, r.fileNumber);
  }
}

void ResetSaveSlotsForTest() {
  // Also clears `initialised`, so the next InitSlotTable scans the files again. The backup bytes
  // may stay, because a pending slot of -1 keeps them from being used.
  std::memset(&g_table, 0, sizeof g_table);
  std::memset(g_image, 0, sizeof g_image);
  g_backupExists = 0;
  g_storeIncomplete = false;
  g_pendingSlot = -1;
  g_ValidSave = 0;
}

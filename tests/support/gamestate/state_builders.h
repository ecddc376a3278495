// Fixture builders of the game state: the interned-string table and the
// place table from names, relocated into the tagged pool; slot images with
// damage of a chosen kind; system saves.  Link qd1_save, qd_globalstring.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/file/sir_block.h"
#include "framework/savefile/save_slot_file.h"
#include "framework/system/save_folder.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game/scene.h"
#include "game/game/room_data.h"
#include "game/save/save_image.h"
#include "game/save/save_slots.h"
#include "game/save/system_save.h"
#include "globalstring/global_string_table.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_source.h"
#include "texttable/sjis.h"

namespace qdtest {

inline std::string GlobalIniBytes(const std::vector<std::string>& utf8Names) {
  return globalstring::WriteGlobalStringTable(globalstring::AssignGlobalStrings(utf8Names));
}

// "etc/place.dat" from (key, display text) pairs, written in the
// relocatable-block source form.
inline std::string PlaceDatBytes(const std::vector<std::pair<std::string, std::string>>& places) {
  std::string src = "root places\nplaces:\n";
  for (size_t i = 0; i < places.size(); ++i) {
    src += "ptr d" + std::to_string(i) + "\nu32 0\nptr k" + std::to_string(i) + "\nu32 0\n";
  }
  src += "null\nu32 0\nnull\nu32 0\n";
  for (size_t i = 0; i < places.size(); ++i) {
    src += "d" + std::to_string(i) + ":\nsjis \"" + places[i].second + "\"\n";
    src += "k" + std::to_string(i) + ":\nstr \"" + places[i].first + "\"\n";
  }
  return sirtool::AssembleSirBlock(src, sirtool::SirFormat::kSir0);
}

// A block relocated in a pool block, freed with the holder.
class RelocatedBlock {
 public:
  explicit RelocatedBlock(const std::string& bytes) {
    size_t capacity = SirRelocatedSize(bytes.data(), bytes.size());
    if (capacity < bytes.size()) capacity = bytes.size();
    block_ = TaggedHeapAlloc(capacity + 1, kTagFile, "fixture");
    if (!block_) return;
    std::memcpy(block_, bytes.data(), bytes.size());
    root_ = RelocateSirBlock(block_, bytes.size(), capacity);
    end_ = static_cast<char*>(block_) + capacity;
  }
  ~RelocatedBlock() {
    if (block_) TaggedHeapFree(block_);
  }
  RelocatedBlock(const RelocatedBlock&) = delete;
  RelocatedBlock& operator=(const RelocatedBlock&) = delete;
  void* root() const { return root_; }
  void* begin() const { return block_; }
  void* end() const { return end_; }
  // Points the 8-byte reference `at` bytes from the root `past` bytes
  // beyond the block's end: a reference the writers cannot make.
  void PointPastEnd(size_t at, size_t past) {
    const std::uint64_t target = reinterpret_cast<std::uintptr_t>(static_cast<char*>(end_) + past);
    std::memcpy(static_cast<char*>(root_) + at, &target, sizeof target);
  }

 private:
  void* block_ = nullptr;
  void* root_ = nullptr;
  void* end_ = nullptr;
};

enum class SlotDamage {
  kNone,
  kShort,           // the file ends early
  kWrongMagic,      // another game's file
  kErased,          // "DRQ_NONE"
  kWrongTag,        // another language
  kBadCrc,          // the checksum does not match
  kChangedCounter,  // outside the checksum: still valid
  kFlagCount,       // 600 global flags, checksum fixed
  kFrameDepth,      // 11 local frames, checksum fixed
  kSceneCount,      // 33 scene entries, checksum fixed
  kSceneKind,       // an entry of kind 2, checksum fixed
  kPictureName,     // a layer picture name without its end, checksum fixed
  kShakePeriod,     // the second room set shakes with period 0, checksum fixed
  kObjectSymbol,    // a room object name beyond the symbols, checksum fixed
};

inline const char* SlotDamageName(SlotDamage d) {
  static const char* const names[] = {"None",      "Short",      "WrongMagic", "Erased",
                                      "WrongTag",  "BadCrc",     "ChangedCounter", "FlagCount",
                                      "FrameDepth", "SceneCount", "SceneKind",  "PictureName",
                                      "ShakePeriod", "ObjectSymbol"};
  return names[static_cast<int>(d)];
}

// Applies `damage` to a valid image (as Store and Commit leave it).
inline std::string DamageSlotImage(std::string image, SlotDamage damage) {
  auto put32 = [&](std::uint32_t at, std::uint32_t v) { std::memcpy(&image[at], &v, 4); };
  auto fixCrc = [&] { put32(8, SaveImageCrc(reinterpret_cast<const std::uint8_t*>(image.data()))); };
  const std::uint32_t flags = SavedObjects()[kSavedFlags].offset;
  const std::uint32_t scene = SavedObjects()[kSavedScene].offset;
  const std::uint32_t meta = SavedObjects()[kSavedPlace].offset;
  switch (damage) {
    case SlotDamage::kNone:
      break;
    case SlotDamage::kShort:
      image.resize(kSaveImageBytes - 128);
      break;
    case SlotDamage::kWrongMagic:
      image[4] = 'X';
      fixCrc();
      break;
    case SlotDamage::kErased:
      std::memcpy(&image[0], kSaveErasedMagic, 8);
      break;
    case SlotDamage::kWrongTag:
      put32(16, 0x20207073);
      fixCrc();
      break;
    case SlotDamage::kBadCrc:
      image[kSaveImageBytes - 1] ^= 0x5A;
      break;
    case SlotDamage::kChangedCounter:
      put32(12, 777);
      break;
    case SlotDamage::kFlagCount:
      put32(flags + offsetof(FlagTable, count), 600);
      fixCrc();
      break;
    case SlotDamage::kFrameDepth:
      put32(flags + offsetof(FlagData, local) + offsetof(FlagTable, frameDepth), 11);
      fixCrc();
      break;
    case SlotDamage::kSceneCount:
      put32(scene + offsetof(SceneData, count), 33);
      fixCrc();
      break;
    case SlotDamage::kSceneKind:
      put32(scene + offsetof(SceneData, count), 1);
      image[scene + offsetof(SceneEntry, kind)] = 2;
      fixCrc();
      break;
    case SlotDamage::kPictureName:
      std::memset(&image[meta + offsetof(MetaData, layers) + offsetof(BackgroundRecord, name)], 'a', 96);
      fixCrc();
      break;
    case SlotDamage::kShakePeriod: {
      const std::uint32_t view = SavedObjects()[kSavedRoomSet2].offset + sizeof(RoomSetData);
      image[view + offsetof(RoomViewData, shakeOn)] = 1;
      image[view + offsetof(RoomViewData, shakePeriod)] = 0;
      image[view + offsetof(RoomViewData, shakePeriod) + 1] = 0;
      fixCrc();
      break;
    }
    case SlotDamage::kObjectSymbol: {
      const std::uint32_t names = SavedObjects()[kSavedRoomSet1].offset + sizeof(RoomSetData) + sizeof(RoomViewData);
      image[names + 6] = '\xFF';
      image[names + 7] = '\xFF';
      fixCrc();
      break;
    }
  }
  return image;
}

// A valid image with the header alone (no modules): what Commit writes.
inline std::string BareSlotImage(std::int32_t counter = 1) {
  std::string image(kSaveImageBytes, '\0');
  SaveImageHeader h{};
  std::memcpy(h.magic, kSaveMagic, 8);
  h.tag = kEnglishTag;
  h.counter = counter;
  std::memcpy(&image[0], &h, sizeof h);
  std::uint32_t crc = SaveImageCrc(reinterpret_cast<const std::uint8_t*>(image.data()));
  std::memcpy(&image[8], &crc, 4);
  return image;
}

// Writes the bytes as the slot's file in the save folder (any length).
inline void WriteSlotFile(int slot, const std::string& bytes) {
  std::ofstream out(SaveFilePath(SaveSlotFileName(slot)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

// The bytes of a system save; the CRC is computed unless `crc` is given.
inline std::string SystemSaveBytes(SystemOptions o, const std::uint32_t* crc = nullptr) {
  o.tag = o.tag ? o.tag : kEnglishTag;
  std::string bytes(sizeof o, '\0');
  std::memcpy(&bytes[0], &o, sizeof o);
  std::uint32_t c = crc ? *crc : SaveCrc32(bytes.data() + 8, static_cast<std::uint32_t>(sizeof o - 8));
  std::memcpy(&bytes[4], &c, 4);
  return bytes;
}

}  // namespace qdtest

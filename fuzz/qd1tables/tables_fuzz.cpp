// Input: one byte choosing the table (its value mod 7), then a relocatable
// block.
//   0: "etc/global.ini" through the interned-string loader, then IdOf of
//      a few names and of the input itself;
//   1: "etc/place.dat" through the place-table loader and its lookups;
//   2: "etc/chara.dat": every record's fields, lookups and name sides;
//   3: "etc/pose.dat" beside a fixed character table: pictures, poses,
//      offsets and placements;
//   4: a picture's ".meta": origin and parts;
//   5: "etc/staff.dat": a whole roll on a fast clock under a frame budget;
//   6: "etc/room.dat": the escape rooms and their page arithmetic.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file/sir_block.h"
#include "game/chara/chara_motion.h"
#include "game/chara/total_chara.h"
#include "game/novel/staff_roll.h"
#include "game/screen/escape_rooms.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "globalstring/global_string_table.h"
#include "ruz/tagged_heap.h"
#include "sir/sir_source.h"

namespace {

// Two characters, "&HERO" and "&ANNA", followed by a stretch of zeros. Poses also loads this text
// as its fixed character table, so a change here alters that case as well.
const char kCharaSeed[] =
    "root t\nt:\n"
    "ptr k0\nptr n0\nptr k0\nu32 0\ni32 0\nptr s0\n"
    "ptr k1\nptr n1\nptr k0\nu32 0\ni32 1\nptr s1\n"
    "zero 40\n"
    "k0:\nstr \"&HERO\"\nn0:\nstr \"Hero\"\nk1:\nstr \"&ANNA\"\nn1:\nstr \"Anna\"\n"
    "s0:\nstr \"-\"\ns1:\nstr \"SE_TALK\"\n";
// The pose list hangs on the key "&ANNA", which is also the second key in kCharaSeed. The two must
// stay equal for these poses to belong to a character.
const char kPoseSeed[] =
    "root p\np:\nptr k1\ni32 5\ni32 -7\nptr l\nzero 24\n"
    "l:\nptr e0\nu32 0\ni32 0\ni32 3\ni32 4\nptr e1\nu32 0\ni32 3\ni32 0\ni32 0\nzero 24\n"
    "k1:\nstr \"&ANNA\"\ne0:\nstr \"anna_a\"\ne1:\nstr \"anna_walk\"\n";
const char kMetaSeed[] =
    "root m\nm:\nzero 24\ni32 40\ni32 50\nptr parts\nparts:\n"
    "ptr n1\ni32 1\ni32 2\ni32 3\ni32 4\ni32 5\ni32 6\nzero 32\nn1:\nstr \"eye2\\n\"\n";
const char kRoomSeed[] =
    "root g\ng:\nptr n\nu32 0\nptr r\nu32 0\nptr t\nu32 0\nptr r\nu32 0\nnull\nu32 0\nnull\nu32 0\n"
    "r:\nptr l\nu32 0\nptr x\nu32 0\nptr f\nu32 0\nptr p\nu32 0\nptr k\nu32 0\nnull\nu32 0\nzero 48\n"
    "n:\nstr \"A\"\nt:\nsjis \"テスト\"\nl:\nstr \"A01\"\nx:\nstr \"Hall\"\nf:\nstr \"$PASS_STAGE_A01\"\n"
    "p:\nstr \"view\"\nk:\nstr \"locked\"\n";
// The doubled backslashes leave the escape sequences in the source text for the SIR assembler to
// read, instead of having C++ turn them into bytes.
const char kStaffSeed[] =
    "root r\nr:\nptr n\nptr t\nzero 16\nt:\nptr a\nptr b\nptr c\nptr d\nptr e\nzero 8\n"
    "n:\nstr \"Roll\"\na:\nstr \"[S] 200\"\nb:\nstr \"[A] Cast\"\n"
    "c:\nstr \"Role\\x87\\x40Name\"\nd:\nstr \"[L] 40\"\ne:\nstr \"[E]\"\n";

// Stands in for the screen and the clock of a staff roll. The caller advances now by hand, and a
// text's width is simply its byte count, so no font is needed.
struct FastRoll final : IRollOutput {
  double Now() override { return now; }
  void MakeBox() override {}
  void DeleteBox() override {}
  void ScrollBox(std::int32_t) override {}
  void SetLayerOffset(float, float) override {}
  std::int32_t TextWidth(bool, const char* text) override { return static_cast<std::int32_t>(std::strlen(text)); }
  void Print(bool, std::int32_t, std::int32_t, const char* text) override {
    // The longest text accepted is 511 bytes, which with its terminator fills 512.
    if (std::strlen(text) >= 512) std::abort();
  }
  double now = 0;
};

void Characters(const void* root, const void* begin, const void* end) {
  CTotalChara total;
  total.TakeTables(root, begin, end, nullptr, nullptr, nullptr);
  const CharaTables& t = total.Tables();
  if (t.Count() < 0 || t.Count() > kCharaRecords) std::abort();
  // Runs from one before the first record to one past kCharaRecords, so the accessors must also
  // cope with indexes outside the table. A null text means there is nothing to look up.
  for (int i = -1; i <= kCharaRecords + 1; ++i) {
    for (const char* s : {t.Key(i), t.DisplayName(i), t.SideKey(i), t.Sound(i)}) {
      // The length is thrown away; the call is there to read each text up to its terminator.
      if (s) (void)std::strlen(s);
    }
    (void)t.Layer(i);
    if (const char* key = t.Key(i)) {
      // Only the range is checked, not that index equals i, because two records may carry the same
      // key and the lookup can return just one of them.
      const int index = total.FindIndex(key);
      if (index < 0 || index >= t.Count()) std::abort();
      total.SetNameSide(key, i);
      (void)total.IsNameLeft(key);
    }
    if (const char* name = t.DisplayName(i)) (void)total.FindByDisplayName(name);
  }
  (void)total.IsNameLeft("&halvik");
}

// Checks a pose table against characters that never vary. The character block is built on the
// first call and kept for the whole process, so it is not freed here, and only the pose table
// comes from the input.
void Poses(const void* root, const void* begin, const void* end) {
  static std::string chara = sirtool::AssembleSirBlock(kCharaSeed, sirtool::SirFormat::kSir0);
  static void* charaBlock = nullptr;
  static void* charaRoot = nullptr;
  static size_t charaBytes = 0;
  if (!charaBlock) {
    // Relocation works in place and may need more room than the file takes, so the block is
    // allocated at the relocated size and RelocateSirBlock gets both sizes.
    charaBytes = SirRelocatedSize(chara.data(), chara.size());
    charaBlock = TaggedHeapAlloc(charaBytes, kTagFile, "fuzz chara");
    std::memcpy(charaBlock, chara.data(), chara.size());
    charaRoot = RelocateSirBlock(charaBlock, chara.size(), charaBytes);
  }
  CharaTables t;
  t.TakeCharacters(charaRoot, charaBlock, static_cast<char*>(charaBlock) + charaBytes);
  t.TakePoses(root, begin, end);
  const std::int32_t scroll[2] = {0, 0};
  // The fixed table names characters 0 and 1, so 2 asks for what lies after them.
  for (int chara = 0; chara < 3; ++chara) {
    // The numbers sit on both sides of 50 and 200, with a negative one and the largest signed
    // 16-bit value as extremes.
    for (int pose : {0, 1, 2, 49, 50, 51, 101, 199, 200, 201, 260, -1, 32767}) {
      for (int frame = -1; frame < 3; ++frame) {
        char out[kPictureNameBytes];
        t.GetPicture(out, sizeof out, chara, pose, frame);
        // The result of GetPicture is not looked at, so out must hold a terminated string even
        // when no picture is found.
        if (std::strlen(out) >= kPictureNameBytes) std::abort();
      }
      PoseEntry e;
      if (t.GetPose(chara, pose, &e) && !e.name) std::abort();
      std::int32_t x = 0, y = 0;
      t.GetOffset(chara, &x, &y);
      (void)PlaceCharacter(e.closeX, e.closeY, scroll, IsCloseUp(pose), x, y, e.frames, x);
    }
  }
}

void Meta(const void* root, const void* begin, const void* end) {
  PictureMeta m;
  if (!m.Take(root, begin, end)) return;
  MetaPart p;
  for (int f = 0; f < 4; ++f) {
    (void)m.FindPart("eye", f, &p);
    (void)m.FindPart("mouth", f, &p);
  }
}

// Each label gets a fresh roll and clock. The result of Take is ignored, so Step must also cope
// with a roll that refused its table. A roll that never reports its end stops after 2000 steps,
// when the clock has reached 60000.
void Staff(const void* root, const void* begin, const void* end) {
  for (const char* label : {":Roll", ":BEnding"}) {
    StaffRoll roll;
    (void)roll.Take(root, begin, end, label);
    FastRoll out;
    for (int frame = 0; frame < 2000; ++frame) {
      if (roll.Step(out)) break;
      out.now += 30.0;
    }
  }
}

void Rooms(const void* root, const void* begin, const void* end) {
  // With no output array and a capacity of 0 this call only counts. The lowest count allowed is
  // -1, which is handled below as no rooms.
  const std::int32_t n = ReadEscapeRooms(root, begin, end, nullptr, 0);
  if (n < -1) std::abort();
  std::vector<EscapeRoom> rooms(static_cast<size_t>(n > 0 ? n : 0));
  // A smaller capacity writes only what fits; the count stays the same.
  if (ReadEscapeRooms(root, begin, end, rooms.data(), n / 2) != n) std::abort();
  // The full read comes after the half read so that every element is filled before the pointer
  // checks: for 5 rooms the half read has space for only 2. For -1 the capacities passed are 0 and
  // then -1, and both calls must still return -1.
  if (ReadEscapeRooms(root, begin, end, rooms.data(), n) != n) std::abort();
  const char* b = static_cast<const char*>(begin);
  const char* e = static_cast<const char*>(end);
  for (const EscapeRoom& r : rooms) {
    for (const char* text : {r.label, r.text, r.flag, r.preview, r.locked}) {
      // All five texts must be non-null and start inside the block, so a reader that left one
      // unset would abort here.
      if (!text || text < b || text >= e) std::abort();
      // The sum is the address of the terminator. It may be the last byte of the block, but not
      // end itself.
      if (text + std::strlen(text) >= e) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma expression starts the heap once per process, on the first input; later inputs reuse
  // it.
  static const bool started = (TaggedHeapStartUp(), true);
  (void)started;
  if (size < 1) return 0;
  const int kind = data[0] % 7;
  const bool places = kind == 1;
  ++data;
  --size;
  size_t capacity = SirRelocatedSize(data, size);
  // The memcpy below writes size bytes, so the capacity may not be smaller, whatever relocated
  // size the input yields.
  if (capacity < size) capacity = size;
  // The extra byte keeps the request above zero for an empty block. It lies beyond end, so the
  // loaders are not told of it.
  void* block = TaggedHeapAlloc(capacity + 1, kTagFile, "fuzz");
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  void* root = RelocateSirBlock(block, size, capacity);
  const char* end = static_cast<const char*>(block) + capacity;
  // A null root skips every loader, leaving only the free and the hash at the bottom.
  if (root && kind >= 2) {
    if (kind == 2) Characters(root, block, end);
    if (kind == 3) Poses(root, block, end);
    if (kind == 4) Meta(root, block, end);
    if (kind == 5) Staff(root, block, end);
    if (kind == 6) Rooms(root, block, end);
  } else if (root) {
    if (places) {
      CMeta* meta = static_cast<CMeta*>(IMeta::Create());
      if (!meta) std::abort();
      if (meta->TakePlaceTable(root, block, end)) {
        for (const char* key : {"ROOM_A", "NONE", "", "\x82\xA0"}) {
          // Keys that are absent, such as "NONE" or the empty one, must still give a non-null
          // text.
          if (!meta->FindPlaceText(key)) std::abort();
        }
        meta->SetHeaderTexts("ROOM_A", "ROOM_B");
        if (std::strlen(meta->header1) >= kHeaderTextBytes) std::abort();
      }
      IMeta* m = meta;
      IMeta::Destroy(m);
    } else {
      CGlobalString strings;
      if (strings.LoadTable(root, block, end)) {
        for (const char* name : {"$A", "~START", "", "\x82\xA0"}) {
          GlobalStringId id = strings.IdOf(name);
          const char* text = strings.TextOf(id);
          // An id of 0 is accepted without a look at its text; any other id must lead back to
          // exactly the name that was asked for.
          if (id != 0 && (!text || std::strcmp(text, name) != 0)) std::abort();
        }
      }
    }
  }
  // Comes after meta is destroyed and strings has left its scope, because both were given pointers
  // into this block.
  TaggedHeapFree(block);
  // Built from the untouched input, since block is already freed. At most 64 bytes are copied, and
  // c_str makes the hash stop at the first zero byte among them.
  std::string name(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  (void)GlobalStringHash(name.c_str());
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  const std::string strings = globalstring::WriteGlobalStringTable(
      globalstring::AssignGlobalStrings({"$A", "~START", "$PASS_STAGE_A11", "かぎ"}));
  // The key "ROOM_A" is one that the place-table case looks up, so this seed reaches a successful
  // lookup as well as the failing ones.
  const std::string places = sirtool::AssembleSirBlock(
      "root t\nt:\nptr d0\nu32 0\nptr k0\nu32 0\nnull\nu32 0\nnull\nu32 0\nd0:\nstr \"Hall\"\nk0:\nstr \"ROOM_A\"\n",
      sirtool::SirFormat::kSir0);
  auto sir = [](const char* source) { return sirtool::AssembleSirBlock(source, sirtool::SirFormat::kSir0); };
  // The leading byte selects the table and must match the kind numbers above. The
  // count-and-character constructor is needed for 0, since a "\0" literal would convert to an
  // empty string.
  return {std::string(1, '\0') + strings,         std::string(1, '\1') + places,
          std::string(1, '\2') + sir(kCharaSeed), std::string(1, '\3') + sir(kPoseSeed),
          std::string(1, '\4') + sir(kMetaSeed),  std::string(1, '\5') + sir(kStaffSeed),
          std::string(1, '\6') + sir(kRoomSeed)};
}

// The character tables: "etc/chara.dat" (40-byte records ended by a null
// key: key, display name, the key deciding the name side, draw layer, talk
// sound), "etc/pose.dat" (24-byte records ended by a null key: character
// key, picture offsets, pose list) and a picture's ".meta" (origin and named
// parts).  Every walk stays inside its block; what lies outside counts as
// absent.  Character indexes stay below 40; index 0 means no character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/chara/block_view.h"

constexpr std::size_t kCharaRecordBytes = 40;
constexpr std::size_t kPoseRecordBytes = 24;
constexpr std::size_t kPoseEntryBytes = 24;
constexpr std::size_t kMetaRootBytes = 36;
constexpr std::size_t kMetaPartBytes = 32;
constexpr std::size_t kPictureNameBytes = 96;

struct PoseEntry {
  const char* name;  // picture name
  std::int32_t frames;  // 0: still picture
  std::int32_t closeX, closeY;
};

class CharaTables {
 public:
  // Takes relocated blocks; a null root leaves the table empty.
  void TakeCharacters(const void* root, const void* begin, const void* end);
  void TakePoses(const void* root, const void* begin, const void* end);

  int Count() const { return count_; }
  // Fields of record `index` (null or 0 when outside the table or block).
  const char* Key(int index) const;
  const char* DisplayName(int index) const;
  const char* SideKey(int index) const;
  std::int32_t Layer(int index) const;
  const char* Sound(int index) const;

  // Index of the record whose key equals `key`; 0 when absent.
  int FindIndex(const char* key) const;
  // Index of the record whose display name equals `name`; 0 when absent.
  int FindByDisplayName(const char* name) const;

  // The pose list entry for pose mod 50 (close-ups: pose - 200); a
  // character without a pose record uses the first record's first entry.
  // False when the list has no such entry (a null-named entry ends it).
  bool GetPose(int chara, int pose, PoseEntry* out) const;
  // "name" or "name_%02d" (frame >= 0) into `out` (at most 95 characters);
  // empty when there is no entry.
  void GetPicture(char* out, std::size_t size, int chara, int pose, int frame) const;
  // The picture offsets of the character's pose record (0, 0 without one).
  void GetOffset(int chara, std::int32_t* x, std::int32_t* y) const;

 private:
  const char* CharaRecord(int index) const;
  const char* PoseRecordOf(int chara, bool* matched) const;

  BlockView charas_;
  const void* charaRoot_ = nullptr;
  int count_ = 0;
  BlockView poses_;
  const void* poseRoot_ = nullptr;
};

// A picture's ".meta": origin and the named parts drawn over it.
struct MetaPart {
  std::int32_t srcX, srcY, width, height;
  std::int32_t dstX, dstY;
};
class PictureMeta {
 public:
  bool Take(const void* root, const void* begin, const void* end);
  void Clear() { *this = PictureMeta(); }
  bool Loaded() const { return root_ != nullptr; }
  std::int32_t OriginX() const;
  std::int32_t OriginY() const;
  // The part named `base` + `number` (names end with a line feed, compared
  // up to it).
  bool FindPart(const char* base, int number, MetaPart* out) const;

 private:
  BlockView block_;
  const char* root_ = nullptr;
};

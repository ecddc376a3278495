// The pad cursor of the timeline player: the key-warp table
// "etc/keywarp.dat" and the choice of the clickable picture a pad direction
// moves the pointer to.  The player gathers the candidates (pictures whose
// instance has a press handler) with their targets; ChooseFlashCursor picks
// one by the scene's warp entries, else by the nearest picture in the
// pressed direction.  A damaged key-warp file gives no warp entries at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/chara/block_view.h"
#include "game/screen/table_loader.h"

// Pad directions in the order the buttons are tested.
enum FlashDirection : int { kFlashLeft = 0, kFlashRight = 1, kFlashUp = 2, kFlashDown = 3, kFlashNoDirection = -1 };

// The direction of the pad buttons triggered this frame (PadState.triggered
// bits); when several are triggered the last of left, right, up, down wins.
int FlashCursorDirection(std::uint32_t triggered);

// One warp entry: a picture's short name and its neighbours by direction
// (null when the file names none).  "-" means no neighbour; a left
// neighbour "x" takes the picture out of the geometric search.
struct FlashWarpEntry {
  const char* name = nullptr;
  const char* neighbour[4] = {};
};

// "etc/keywarp.dat": scene records (16 bytes: scene name with its leading
// '~', reference to its warp entries) ended by a null name; warp entries of
// 40 bytes (short name, then the left, right, up and down neighbours) ended
// by a null name.  The whole table is checked when it is read.
class FlashKeyWarp {
 public:
  // Reads the file into a pool block; false (one log line, no warp
  // entries) when it is missing or damaged.
  bool Load(const char* path = "etc/keywarp.dat");
  // Checks a relocated table lying in [begin, end) without owning it; false
  // (and no warp entries) when damaged.
  bool Attach(const void* root, const void* begin, const void* end);
  void Release();

  // The warp entries of `scene` (its name with the leading '~') from the
  // first scene record of that name; empty when there is none.
  std::vector<FlashWarpEntry> Find(const char* scene) const;

 private:
  CTableLoader file_;
  BlockView view_;
  const char* root_ = nullptr;  // null: no warp entries
};

// Checks a relocated key-warp table: every record, reference and text lies
// inside the block and every array is terminated.  The number of scene
// records, or -1 when damaged.
int CheckFlashKeyWarp(const void* root, const void* begin, const void* end);

// A picture the cursor may move to: its short name (the last component of
// the definition's path) and its target point.
struct FlashCursorCandidate {
  const char* shortName = "";
  std::int32_t x = 0, y = 0;
};

struct FlashCursorPoint {
  std::int32_t x = 0, y = 0;
};

// Whether the instance carrying a press handler may take the cursor in
// `scene`: a local alpha other than 0 (any alpha in "~calculator"), and in
// the locking-device, baccarat and tricking-picture scenes a top flag of 0.
bool FlashCursorAllowed(const char* scene, std::int32_t localAlpha, std::int32_t topFlag);
// Whether a candidate's shape point is taken with the polygon flag on (every
// scene but "~B11_piano").
bool FlashCursorUsesPolygon(const char* scene);
// The per-scene target changes by short name (arrows, gear plates, chests,
// piano keys); other pictures keep their target.
void ApplyFlashTargetChange(const char* scene, const char* shortName, std::int32_t& x, std::int32_t& y);

// The candidate the cursor at `p` moves to for `direction`, or -1 when it
// does not move.  The current candidate is the last whose target equals `p`;
// its warp entry's neighbour for the direction (unless absent, "-" or not a
// candidate with target y <= 544) wins; otherwise the nearest candidate
// within 60 degrees of the direction, more than 3 pixels away, with target
// y <= 544 and no "x" left neighbour, the cross axis weighing four times
// (in "~A51_final" up and down weigh it 2 or 1 by the side of the screen).
// Distances are computed without overflow for any int32 targets.
int ChooseFlashCursor(const std::vector<FlashCursorCandidate>& candidates, FlashCursorPoint p, int direction,
                      const char* scene, const std::vector<FlashWarpEntry>& warp);

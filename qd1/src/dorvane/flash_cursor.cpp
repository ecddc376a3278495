/*
 * Moves the pad pointer between clickable pictures, first by a table of fixed neighbours and then
 * by geometry. Load passes the file's block to Attach, which accepts it only after
 * CheckFlashKeyWarp has walked it all; Find relies on that walk and copies out one scene's
 * entries. Those entries hold text pointers, not strings, so they must not be used after Release
 * or another Load. ChooseFlashCursor keeps no state: the caller supplies the candidates, with
 * their targets already adjusted, and the entries from Find.
 */
#include "dorvane/flash_cursor.h"

#include <cstring>

#include "framework/input/pad.h"
#include "framework/system/log.h"

namespace {

constexpr std::size_t kSceneRecordBytes = 16;
constexpr std::size_t kWarpEntryBytes = 40;
// Largest y a target may have; y grows downwards, so this is the lowest place on the screen.
constexpr std::int32_t kLowestTargetY = 544;

// A null on either side never matches, not even another null, so absent neighbours need no test of
// their own.
bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool OneOf(const char* scene, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (Same(scene, n)) return true;
  }
  return false;
}

// A reference field that is either null or a text terminated inside the block.
bool TextOrNull(const BlockView& view, const char* record, std::size_t offset) {
  return BlockView::Word(record, offset) == 0 || view.Text(record, offset);
}

// The number of entries of the warp array at `first`, or -1 when damaged.
int CheckWarpEntries(const BlockView& view, const char* first) {
  // The record is checked before its first word is read, so an array without a terminator ends in
  // -1 at the block's edge. Two entries and a terminator give 2.
  for (std::size_t i = 0;; ++i) {
    const char* e = view.Record(first, i, kWarpEntryBytes);
    if (!e) return -1;
    if (BlockView::Word(e, 0) == 0) return static_cast<int>(i);
    for (std::size_t offset = 0; offset < kWarpEntryBytes; offset += 8) {
      if (!TextOrNull(view, e, offset)) return -1;
    }
  }
}

// Squares and sums of coordinate differences of int32 points exceed 64 bits.
__extension__ typedef __int128 Wide;

struct Direction {
  int x, y;
};
// Indexed by FlashDirection, so the order must stay left, right, up, down.
constexpr Direction kDirections[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

}  // namespace

int FlashCursorDirection(std::uint32_t triggered) {
  int direction = kFlashNoDirection;
  if (triggered & kPadLeft) direction = kFlashLeft;
  if (triggered & kPadRight) direction = kFlashRight;
  if (triggered & kPadUp) direction = kFlashUp;
  if (triggered & kPadDown) direction = kFlashDown;
  return direction;
}

// A table holding just the terminator gives 0 and is accepted; a scene whose entry reference is
// null is valid too.
int CheckFlashKeyWarp(const void* root, const void* begin, const void* end) {
  const BlockView view(begin, end);
  const char* first = static_cast<const char*>(root);
  for (std::size_t i = 0;; ++i) {
    const char* r = view.Record(first, i, kSceneRecordBytes);
    if (!r) return -1;
    if (BlockView::Word(r, 0) == 0) return static_cast<int>(i);
    if (!view.Text(r, 0)) return -1;
    const char* entries = BlockView::Ref(r, 8);
    if (entries && CheckWarpEntries(view, entries) < 0) return -1;
  }
}

bool FlashKeyWarp::Load(const char* path) {
  // Drops the old table first, so a failed load leaves no entries from it.
  Release();
  if (!file_.Load(path)) return false;
  if (!Attach(file_.Root(), file_.View().begin(), file_.View().end())) {
    LogFile("\tKey-warp table %s damaged: no warp entries\n", path);
    file_.Release();
    return false;
  }
  return true;
}

bool FlashKeyWarp::Attach(const void* root, const void* begin, const void* end) {
  // Cleared before the check, so that Find returns nothing after a refused table.
  root_ = nullptr;
  view_ = BlockView();
  if (!root || CheckFlashKeyWarp(root, begin, end) < 0) return false;
  view_ = BlockView(begin, end);
  root_ = static_cast<const char*>(root);
  return true;
}

void FlashKeyWarp::Release() {
  root_ = nullptr;
  view_ = BlockView();
  file_.Release();
}

std::vector<FlashWarpEntry> FlashKeyWarp::Find(const char* scene) const {
  std::vector<FlashWarpEntry> found;
  if (!root_ || !scene) return found;
  for (std::size_t i = 0;; ++i) {
    const char* r = view_.Record(root_, i, kSceneRecordBytes);
    if (!r || BlockView::Word(r, 0) == 0) return found;
    // Text is compared without a null test because Attach has already checked each scene name.
    if (std::strcmp(view_.Text(r, 0), scene) != 0) continue;
    const char* entries = BlockView::Ref(r, 8);
    for (std::size_t k = 0; entries; ++k) {
      const char* e = view_.Record(entries, k, kWarpEntryBytes);
      if (!e || BlockView::Word(e, 0) == 0) break;
      FlashWarpEntry entry;
      entry.name = view_.Text(e, 0);
      for (int d = 0; d < 4; ++d) entry.neighbour[d] = view_.Text(e, 8 + 8 * static_cast<std::size_t>(d));
      found.push_back(entry);
    }
    // Stops at the first record of this name, even if it had no entries; later duplicates are not
    // reached.
    return found;
  }
}

bool FlashCursorAllowed(const char* scene, std::int32_t localAlpha, std::int32_t topFlag) {
  if (localAlpha == 0 && !Same(scene, "~calculator")) return false;
  if (topFlag != 0 && OneOf(scene, {"~B32_lockingDevice1", "~B32_lockingDevice2", "~B12_baccarat",
                                    "~B12_exitLockingDevice1", "~B12_exitLockingDevice2", "~A11_trickingPicture"})) {
    return false;
  }
  return true;
}

bool FlashCursorUsesPolygon(const char* scene) { return !Same(scene, "~B11_piano"); }

void ApplyFlashTargetChange(const char* scene, const char* shortName, std::int32_t& x, std::int32_t& y) {
  struct Change {
    const char* scene;
    const char* name;
    std::int32_t dx, dy;
  };
  static const Change kChanges[] = {
      {"~C32_brainWaves2", "arrowl", -48, 0},        {"~C32_brainWaves2", "arrowr", 48, 0},
      {"~B31_gear", "icon_cangeplate_ul", -28, -20}, {"~B31_gear", "icon_cangeplate_ur", 28, -20},
      {"~B31_gear", "icon_cangeplate_lr", 0, 24},    {"~A21_tarkVelo", "icon_cangeplate_lr", 0, 24},
      {"~A21_tarkVelo", "t_chest", -10, 0},          {"~A21_tarkVelo", "v_chest", -10, 0},
  };
  // The first matching row ends the function. In "~C32_brainWaves2" an "arrowl" target at (100,
  // 200) becomes (52, 200).
  for (const Change& c : kChanges) {
    if (Same(scene, c.scene) && Same(shortName, c.name)) {
      x += c.dx;
      y += c.dy;
      return;
    }
  }
  static const char kKey[] = "icon_keyboard_";
  if (Same(scene, "~B11_piano") && shortName && std::strncmp(shortName, kKey, sizeof kKey - 1) == 0) {
    const char* digit = shortName + sizeof kKey - 1;
    // Exactly one digit from 0 to 7 may follow: "icon_keyboard_7" moves down 60, while
    // "icon_keyboard_8" and "icon_keyboard_10" stay.
    if (digit[0] >= '0' && digit[0] <= '7' && digit[1] == 0) y += 60;
  }
}

int ChooseFlashCursor(const std::vector<FlashCursorCandidate>& candidates, FlashCursorPoint p, int direction,
                      const char* scene, const std::vector<FlashWarpEntry>& warp) {
  // Both kDirections and neighbour are indexed by direction, so kFlashNoDirection has to leave
  // here.
  if (direction < kFlashLeft || direction > kFlashDown) return -1;
  const int count = static_cast<int>(candidates.size());
  int current = -1;
  for (int i = 0; i < count; ++i) {
    // Needs exact equality, so p should be a target as the candidates carry it. Without a match
    // the warp entries give no jump and the search starts from p.
    if (candidates[i].x == p.x && candidates[i].y == p.y) current = i;
  }
  if (current >= 0) {
    for (const FlashWarpEntry& e : warp) {
      if (!Same(e.name, candidates[current].shortName)) continue;
      const char* next = e.neighbour[direction];
      if (next && std::strcmp(next, "-") != 0) {
        int chosen = -1;
        for (int i = 0; i < count; ++i) {
          if (Same(candidates[i].shortName, next) && candidates[i].y <= kLowestTargetY) chosen = i;
        }
        if (chosen >= 0) return chosen;
      }
      // Only the first entry with this name counts; if its neighbour is unusable, the geometric
      // search below decides.
      break;
    }
  }

  const Direction dir = kDirections[direction];
  const bool vertical = direction == kFlashUp || direction == kFlashDown;
  const bool finalScene = Same(scene, "~A51_final");
  int best = -1;
  Wide bestScore = 0;
  for (int i = 0; i < count; ++i) {
    const FlashCursorCandidate& c = candidates[i];
    if (c.y > kLowestTargetY) continue;
    const std::int64_t dx = std::int64_t{c.x} - p.x;
    const std::int64_t dy = std::int64_t{c.y} - p.y;
    const Wide dx2 = Wide{dx} * dx;
    const Wide dy2 = Wide{dy} * dy;
    const Wide d2 = dx2 + dy2;
    // Leaves out the current picture and those practically on top of it.
    if (d2 <= 9) continue;
    // dot / sqrt(d2) > 0.5, exactly: dot > 0 and 4 dot^2 > d2.
    const std::int64_t dot = dir.x * dx + dir.y * dy;
    // The sign test comes first because squaring loses it. Pressing right, an offset of (10, 17)
    // passes with 400 > 389, while (10, 18) fails with 400 <= 424.
    if (dot <= 0 || 4 * Wide{dot} * dot <= d2) continue;
    bool excluded = false;
    for (const FlashWarpEntry& e : warp) {
      // An "x" counts for all four directions, but a warp neighbour can still lead to this
      // picture.
      if (Same(e.name, c.shortName) && Same(e.neighbour[kFlashLeft], "x")) excluded = true;
    }
    if (excluded) continue;
    Wide score;
    if (!vertical) {
      // Favours straight moves over nearer diagonal ones: pressing right, (50, 0) scores 2500 and
      // beats (30, 25) with 3400.
      score = dx2 + 4 * dy2;
    } else if (finalScene) {
      // Sideways drift towards x = 550 costs double. From x = 600 going down, (-10, 20) scores 600
      // and (10, 20) scores 500, so the outer one wins.
      const bool towardCentre = (p.x > 550 && dx <= 0) || (p.x <= 550 && dx >= 0);
      score = dy2 + (towardCentre ? 2 : 1) * dx2;
    } else {
      score = dy2 + 4 * dx2;
    }
    // On equal scores the earlier candidate stays.
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

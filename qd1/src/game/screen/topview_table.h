// The top views' table ("etc/camera.dat"): per script (named without its
// first character) 36-byte entries of caption, top-view picture, room-view
// name (without its first character), the camera icon's place in the
// 256 x 192 layout space and its number.  Walked inside its block.
#pragma once

#include <cstdint>

#include "game/chara/block_view.h"

struct TopViewEntry {
  const char* caption;
  const char* picture;
  const char* view;
  std::int32_t x, y;
  std::int32_t icon;
};

// The entry for `scriptName` and `viewName` (both with their first
// character): the last record of the script, in it the first entry of the
// view, else the first entry of the view's name cut before its first "■";
// false when none matches.
bool FindTopViewEntry(const BlockView& view, const char* root, const char* scriptName, const char* viewName,
                      TopViewEntry* out);

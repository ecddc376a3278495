// Where ink lies in a frame read back by the game harness: the rows of a
// rectangle that hold pixels a predicate picks, and how far a line of words
// reaches below its baseline.  Predicates take a pixel's red, green, blue.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "support/qd1game/game_harness.h"

namespace qdtest {

// The first and last rows of (x0..x1) x (y0..y1) that hold a pixel `is`
// picks; -1 when none.
template <typename Is>
std::pair<int, int> RowsWith(const FramePicture& p, int x0, int x1, int y0, int y1, Is is) {
  std::pair<int, int> rows{-1, -1};
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const std::uint8_t* c = p.At(x, y);
      if (is(int{c[0]}, int{c[1]}, int{c[2]})) {
        if (rows.first < 0) rows.first = y;
        rows.second = y;
        break;
      }
    }
  return rows;
}

// How far a line of words in (x0..x1) x (y0..y1) reaches below its
// baseline: the lowest row `is` picks in the deepest column minus that of
// the median column (the letters standing on the baseline); 0 without ink.
template <typename Is>
int TailBelowBaseline(const FramePicture& p, int x0, int x1, int y0, int y1, Is is) {
  std::vector<int> lowest;
  for (int x = x0; x <= x1; ++x) {
    int low = -1;
    for (int y = y0; y <= y1; ++y) {
      const std::uint8_t* c = p.At(x, y);
      if (is(int{c[0]}, int{c[1]}, int{c[2]})) low = y;
    }
    if (low >= 0) lowest.push_back(low);
  }
  if (lowest.empty()) return 0;
  std::sort(lowest.begin(), lowest.end());
  return lowest.back() - lowest[lowest.size() / 2];
}

// White letters: the core of the sample's text, not its outline.
inline bool WhiteInk(int r, int g, int b) { return r > 230 && g > 230 && b > 230; }

}  // namespace qdtest

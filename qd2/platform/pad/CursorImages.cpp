// The two cursor pictures: an arrow (101, button released) and the same
// arrow pressed in (102).
#include "SysCursor.h"

namespace {

const char* const kReleased[] = {
    "#           ", "##          ", "#.#         ", "#..#        ", "#...#       ", "#....#      ",
    "#.....#     ", "#......#    ", "#.......#   ", "#........#  ", "#.....#####", "#..#..#     ",
    "#.# #..#    ", "##  #..#    ", "#    #..#   ", "     ####   ",
};
const char* const kPressed[] = {
    "            ", "            ", "  #         ", "  ##        ", "  #.#       ", "  #..#      ",
    "  #...#     ", "  #....#    ", "  #.....#   ", "  #......#  ", "  #...####  ", "  #.#..#    ",
    "  ## #..#   ", "  #   #..#  ", "       ##   ", "            ",
};

}  // namespace

// The 16 is the row count of each picture, and the last two numbers match the column and row of
// the arrow's tip. The released tip is at 0, 0; the pressed picture starts two cells further right
// and down, hence 2, 2.
void RegisterCursorImages() {
  compat::win32::RegisterCursorResource({101, kReleased, 16, 0, 0});
  compat::win32::RegisterCursorResource({102, kPressed, 16, 2, 2});
}

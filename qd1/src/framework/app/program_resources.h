// The resources the program carries (made from demo/qd1/resources/ by the
// qdres tool into the qd1_resources library): the window icon and the two
// mouse cursors, loaded through LoadImageA once registered.
#pragma once

constexpr int kWindowIconResource = 101;
constexpr int kNormalCursorResource = 102;
constexpr int kPressedCursorResource = 103;

// Registers every resource (the program start does, first).
void RegisterProgramResources();

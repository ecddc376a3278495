// The game's mouse cursor: one of two images (101 released, 102 pressed)
// shown while the pointer is inside the window's client area, or no cursor
// while the input object has hidden it.  Refreshed every pass, so a cursor
// another component set is put right again.
#pragma once

#include "win32/cursor.h"

class SysCursor {
 public:
  void Load(HWND window);
  void Refresh();
  void Select(int index) { Current = index; }
  void Destroy();

  bool Visible = true;
  int Current = 0;

 private:
  HWND Window = nullptr;
  HCURSOR Images[2] = {nullptr, nullptr};
};

// The program's cursor resources 101 and 102 (text pictures kept in the
// source); registered once before the first load.
void RegisterCursorImages();

namespace Steam {
// These act on the one cursor object and do nothing before
// InitializeCursor has made it (or after Finalize).
void SetCursorVisible(bool visible);
bool IsCursorVisible();
void SetCursorReleased();
void SetCursorPressed();
}  // namespace Steam

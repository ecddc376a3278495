/*
 * Loads the two cursor images and, on each refresh, sets the selected one while the pointer is in
 * the client area. The Steam functions only change the flags of the current cursor object; the
 * next Refresh makes the change visible.
 */
#include "SysCursor.h"

#include <memory>

#include "InputServices.h"

void SysCursor::Load(HWND window) {
  Window = window;
  // The order fixes the index that Select takes: 0 released, 1 pressed.
  const int ids[2] = {101, 102};
  for (int i = 0; i < 2; ++i)
    Images[i] = static_cast<HCURSOR>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(ids[i]),
                                                IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
  Current = 0;
}

void SysCursor::Refresh() {
  RECT client;
  POINT point;
  if (!GetClientRect(Window, &client) || !GetCursorPos(&point) || !ScreenToClient(Window, &point))
    return;
  const bool inside = point.x >= client.left && point.x < client.right && point.y >= client.top &&
                      point.y < client.bottom;
  // Outside the client area the cursor is left to whoever set it, such as a window border.
  if (!inside) return;
  SetCursor(Visible ? Images[Current == 1 ? 1 : 0] : nullptr);
}

void SysCursor::Destroy() {
  for (HCURSOR& image : Images) {
    if (image) DestroyCursor(image);
    image = nullptr;
  }
}

namespace Steam {

void SetCursorVisible(bool visible) {
  if (SysCursor* cursor = CurrentCursor()) cursor->Visible = visible;
}

bool IsCursorVisible() {
  SysCursor* cursor = CurrentCursor();
  return cursor && cursor->Visible;
}

void SetCursorReleased() {
  if (SysCursor* cursor = CurrentCursor()) cursor->Select(0);
}

void SetCursorPressed() {
  if (SysCursor* cursor = CurrentCursor()) cursor->Select(1);
}

}  // namespace Steam

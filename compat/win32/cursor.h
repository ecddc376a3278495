// Mouse cursors over SDL: cursor resources that the program registers as
// small text pictures, LoadImageA / SetCursor / DestroyCursor, and the
// client rectangle and pointer position of a window.  SetCursor(null) hides
// the pointer.  Where SDL cannot make cursors (the offscreen driver) the
// handles still exist and SetCursor still records what is shown.  Tests can
// place the pointer (in screen coordinates).
#pragma once

#include <cstdint>

#include "win32/types.h"

struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HICON__;
using HICON = HICON__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

struct POINT {
  LONG x;
  LONG y;
};

constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTSIZE = 0x40;
constexpr UINT LR_LOADFROMFILE = 0x10;
constexpr UINT LR_SHARED = 0x8000;
inline const char* MAKEINTRESOURCEA(int id) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}

// This program's module.
HINSTANCE GetModuleHandleA(const char* name);
// A cursor (IMAGE_CURSOR) or an icon (IMAGE_ICON) from a registered
// resource of that kind (an integer id made by MAKEINTRESOURCEA); null for
// an unknown id.  With LR_LOADFROMFILE `name` is the path of an icon file
// (win32/icon_file.h); null when it is missing or unreadable.
void* LoadImageA(HINSTANCE module, const char* name, UINT type, int width, int height, UINT flags);
BOOL DestroyIcon(HICON icon);
// The window class's icon (GCL_HICON, the only index kept): the window shows
// the icon's picture.  Answers the value it replaces (0 for another index or
// an unknown window).
constexpr int GCL_HICON = -14;
uintptr_t SetClassLongPtrA(HWND window, int index, uintptr_t value);
// Shows `cursor` (null hides the pointer); answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
BOOL DestroyCursor(HCURSOR cursor);
// (0, 0, width, height) of a registered window.
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetCursorPos(POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);

namespace compat::win32 {

// A cursor resource: rows of equal length, '#' black, '.' white, anything
// else transparent, with its hot spot.
struct CursorPicture {
  int id;
  const char* const* rows;
  int rowCount;
  int hotX;
  int hotY;
};
void RegisterCursorResource(const CursorPicture& picture);

// An icon resource: rows of equal length, one character a pixel: ' '
// transparent, '#' black, '.' white, 'r' red, 'g' green, 'b' blue, 'y'
// yellow, 'o' orange, 'p' purple, 'c' cyan, anything else grey.
struct IconPicture {
  int id;
  const char* const* rows;
  int rowCount;
};
void RegisterIconResource(const IconPicture& picture);
// An icon's pixels (ARGB, rows from the top) and size; null for null.
const uint32_t* IconPixels(HICON icon, int* width, int* height);
// Icons loaded and not yet destroyed.
int LiveIcons();
// The icon SetClassLongPtrA gave a window (null: none).
HICON ClassIcon(HWND window);

// The cursor SetCursor showed last (null: hidden) and how often it was set.
HCURSOR ShownCursor();
int SetCursorCalls();
// The resource id a cursor was loaded from (0 for null).
int CursorResourceId(HCURSOR cursor);
// Cursors loaded and not yet destroyed.
int LiveCursors();

namespace testing {
// Places the pointer at a screen position; ClearCursorPos returns to SDL's.
void SetCursorPos(int x, int y);
void ClearCursorPos();
}  // namespace testing

}  // namespace compat::win32

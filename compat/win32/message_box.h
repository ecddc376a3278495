// Message boxes.  The text always goes to standard error as well; a box is
// shown only when a real display exists (never under SDL's offscreen or dummy
// drivers, nor with QD_NO_MESSAGE_BOX set), so a headless run never blocks.
#pragma once

#include <functional>

#include "win32/types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows `text` with `caption`; answers IDOK.  With MB_YESNO the box asks and
// answers IDYES or IDNO; where no box can be shown it answers IDNO.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

namespace compat::win32 {

// Observer of every message box (tests); pass an empty function to remove.
using MessageBoxObserver = std::function<void(const char* text, const char* caption, UINT type)>;
void SetMessageBoxObserver(MessageBoxObserver observer);

// True when a box can be shown on a screen (see above).
bool CanShowMessageBox();

}  // namespace compat::win32

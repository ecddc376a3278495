// Window handles, focus and screen queries over SDL.
//
// A program registers each SDL window it shows and gets its native handle
// (HWND).  Registering also opens the window's single-instance beacon
// (win32/instance.h) under its class and title, so that another program's
// FindWindowA finds it and SetForegroundWindow brings it forward.
//
// Focus: the foreground window follows SDL's focus events.  Where the
// platform cannot tell (no window manager, the offscreen driver) no such
// event ever arrives and a registered window counts as the foreground
// window from its registration on.
#pragma once

#include <SDL.h>

#include "win32/types.h"

// Registers `window` under `windowClass` and its current title; the same
// window gets the same handle again.  Must run on the thread that runs SDL.
HWND RegisterSDLWindow(SDL_Window* window, const char* windowClass);
// Forgets the handle (and closes its beacon).  The SDL window stays.
void UnregisterSDLWindow(HWND window);
// The SDL window behind a local handle; null for a handle of another program.
SDL_Window* SDLWindowFromHandle(HWND window);
// Puts a new SDL window behind a registered handle (a window made again
// with another pixel format); the handle and its beacon stay.  FALSE for a
// handle of another program.
BOOL ReplaceSDLWindow(HWND window, SDL_Window* replacement);

// The window in the foreground, or null.  Front requests that other programs
// sent since the last call are carried out first (main thread).
HWND GetForegroundWindow();
// The most recently registered window of this program, or null.
HWND GetActiveWindow();
// Brings a window to the front: a local one is raised; a window of another
// program is asked through its rendezvous.  FALSE when that fails.
BOOL SetForegroundWindow(HWND window);
// A window with this class and exact title, in this program or another one;
// null when none answers.
HWND FindWindowA(const char* windowClass, const char* title);

// Screen size.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);

// Window styles understood by AdjustWindowRectEx.
constexpr DWORD WS_CAPTION = 0x00C00000u;
// Further window styles; they only shape the window, never its frame size.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
// Grows a client rectangle to the outer rectangle of a window with `style`.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// The console title (an xterm title sequence when standard output is a
// terminal).
BOOL SetConsoleTitleA(const char* title);

namespace compat::win32 {

// Frame of a captioned window as AdjustWindowRectEx adds it.
constexpr int kFrameBorder = 3;
constexpr int kCaptionHeight = 23;

// Requests to come to the front that this local window has received so far.
unsigned FrontRequestsReceived(HWND window);

// Display-change notice: an SDL event of a registered type carrying the new
// desktop width and height.  The first call registers the type.  Posted by
// NotifyDisplayChange and when SDL reports a display change with a new
// desktop size.
Uint32 DisplayChangeEventType();
void NotifyDisplayChange(int width, int height);
// True (with the size) when `event` is a display-change notice.
bool ReadDisplayChange(const SDL_Event& event, int* width, int* height);

// Replaces the screen size that GetSystemMetrics reports (tests); 0 by 0
// returns to the real desktop size.
void OverrideScreenSize(int width, int height);

}  // namespace compat::win32

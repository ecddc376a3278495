// The end of a program whose display connection goes away (the X server
// dies under it).  Xlib cannot go on after that: without a watch it prints
// its own message and exits, or the program spins on with no display.
#pragma once

namespace compat::win32 {

// The exit status of a program that lost its display.
constexpr int kDisplayLostExit = 3;

// Runs `onLost` when the X connection of SDL's video is lost; `onLost` must
// end the process (std::_Exit) and must not return.  The watch may be
// installed before SDL starts (so that no window is ever without it); it
// only ever fires for a program whose video runs on X11.
void WatchDisplayConnection(void (*onLost)());

}  // namespace compat::win32

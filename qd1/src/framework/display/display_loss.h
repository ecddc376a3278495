// The end of the program when its display connection goes away (the X
// server dies under a running game): one log line, then the process ends at
// once with kDisplayLostExit.  Ending without running exit handlers keeps
// threads that hold locks from stalling the end, and the rendezvous socket
// of the single-instance test goes dead with the process, so later starts
// run normally.
#pragma once

constexpr int kDisplayLostExit = 3;

// Installs the watch when SDL's video driver is X11; otherwise nothing.
void WatchDisplayConnection();

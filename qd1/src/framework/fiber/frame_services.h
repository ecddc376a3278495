// The modules the frame loop drives, as they register themselves: the pad
// and game sound updates of every frame, and what the loop suspends while
// the window is in the background (the ending's clock, the movie, the sound
// voices).  An entry left null is a module that does not exist (yet).
#pragma once

struct FrameServices {
  void (*padUpdate)() = nullptr;    // pad module Update
  void (*soundUpdate)() = nullptr;  // game sound module Update
  void (*endingSuspend)() = nullptr;
  void (*endingResume)() = nullptr;
  void (*movieSuspend)() = nullptr;
  void (*movieResume)() = nullptr;
  void (*soundPauseAll)() = nullptr;   // sound manager
  void (*soundResumeAll)() = nullptr;  // sound manager
};

// The registered services; modules set their entries on creation and clear
// them on destruction.
FrameServices& GetFrameServices();

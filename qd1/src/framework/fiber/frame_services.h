// The modules the frame loop drives, as they register themselves: the pad
// and game sound updates of every frame, and what the loop suspends while
// the window is in the background (the ending's clock, the movie, the sound
// voices).  An entry left null is a module that does not exist (yet).
#pragma once

#include "framework/system/link_table.h"

#define FRAME_SERVICES(X)                                                              \
  X(padUpdate, kLinkRequired, void (*)())     /* pad module Update */                 \
  X(soundUpdate, kLinkRequired, void (*)())   /* game sound module Update */          \
  X(endingSuspend, kLinkOptional, void (*)()) /* set while an ending exists */        \
  X(endingResume, kLinkOptional, void (*)())  /* set while an ending exists */        \
  X(movieSuspend, kLinkRequired, void (*)())                                          \
  X(movieResume, kLinkRequired, void (*)())                                           \
  X(soundPauseAll, kLinkRequired, void (*)())  /* sound manager */                    \
  X(soundResumeAll, kLinkRequired, void (*)()) /* sound manager */
struct FrameServices {
  FRAME_SERVICES(LINK_FIELD)
};
LINK_TABLE_VISITORS(FrameServices, FRAME_SERVICES)

// The registered services; modules set their entries on creation and clear
// them on destruction.
FrameServices& GetFrameServices();

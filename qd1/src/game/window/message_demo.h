// The placeholder game's message window: the sample lines of
// "etc/game_text.ini" printed glyph by glyph in a framed box, waiting at each
// marker with the key-wait icon, over and over.
#pragma once

#include "framework/fiber/frame_wait.h"

// Never returns while the text pool and the font load; `hook` draws a frame.
// Returns at once (with a log line) when they are missing.
void RunMessageDemo(FrameFunction hook);
// Frees what RunMessageDemo made (before the texture manager goes).
void ShutdownMessageDemo();

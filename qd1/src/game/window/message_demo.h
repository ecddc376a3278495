// The placeholder game's message window: the sample lines of
// "etc/game_text.ini" printed glyph by glyph in a framed box, waiting at each
// marker with the key-wait icon, over and over.
#pragma once

#include "framework/fiber/frame_wait.h"

// Never returns while the text pool and the font load; `hook` draws a frame.
// Returns at once (with a log line) when they are missing.
void RunMessageDemo(FrameFunction hook);
// The same over a text pool and a font that already exist (the game's).
class ITextPool;
class IKanji;
[[noreturn]] void RunMessageDemoWith(ITextPool* pool, IKanji* font, FrameFunction hook);
// Frees what the demo made (before the texture manager goes); a pool and a
// font handed to RunMessageDemoWith stay their owner's.
void ShutdownMessageDemo();

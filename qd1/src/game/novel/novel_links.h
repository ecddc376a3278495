// The interpreter's message output routed to the novel modules: "&NOVEL"
// lines to the novel view (`PlayNovelLine`), line marks to its ring, choice
// items to the choice menu.  Each call reads the module pointers when it is
// made; a missing module does nothing.
#pragma once

#include <cstddef>

#include "dorvane/epu_links.h"

// `hook`: the frame hook printing waits with.
IEpuText* NovelTextForInterpreter(FrameFunction hook);

// An "&NOVEL" line by its message label: recorded on the page and printed
// into the novel view ("Narration" and "Talk"; other kinds show nothing).
class CNovelView;
class INovelMessages;
void PlayNovelLine(CNovelView* view, INovelMessages& messages, SymbolId label, FrameFunction hook);

// The voice of a line: its label without the last two characters ("" for a
// label shorter than 3 characters), at most 95 characters.
void VoiceNameOf(const char* label, char* out, std::size_t size);

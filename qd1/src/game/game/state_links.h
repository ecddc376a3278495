// The interpreter's links to the game-state modules: interned strings,
// flags, place data and the save cursor.  Each link reads its module's
// pointer at the moment of the call, so the interpreter may be created
// before the flags (as the start-up does) and a missing module answers as
// the interpreter's null link would.
#pragma once

#include "dorvane/epu_links.h"

// Links with strings, flags, place and save set; the rest null.
EpuLinks GameStateEpuLinks();

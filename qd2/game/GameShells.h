// Objects of the game that later work fills in: the line-break rule table
// and the memory pages of scripts.  Here only what the game object and the
// frame ask of them.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <vector>

#include "CInput.h"

// The line-break rule table, reloaded from script globals at Game.start.
#include "message/CKinsokuRule.h"

// The memory pages of scripts ("memory").
#include "CMemory.h"

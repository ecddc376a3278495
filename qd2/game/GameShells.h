// Objects of the game that later work fills in: the line-break rule table
// and the memory pages of scripts.  Here only what the game object and the
// frame ask of them.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <vector>

#include "CInput.h"

// The line-break rule table, reloaded from script globals at Game.start.
class CKinsokuRule {
 public:
  void Reload() { ++reloads; }
  int reloads = 0;
};

// The memory pages of scripts ("memory").
#include "CMemory.h"

// A display object that only groups its children ("Layer").
#include "CDisplayObject.h"
class CLayer : public CDisplayObject {};

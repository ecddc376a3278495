// Objects of the game that later work fills in: the input object, the
// line-break rule table and the memory pages of scripts.  Here only what the
// game object and the frame ask of them.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <vector>

// The input object: the device's event receiver, updated every frame.
class CInput : public irr::IEventReceiver {
 public:
  bool OnEvent(const irr::SEvent& event) override {
    (void)event;
    return false;
  }
  void Update() {}
  // The window left the foreground with the left button held.
  void ReleaseLeftButton() { ++leftReleases; }
  // The window came back: every pressed code counts as released.
  void ReleaseAllCodes() { ++codeReleases; }

  int leftReleases = 0;
  int codeReleases = 0;
};

// The line-break rule table, reloaded from script globals at Game.start.
#include "message/CKinsokuRule.h"

// The memory pages of scripts ("memory").
#include "CMemory.h"

// A display object that only groups its children ("Layer").
#include "CDisplayObject.h"
class CLayer : public CDisplayObject {};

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
class CKinsokuRule {
 public:
  void Reload() { ++reloads; }
  int reloads = 0;
};

// A zero-filled block of bytes that scripts keep across runs ("memory").
class CMemory : public virtual irr::IReferenceCounted {
 public:
  explicit CMemory(std::uint32_t size) : bytes(size, 0) {}
  void clear() { std::fill(bytes.begin(), bytes.end(), 0); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
  // Byte access for scripts: an index outside the block reads 0 and stores nothing.
  std::uint32_t get(std::uint32_t index) const { return index < bytes.size() ? bytes[index] : 0; }
  void set(std::uint32_t index, std::uint32_t value) {
    if (index < bytes.size()) bytes[index] = static_cast<std::uint8_t>(value);
  }

  std::vector<std::uint8_t> bytes;
};

// A display object that only groups its children ("Layer").
#include "CDisplayObject.h"
class CLayer : public CDisplayObject {};

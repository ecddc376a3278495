// The records of a timeline scene file ("action.fld", a relocated "SIR0"
// block) as the player reads them, and the player's runtime records.  The
// file's records are used in place: the player writes its links (children,
// definitions, sprite entries) into the slots the file keeps for them, as
// full 64-bit pointers.  Read a scene only after CheckFlashScene accepted it.
#pragma once

#include <cstdint>
#include <cstring>

#include "dorvane/epu_data.h"
#include "framework/file/sir_ptr.h"
#include "game/anime/sprite_manager.h"

constexpr std::int32_t kFlashListEnd = -255;
constexpr std::int32_t kFlashScriptId = -3;
constexpr std::int32_t kFlashKindPicture = 2;
constexpr std::int32_t kFlashKindClip = 3;

// An 8-byte slot the player fills with a pointer (stored 0 in the file).
template <class T>
class FlashSlot {
 public:
  T* get() const {
    std::uint64_t v;
    std::memcpy(&v, raw_, sizeof v);
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(v));
  }
  void set(T* p) {
    const std::uint64_t v = reinterpret_cast<std::uintptr_t>(p);
    std::memcpy(raw_, &v, sizeof v);
  }

 private:
  std::uint32_t raw_[2];
};

struct FlashPoints {
  std::int32_t count;
  std::int32_t xy[1];  // count pairs (x, y)
};

// An 8-byte slot the player fills with a sprite manager handle (stored 0).
class FlashSpriteSlot {
 public:
  SpriteHandle get() const {
    SpriteHandle h;
    std::memcpy(&h.id, raw_, sizeof h.id);
    return h;
  }
  void set(SpriteHandle h) { std::memcpy(raw_, &h.id, sizeof h.id); }

 private:
  std::uint32_t raw_[2];
};

struct FlashDefinition {
  std::int32_t id;
  std::int32_t kind;
  std::int32_t width, height;
  std::int32_t originX, originY;
  SirPtr<const char> path;
  SirPtr<const char> name;
  FlashSpriteSlot sprite;
  std::int32_t built;
};
static_assert(sizeof(FlashDefinition) == 52, "definition record");

struct FlashName {
  std::int32_t id;
  std::uint8_t unread[12];
  std::int32_t definition;  // one-based index into the definition list
};
static_assert(sizeof(FlashName) == 20, "name record");

struct FlashPlacement;

struct FlashChildList {
  std::int32_t id;
  SirPtr<FlashPlacement> list;
};
static_assert(sizeof(FlashChildList) == 12, "child-list record");

struct FlashKeyframe {
  std::int32_t start, length;
  std::int32_t x, y;
  std::int32_t anchorX, anchorY;
  std::uint32_t unread0[2];
  std::int32_t alpha;
  std::int32_t stepped;
  std::int32_t unread1;
  SirPtr<const FlashPoints> ease;
  SirPtr<const FlashPoints> path;
};
static_assert(sizeof(FlashKeyframe) == 60, "keyframe record");

struct FlashFrameScript {
  std::int32_t start, length;
  SirPtr<const char> label;
};
static_assert(sizeof(FlashFrameScript) == 16, "frame-script record");

struct FlashPlacement {
  std::int32_t id;
  std::uint32_t unread0[2];
  SirPtr<const char> name;
  std::int32_t unread1;
  FlashSlot<FlashPlacement> children;
  FlashSlot<FlashDefinition> definition;
  std::int32_t count;
  SirPtr<const char> records;  // keyframes, or frame scripts when id is -3

  const FlashKeyframe* Keys() const { return reinterpret_cast<const FlashKeyframe*>(records.get()); }
  const FlashFrameScript* Scripts() const { return reinterpret_cast<const FlashFrameScript*>(records.get()); }
};
static_assert(sizeof(FlashPlacement) == 52, "placement record");

struct FlashSceneRoot {
  SirPtr<FlashDefinition> definitions;
  SirPtr<const FlashName> names;
  SirPtr<const FlashChildList> childLists;
  SirPtr<FlashPlacement> placements;
};
static_assert(sizeof(FlashSceneRoot) == 32, "scene root record");

struct FlashInstance;

// The transform of one drawn picture; also the first part of an instance.
struct FlashItem {
  const FlashDefinition* definition = nullptr;
  SpriteHandle sprite;
  FlashInstance* parent = nullptr;
  std::int32_t screenX = 0, screenY = 0;
  std::int32_t anchorX = 0, anchorY = 0;
  std::int32_t alpha = 100;
  std::int32_t rotation = 0;  // 1/256 degree
  std::int32_t localX = 0, localY = 0;
  std::int32_t localAnchorX = 0, localAnchorY = 0;
  std::int32_t localAlpha = 100;
  std::int32_t localRotation = 0;
  std::int32_t targetX = 0, targetY = 0;
  std::int32_t topFlag = 0;
};

// A handler: the label "?object.member" (or "?object" without a member).
struct FlashHandler {
  SymbolId object = kSymbolNone;
  SymbolId member = kSymbolNone;
  bool set() const { return object != kSymbolNone; }
};

// A clip instance.
struct FlashInstance : FlashItem {
  std::uint16_t placementId = 0;
  std::uint16_t frame = 1;
  std::uint16_t previousFrame = 0;
  std::uint16_t depth = 0;
  SymbolId name = kSymbolNone;
  FlashHandler onPress, onRelease, onEnterFrame, onMouseUp;
  std::uint8_t playing = 1;
  std::uint8_t releasePending = 0;
  std::int32_t i = 0, i1 = 0, i2 = 0, i3 = 0;
};

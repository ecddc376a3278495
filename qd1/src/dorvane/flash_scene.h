// Checks and lookups over a timeline scene block.  CheckFlashScene is the
// one gate between a file and the player: it refuses a block whose
// references or texts leave it, whose lists or arrays run past its end,
// whose keyframes cannot be evaluated (length <= 0, a stepped or path
// keyframe with no keyframe after it), whose name records point at no
// definition, or whose child lists loop, nest over 64 deep or would build
// over 4,096 instances.  It also clears the slots the player fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dorvane/flash_records.h"

constexpr int kFlashMaxDepth = 64;
constexpr int kFlashMaxInstances = 4096;

struct FlashCheck {
  bool ok = false;
  int instances = 0;     // instances the root list builds
  char fault[160] = {};  // what was wrong, for the log line
};

FlashCheck CheckFlashScene(void* root, const void* begin, const void* end);

// Lookups by id over a checked scene (first match; null when none).
FlashDefinition* FlashDefinitionById(const FlashSceneRoot& scene, std::int32_t id);
FlashDefinition* FlashDefinitionByIndex(const FlashSceneRoot& scene, std::int32_t oneBased);
const FlashName* FlashNameById(const FlashSceneRoot& scene, std::int32_t id);
FlashPlacement* FlashChildrenById(const FlashSceneRoot& scene, std::int32_t id);

// The short name of a picture path: after the last '/' that a character
// follows.
const char* FlashShortName(const char* path);

// Timeline scenes for the player's tests: a scene built from the builder's
// text form and relocated in a pool block, and a player over it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dorvane/flash_player.h"
#include "flash/flash_builder.h"
#include "ruz/tagged_heap.h"
#include "support/gamestate/state_builders.h"

namespace qdtest {

inline std::string FlashBytes(const std::string& source) {
  return flashtool::WriteFlashScene(flashtool::ParseFlashSource(source));
}

// A scene block and a player that walks it.
struct FlashRig {
  explicit FlashRig(const std::string& source, const char* scene = "~test") : block(FlashBytes(source)) {
    flash = TaggedHeapCreate<CFlash>("CFlash");
    accepted = flash && block.root() &&
               flash->UseScene(block.root(), block.begin(),
                               static_cast<std::size_t>(static_cast<char*>(block.end()) -
                                                        static_cast<char*>(block.begin())),
                               scene);
  }
  ~FlashRig() { TaggedHeapDestroy(flash, "CFlash"); }
  RelocatedBlock block;
  CFlash* flash = nullptr;
  bool accepted = false;
};

}  // namespace qdtest

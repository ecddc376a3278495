// Character tables written in the relocatable-block text form and relocated
// into the pool as the file reader does.
#pragma once

#include <memory>
#include <string>

#include "../anime/relocated.h"
#include "game/chara/chara_tables.h"
#include "game/chara/total_chara.h"
#include "sir/sir_source.h"

namespace qdtest {

// Starts the pool for the tests that use the tables alone.  A pool that
// already runs (a screen fixture started it and made modules in it) is kept:
// starting it again would forget those blocks and hand their memory out anew.
inline void StartPoolUnlessRunning() {
  bool running = false;
  TaggedHeapBlocks(&running);
  if (!running) TaggedHeapStartUp();
}

inline std::unique_ptr<RelocatedCopy> Assemble(const std::string& source) {
  StartPoolUnlessRunning();
  return std::make_unique<RelocatedCopy>(sirtool::AssembleSirBlock(source, sirtool::SirFormat::kSir0));
}

// Three characters: 0 a placeholder, 1 "&HERO", 2 "&ANNA" (drawn behind,
// with a talk sound), whose name side follows "&HERO".
inline const char* CharaSource() {
  return "root t\n"
         "t:\n"
         "ptr k0\nptr n0\nptr k0\nu32 0\ni32 0\nptr s0\n"
         "ptr k1\nptr n1\nptr k1\nu32 0\ni32 0\nptr s0\n"
         "ptr k2\nptr n2\nptr k1\nu32 0\ni32 1\nptr s2\n"
         "zero 8\nzero 8\nzero 8\nu32 0\ni32 0\nzero 8\n"
         "k0:\nstr \"&NONE\"\nn0:\nstr \"Nobody\"\n"
         "k1:\nstr \"&HERO\"\nn1:\nstr \"Hero\"\n"
         "k2:\nstr \"&ANNA\"\nn2:\nstr \"Anna\"\n"
         "s0:\nstr \"-\"\ns2:\nstr \"SE_TALK\"\n";
}

// Poses: "&NONE" has one still pose; "&ANNA" has pose 0 still, pose 1
// animated with 3 frames, pose 2 after a null entry; its offsets (5, -7).
inline const char* PoseSource() {
  return "root p\n"
         "p:\n"
         "ptr k0\ni32 0\ni32 0\nptr l0\n"
         "ptr k2\ni32 5\ni32 -7\nptr l2\n"
         "zero 8\ni32 0\ni32 0\nzero 8\n"
         "l0:\nptr e0\nu32 0\ni32 0\ni32 0\ni32 0\nzero 8\nu32 0\ni32 0\ni32 0\ni32 0\n"
         "l2:\nptr e1\nu32 0\ni32 0\ni32 12\ni32 34\n"
         "ptr e2\nu32 0\ni32 3\ni32 0\ni32 0\n"
         "zero 8\nu32 0\ni32 0\ni32 0\ni32 0\n"
         "ptr e3\nu32 0\ni32 0\ni32 0\ni32 0\n"
         "k0:\nstr \"&NONE\"\nk2:\nstr \"&ANNA\"\n"
         "e0:\nstr \"none_a\"\ne1:\nstr \"anna_a\"\ne2:\nstr \"anna_walk\"\ne3:\nstr \"anna_hidden\"\n";
}

class CharaTablesFixture {
 public:
  CharaTablesFixture() : chara_(Assemble(CharaSource())), pose_(Assemble(PoseSource())) {
    total.TakeTables(chara_->root(), chara_->begin(), chara_->end(), pose_->root(), pose_->begin(), pose_->end());
  }
  CTotalChara total;

 private:
  std::unique_ptr<RelocatedCopy> chara_;
  std::unique_ptr<RelocatedCopy> pose_;
};

}  // namespace qdtest

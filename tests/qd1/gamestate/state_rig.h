// The game-state modules under test: interned strings from a name list
// (installed as g_pGlobalString), script symbols from a fake table, flags
// and scene over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game/flag.h"
#include "game/game/global_string.h"
#include "game/game/scene.h"
#include "ruz/tagged_heap.h"
#include "support/gamestate/state_builders.h"

namespace qdtest {

// Symbols 0x4000 + i name the i-th entry; unknown names get new symbols.
class FakeSymbols final : public IFlagSymbols, public ISceneSymbols {
 public:
  // An id without the local bit, or with an index past the list, gives an empty string rather than
  // null. The pointer leads into names and holds only until the next append, which may move the
  // strings.
  const char* SymbolName(SymbolId id) override {
    size_t i = id & kSymbolIndexMask;
    return (id & kSymbolLocal) && i < names.size() ? names[i].c_str() : "";
  }
  // The first match wins, so a name appended twice still resolves to its lower index. A lookup
  // never fails: an unknown name is added.
  SymbolId FindSymbol(const char* name) override {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<SymbolId>(kSymbolLocal | i);
    names.push_back(name);
    return static_cast<SymbolId>(kSymbolLocal | (names.size() - 1));
  }
  std::vector<std::string> names;
};

class StateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static makes the heap start once per process, although this function runs for each suite
    // built on the fixture.
    static const bool started = (TaggedHeapStartUp(), true);
    (void)started;
  }
  void SetUp() override { LoadStrings(DefaultNames()); }
  // Flags and scene go while the symbols they were made over still live. A derived fixture
  // releases its own objects before calling this.
  void TearDown() override {
    IFlag::Destroy(g_pFlag);
    IScene::Destroy(g_pScene);
    strings_.reset();
    IGlobalString::Destroy(g_pGlobalString);
  }

  static std::vector<std::string> DefaultNames() {
    return {"~START", "$PLAY_MODE_NOVEL", "$PASS_STAGE_A11", "$DEBUG_SEL", "$PLATFORM_WIN",
            "$CONTROLHINT_GAMEPAD", "$CONTROLHINT_GAMEPAD_PS4", "$SECOND_SAVEDATA", "$_local",
            "$NOVEL_ED_A1", "$MEMORY_ENABLE", "$RESTART_A01", "$GAME_SKIP_FIRST"};
  }
  void LoadStrings(const std::vector<std::string>& names) {
    // The old table goes before the block it was loaded from is replaced, which lets a test load
    // another list. The ASSERTs leave only this function; a caller that must stop as well has to
    // check for fatal failures.
    IGlobalString::Destroy(g_pGlobalString);
    strings_ = std::make_unique<RelocatedBlock>(GlobalIniBytes(names));
    ASSERT_NE(strings_->root(), nullptr);
    g_pGlobalString = IGlobalString::Create();
    ASSERT_TRUE(static_cast<CGlobalString*>(g_pGlobalString)->LoadTable(strings_->root(), strings_->begin(),
                                                                         strings_->end()));
  }
  // Replaces earlier flags, so a pointer from a previous call is dead afterwards. The result is
  // the same object as g_pFlag and is not the caller's to free.
  CFlag* MakeFlags() {
    IFlag::Destroy(g_pFlag);
    g_pFlag = IFlag::Create(&symbols);
    g_pFlag->ClearAll();
    return static_cast<CFlag*>(g_pFlag);
  }

  FakeSymbols symbols;
  std::unique_ptr<RelocatedBlock> strings_;
};

}  // namespace qdtest

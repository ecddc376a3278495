// A timeline player for the tests of its callers (the built-ins, the
// calculator screen): nothing plays, reads give 0, calls find no object;
// `Play` records what it was asked to play.  Tests derive from it to script
// the few operations they look at, and install it through GetFlashMaker().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dorvane/flash.h"
#include "game/game/global_string.h"

namespace qdtest {

struct FlashPlayed {
  std::string scene;
  std::int32_t parameter;
};

class FlashDouble : public IFlash {
 public:
  static std::vector<FlashPlayed>& Played() {
    static std::vector<FlashPlayed> played;
    return played;
  }
  bool LoadScene(GlobalStringId) override { return false; }
  bool Play(GlobalStringId scene, std::int32_t parameter, FrameFunction) override {
    Played().push_back({GlobalStringIds::Str(scene), parameter});
    return false;
  }
  void Update() override {}
  void WriteWide(SymbolId, SymbolId, std::int64_t) override {}
  void WriteNumber(SymbolId, SymbolId, std::int32_t) override {}
  void WriteText(SymbolId, SymbolId, SymbolId, SymbolId) override {}
  EpuValue ReadMember(SymbolId, SymbolId) override { return EpuValue::Number(0); }
  bool CallMethod(SymbolId, SymbolId, const EpuCall&) override { return false; }
  void Trace(const char*) override {}
  void Draw(std::int32_t) override {}
  bool IsOverButton(const std::int32_t*) override { return false; }
  bool MoveCursor(std::int32_t*) override { return false; }
  SymbolId CurrentName() override { return kSymbolNone; }

  // Installs `Double` as the player Create makes; Uninstall restores the
  // real one.
  template <class Double>
  static void Install() {
    GetFlashMaker() = FlashMaker{[] { return static_cast<IFlash*>(new Double()); }, [](IFlash* f) { delete f; }};
  }
  static void Uninstall() { GetFlashMaker() = FlashMaker{}; }
};

}  // namespace qdtest

// Opening the backlog on a full line ring, on a real screen (SDL offscreen,
// Mesa): the eight sections filled by the interpreter's walk (a scanner
// that plays it), the first page laid out and drawn, then closed at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/input/pad.h"
#include "game/game/meta.h"
#include "game/novel/history_view.h"
#include "game/novel/reading_records.h"
#include "render_fixture.h"
#include "window_fixture.h"

namespace {

// Every ring line holds a narration and a spoken message of about two rows.
class RingScanner final : public IBacklogScanner {
 public:
  void SaveState() override {}
  void RestoreState() override {}
  void LoadScript(GlobalStringId) override {}
  void ScanPage(std::uint16_t, bool) override {
    g_pHistoryView->AddEntry(1, 1);
    g_pHistoryView->AddEntry(2, 2);
    g_pHistoryView->AddBreak();
  }
  bool IsNarrationOwner(SymbolId owner) override { return owner == 1; }
  bool Message(SymbolId m, const char** speaker, const char** text) override {
    static const std::string narration(70, 'a'), talk(90, 'b');
    *speaker = m == 1 ? "" : "ANNA";
    *text = m == 1 ? narration.c_str() : talk.c_str();
    return true;
  }
  const char* DisplayName(const char*) override { return "Anna"; }
  std::int32_t TalkMarkerCount() override { return -1; }
  void Sound(const char*) override {}
};

// The first frame of the backlog closes it.
std::int32_t CloseAtOnce(std::int32_t) {
  PadState = PadStateRecord{};
  PadState.pressX = PadState.pressY = -1;
  PadState.triggered = 0x2;
  return 0;
}

class Screen {
 public:
  Screen() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    TaggedHeapStartUp();
    qdtest::OpenArchive("backlog-bench", qdtest::ShaderEntries());
    qdtest::OpenDisplay(qdtest::Backend::kOpenGL, 960, 544);
    rules_ = std::make_unique<wintest::RulesScope>(1);
    CopyTextBrackets();
    font_ = std::make_unique<wintest::MemoryFont>(fonttool::WriteFontBlock(wintest::LayoutGlyphs(), 22));
    RegisterFont("kanji", &font_->font());
    g_pMeta = IMeta::Create();
  }

 private:
  std::unique_ptr<wintest::RulesScope> rules_;
  std::unique_ptr<wintest::MemoryFont> font_;
};

void BM_OpenBacklogOnAFullRing(benchmark::State& state) {
  static Screen screen;
  RingScanner scanner;
  auto block = std::make_unique<NovelViewData>();
  ReadLineTable read{};
  std::uint8_t alreadyRead = 0;
  for (int n = 0; n < kRingLines + 10; ++n) MarkLineIn(*block, read, 1, static_cast<std::uint16_t>(n), &alreadyRead);
  for (auto _ : state) {
    auto view = std::make_unique<CHistoryView>(scanner, &CloseAtOnce);
    view->Run(nullptr, block.get());
    benchmark::DoNotOptimize(view->TopRow());
  }
  PadState = PadStateRecord{};
}
BENCHMARK(BM_OpenBacklogOnAFullRing)->Unit(benchmark::kMillisecond);

}  // namespace

// Messages: parse and layout of a full English and a full Japanese window
// (with the layout's pass count), and one frame of a full window's update
// and draw, on a fixed-metric font and the null driver.
#include <benchmark/benchmark.h>
#include <string>

#include "CReleasePool.h"
#include "message/CKinsokuRule.h"
#include "message/CMessage.h"
#include "support/heap_bytes.h"
#include "support/qd2game/message_world.h"

namespace {

const char* const kGlobals =
    "LANG_JAPANESE = 1 LANG_ENGLISH_US = 2 ENABLE_TEXT_SYNC = false TEXT_END_TIME_DIFF = 200 "
    "MESSAGE_LINE_SPACING = 6 TAB_WIDTH = 100 C_JA_GYOUTOU = '。、」' C_JA_GYOUMATU = '「' "
    "C_JA_ALPHA = '0123456789' C_EN_WORD = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ' "
    "C_EN_WHITESPACE = ' ' C_EN_QUOTE = '\"' C_EN_BURASAGE = ',.!?'";

qdtest::MessageWorld& World() {
  static auto* world = [] {
    std::u32string chars = U"\t";
    for (char32_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
    chars += U"あいうえおかきくけこさしすせそたちつてとなにぬねの。、「」―";
    return new qdtest::MessageWorld(26, chars, 24, 26, kGlobals);
  }();
  return *world;
}

// About four lines of an 800-pixel window.
const char* const kEnglish =
    "The harbour lights went out one by one, and \"nobody,\" she said, \"ever comes back the same way.\" "
    "We walked along the pier while the tide pulled at the posts, counting the boats that had not "
    "returned, until the last lamp at the end of the breakwater flickered and died.<K>";
const char* const kJapanese =
    "あいうえおかきくけこ、さしすせそ「たちつてと」なにぬねの。あいうえおかきくけこさしすせそたちつてと"
    "なにぬねの――あいうえお。かきくけこさしすせそ「たちつてと」なにぬねの、あいうえお。<K>";

void Layout(benchmark::State& state, int mode, const char* text) {
  World();
  SetKinsoku(mode);
  auto* m = new CMessage();
  m->SetSize(800.0f, 200.0f);
  std::uint32_t passes = 0;
  for (auto _ : state) {
    m->Clear();
    m->SetText(text);
    passes = m->layoutPasses;
    benchmark::DoNotOptimize(m->Commands().size());
  }
  state.counters["passes"] = passes;
  state.counters["commands"] = static_cast<double>(m->Commands().size());
  m->drop();
}

void BM_LayoutEnglishWindow(benchmark::State& state) { Layout(state, 2, kEnglish); }
void BM_LayoutJapaneseWindow(benchmark::State& state) { Layout(state, 1, kJapanese); }

// Talks a text of about state.range(0) characters made by `make`.
void Talk(benchmark::State& state, std::string (*make)(std::size_t)) {
  World();
  SetKinsoku(2);
  const std::string text = make(static_cast<std::size_t>(state.range(0)));
  auto* m = new CMessage();
  m->SetSize(800.0f, 200.0f);
  for (auto _ : state) {
    m->Clear();
    m->Talk(text);
    benchmark::DoNotOptimize(m->Commands().size());
  }
  state.counters["passes"] = m->layoutPasses;
  state.counters["visits"] = static_cast<double>(m->layoutVisits);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  m->drop();
}

// One word: every line of the window breaks inside it.  Words that wrap at
// every line, so that every line moves a word.  The layout is linear in the
// text: the time per character stays flat from 16,000 to 1,000,000.
void BM_TalkOneLongWord(benchmark::State& state) {
  Talk(state, [](std::size_t n) { return std::string(n, 'a'); });
}
void BM_TalkManyWrappedWords(benchmark::State& state) {
  Talk(state, [](std::size_t n) {
    std::string text;
    while (text.size() < n) text += "harbour lights ";
    return text;
  });
}

// A full window shown at once: the update that puts every glyph, then the
// draw that builds and draws their geometry.
void BM_FullWindowFrame(benchmark::State& state) {
  World();
  SetKinsoku(2);
  auto* m = new CMessage();
  m->SetSize(800.0f, 200.0f);
  for (auto _ : state) {
    m->Clear();
    m->SetText(kEnglish);
    m->glyphCounter = 1;  // no first-glyph frame
    m->Update();
    m->Render(SDrawContext());
    benchmark::DoNotOptimize(m->batches.data());
  }
  m->drop();
}

// A message of state.range(0) characters of words on a 700 by 200 window,
// shown at once ("setText") or talked ("talk": no pace is set, so the
// first update plays it through), then 20 frames of update and draw, the release
// pool emptied at each frame's start as the game does.  Counters: the heap
// the message holds afterwards and the most it held at a frame's end, in
// bytes per character of its text.
void Frames(benchmark::State& state, bool talk, int maxLines, const char* word = "word ") {
  World();
  SetKinsoku(2);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::string text;
  while (text.size() < n) text += word;
  text.resize(n);
  CReleasePool* pool = new CReleasePool();
  CReleasePool::Install(pool);
  double held = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t before = qdtest::HeapBytesInUse();
    std::size_t most = before;
    auto* m = new CMessage();
    m->SetSize(700.0f, 200.0f);
    m->maxLines = maxLines;
    if (talk)
      m->Talk(text);
    else
      m->SetText(text);
    m->glyphCounter = 1;  // no first-glyph frame
    for (int frame = 0; frame < 20; ++frame) {
      pool->Update(World().device->getVideoDriver());
      m->Update();
      m->Render(SDrawContext());
      most = std::max(most, qdtest::HeapBytesInUse());
    }
    pool->Update(World().device->getVideoDriver());
    held = static_cast<double>(qdtest::HeapBytesInUse() - before) / n;
    peak = static_cast<double>(most - before) / n;
    m->drop();
  }
  CReleasePool::Install(nullptr);
  state.counters["held_B_per_char"] = held;
  state.counters["peak_B_per_char"] = peak;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
void BM_ShownAtOnce(benchmark::State& state) { Frames(state, false, 0); }
void BM_TalkedInAWindowOfThreeLines(benchmark::State& state) { Frames(state, true, 3); }
void BM_TalkedWithoutLineLimit(benchmark::State& state) { Frames(state, true, 0); }
// Markup: a big span, a small span and a page in every 50 characters; a
// page lets the commands before it go.
void BM_TalkedWithMarkupAndPages(benchmark::State& state) {
  Frames(state, true, 0, "<F:B big> word <F:S small> words and more words.<P>");
}

}  // namespace

BENCHMARK(BM_ShownAtOnce)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TalkedInAWindowOfThreeLines)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TalkedWithoutLineLimit)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TalkedWithMarkupAndPages)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LayoutEnglishWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutJapaneseWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullWindowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TalkOneLongWord)->Arg(16000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TalkManyWrappedWords)->Arg(16000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/*
 * Runs an endless sample message in a framed box, either over a text pool and font it loads itself
 * or over ones passed in. The objects are kept in g_Demo because the loop never returns, and
 * ShutdownMessageDemo frees them from there.
 */
#include "game/window/message_demo.h"

#include <string>

#include "framework/app/options.h"
#include "framework/system/log.h"
#include "game/text/text_pool.h"
#include "game/window/kanji.h"
#include "game/window/text.h"
#include "game/window/text_flow.h"
#include "game/window/text_rules.h"
#include "ruz/tagged_heap.h"

namespace {

// Automatic advance: each wait lasts four frames a glyph.
class DemoFlow : public ITextFlow {
 public:
  bool IsStoryActive() override { return true; }
  int NarrationKeyWait() override { return 4; }
  int MessageMode() override { return 1; }
};

// What the demo made; the demo never returns, so ShutdownMessageDemo frees it.
struct DemoObjects {
  ITextPool* pool = nullptr;
  IKanji* font = nullptr;
  IText* text = nullptr;
  std::string line;
};
DemoObjects g_Demo;

}  // namespace

// The text goes first because it uses the font, and the font's name is withdrawn before the font
// is freed. Pool and font are null here when they came from outside, so their owner keeps them.
void ShutdownMessageDemo() {
  if (g_Demo.text) IText::Destroy(g_Demo.text);
  if (g_Demo.font) {
    RegisterFont("kanji", nullptr);
    IKanji::Destroy(g_Demo.font);
  }
  if (g_Demo.pool) {
    if (g_pTextPool == g_Demo.pool) g_pTextPool = nullptr;
    TaggedHeapDestroy(g_Demo.pool, "CTextPool");
  }
  SetTextFlow(nullptr);
  g_Demo = DemoObjects{};
}

void RunMessageDemo(FrameFunction hook) {
  ITextPool* pool = ITextPool::Create();
  IKanji* font = IKanji::Create();
  if (!pool || !font || !pool->Load(256, 16384, "etc/game_text.ini", 0) ||
      !font->Load("ipagui-mona", 26, "kanji")) {
    LogPrint("No message window: etc/game_text.ini or etc/kanji.dat is missing.\n");
    // IKanji::Destroy accepts null; the pool needs its own test.
    IKanji::Destroy(font);
    if (pool) TaggedHeapDestroy(pool, "CTextPool");
    return;
  }
  g_Demo.pool = pool;
  g_Demo.font = font;
  g_pTextPool = pool;
  RegisterFont("kanji", font);
  RunMessageDemoWith(pool, font, hook);
}

void RunMessageDemoWith(ITextPool* pool, IKanji* font, FrameFunction hook) {
  static DemoFlow flow;
  SetTextFlow(&flow);
  IText* text = IText::Create();
  g_Demo.text = text;
  const int32_t box[4] = {140, 390, 680, 120};
  text->Init(box, nullptr, font, 0);
  const int32_t margins[4] = {-20, -14, 20, 16};
  text->SetFrame("bg/sprite/window_frame.png", margins);
  // Get reuses its result buffer, so the line is copied; keeping it in g_Demo lets shutdown free
  // it.
  g_Demo.line = pool->Get(g_TextLanguage == 0 ? "DEMO_LINE_US" : "DEMO_LINE_JA");
  const std::string& line = g_Demo.line;
  for (;;) {
    text->Clear();
    text->Print(line.c_str(), hook);
    WaitFrames(hook, 90, 0);
  }
}

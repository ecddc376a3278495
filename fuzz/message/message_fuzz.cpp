// Messages over arbitrary bytes: the input is split at zero bytes into the
// rule table's class strings and a marked-up text, which is parsed and laid
// out in both dialects on a fixed-metric font, then played to the end under
// a frame cap (presses, a voice that stops, a page of time per frame) and
// drawn.  Nothing may fault, hang or leak; every shown glyph lies inside the
// commands.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "CGame.h"
#include "CGraphics.h"
#include "CScript.h"
#include "ScriptCall.h"
#include "font/CGUITTFont.h"
#include "font/CGlyphCacheFace.h"
#include "message/CKinsokuRule.h"
#include "message/CMessage.h"
#include "support/qd2game/message_world.h"
#include "support/qd2game/scripted_voice.h"

namespace {

// Playback runs on a clock that moves only when told to, so an input gives the same frames on each
// run. Setup connects this timer, a scripted voice and an input source to the game's globals once.
// Each input then fills the Lua class strings, plays its text in modes 1 and 2, and saves and
// restores the finished message. The Lua state and globals survive between inputs, so each run
// sets again what it depends on.
class StepTimer : public irr::ITimer {
 public:
  irr::u32 getRealTime() const override { return now; }
  RealTimeDate getRealTimeAndDate() const override { return RealTimeDate(); }
  irr::u32 getTime() const override { return now; }
  void setTime(irr::u32 t) override { now = t; }
  void stop() override {}
  void start() override {}
  void setSpeed(irr::f32) override {}
  irr::f32 getSpeed() const override { return 1.0f; }
  bool isStopped() const override { return false; }
  void tick() override {}
  irr::u32 now = 0;
};

// The order is part of the input format: the part at index i becomes the global named here at
// index i.
const char* const kClassNames[] = {"C_JA_GYOUTOU",  "C_JA_GYOUMATU", "C_JA_ALPHA",      "C_JA_SYNC_SLIP",
                                   "C_JA_NO_VOICE", "C_EN_BURASAGE", "C_EN_WORD",       "C_EN_QUOTE",
                                   "C_EN_WHITESPACE", "C_EN_SYNC_SLIP", "C_EN_NO_VOICE"};
constexpr std::size_t kClassCount = sizeof(kClassNames) / sizeof(kClassNames[0]);

// Kept global because the input source is a lambda without captures; the frame loop changes it
// before Update.
SMessageInputState g_input;

struct World {
  qdtest::MessageWorld* base;
  StepTimer timer;
  qdtest::ScriptedVoice voice;
};

World& Setup() {
  // Never deleted, so the pointer to its timer in g_Timer stays valid.
  static World* world = [] {
    std::u32string chars = U"\t";
    for (char32_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
    chars += U"あいうえお。「」―";
    auto* w = new World;
    w->base = new qdtest::MessageWorld(
        20, chars, 8, 10,
        "LANG_JAPANESE = 1 LANG_ENGLISH_US = 2 ENABLE_TEXT_SYNC = false TEXT_END_TIME_DIFF = 200 "
        "MESSAGE_LINE_SPACING = 4 TAB_WIDTH = 50 "
        "SELF = {INPUT_WAIT = 2, INPUT_WAIT_VOICE = 1, LENGTH_WAIT = 3, SPEED = 7, DRAW_WAIT = true, "
        "AUTO_SKIP = false, onPut = function() end, resume = function() end}");
    g_Timer = &w->timer;
    SetMessageInputSource([] { return g_input; });
    return w;
  }();
  return *world;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = Setup();
  if (size < 2) return 0;
  const std::uint8_t width = data[0], flags = data[1];
  std::vector<std::string> parts(1);
  for (std::size_t i = 2; i < size; ++i) {
    // Once eleven zero bytes have opened twelve parts, further zeros stay in the text.
    if (data[i] == 0 && parts.size() <= kClassCount)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  const std::string text = parts.back();
  lua_State* L = CScript::State();
  for (std::size_t i = 0; i < kClassCount; ++i) {
    // The last part is the text, so it never fills a class. With parts a, b, c the first two
    // classes get a and b and the rest become empty, which also overwrites values from the
    // previous input.
    lua_pushlstring(L, i + 1 < parts.size() ? parts[i].data() : "", i + 1 < parts.size() ? parts[i].size() : 0);
    lua_setglobal(L, kClassNames[i]);
  }
  for (int mode : {1, 2}) {
    // Both are global state that an earlier pass may have left set.
    g_ScriptErrorMode = false;
    ClearScriptEndRequest();
    SetKinsoku(mode);
    auto* m = new CMessage();
    m->SetSize(static_cast<float>(width) * 4.0f, 200.0f);
    m->self = luabind::globals(L)["SELF"];
    m->maxLines = flags & 3;
    // Bit 2 turns scaling on and the high four bits give the factor, from 0.5 to 4.25. Bit 6 also
    // selects SetText below, so a scaled SetText message has a factor of at least 1.5.
    if (flags & 4) m->SetScale(0.5f + (flags >> 4) * 0.25f);
    w.voice.isPlaying = (flags & 8) != 0;
    w.voice.seconds = 0.0f;
    w.voice.totalSeconds = 3.0f;
    g_MessageVoice = &w.voice;
    if (flags & 0x40)
      m->SetText(text);
    else
      m->Talk(text);
    if (w.voice.isPlaying) m->SetLipSync(nullptr, text);
    // The cap ends a message that never reaches RP_DONE: 400 frames of 16 ms are 6.4 seconds.
    for (int frame = 0; frame < 400 && m->resumePoint != CMessage::RP_DONE; ++frame) {
      w.timer.now += 16;
      w.voice.seconds += 0.016f;
      // By now about 1.6 of the voice's 3 seconds have passed, so it stops before its stated end.
      if (frame == 100) w.voice.isPlaying = false;
      // Held on one frame in three, so the message sees both presses and releases.
      g_input.confirmHeld = (frame % 3) == 0;
      m->Update();
      // Equality is allowed: the cursor then stands behind the last command.
      Check(m->cursor <= m->Commands().size());
      if (frame % 50 == 0) m->Render(SDrawContext());
    }
    m->Render(SDrawContext());
    const std::string saved = m->SerializeToString();
    // Size and self are set on the copy before it reads the saved string. The message may have
    // finished or been cut off by the frame cap, and either state must load.
    auto* copy = new CMessage();
    copy->SetSize(m->size.Width, m->size.Height);
    copy->self = m->self;
    Check(copy->DeserializeFromString(saved));
    copy->drop();
    m->drop();
  }
  g_MessageVoice = nullptr;
  g_ScriptErrorMode = false;
  return 0;
}

std::vector<std::string> QdFuzzSeeds() {
  auto seed = [](std::uint8_t width, std::uint8_t flags, const std::vector<std::string>& classes,
                 const std::string& text) {
    std::string s;
    s.push_back(static_cast<char>(width));
    s.push_back(static_cast<char>(flags));
    // Each class ends in a zero byte, even an empty one, so the text always starts a part of its
    // own.
    for (const std::string& c : classes) s += c + std::string(1, '\0');
    return s + text;
  };
  // The flags 0x49 mean one line at most, a playing voice and SetText; 0x0A means two lines, a
  // voice and Talk. The second seed gives nine classes and the third none, which leaves the
  // remaining ones empty.
  return {
      seed(50, 0, {"。」", "「", "ABC0123", "。", "「", ",.", "abcdefghijklmnopqrstuvwxyz", "\"", " ", ".", "*"},
           "Hello \"world.\" <F:B>big> words<K> and\ttabs<P>next page ああああ。「い」――ABC<N>end"),
      seed(25, 0x49, {"。", "「", "ABCDEFGHIJ", "", "", "", "abc", "", " "}, "ABCDEFGHIJKLMNOP<K>ああ<P>abc abc"),
      seed(10, 0x0A, {}, "<<<>>>><K><E><P><N>"),
  };
}

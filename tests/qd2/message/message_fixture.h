// Messages on the font tests' headless device: fixed-metric fonts from the
// hand-written caches (small, normal and big: advances 5, 10 and 20 px,
// text heights 6, 11 and 21), a real Lua state holding the class globals
// and FONT, the fake timer, a scripted message voice, the game's flags and
// the player's input as the test sets them.
#pragma once

#include <gtest/gtest.h>
#include <luabind/luabind.hpp>

#include <memory>
#include <string>
#include <vector>

#include "CGraphics.h"
#include "CScript.h"
#include "ScriptCall.h"
#include "message/CKinsokuRule.h"
#include "message/CMessage.h"
#include "qd2/font/font_fixture.h"
#include "qd2/game/display_game.h"
#include "support/qd2game/fake_game_device.h"
#include "support/qd2game/scripted_voice.h"

void ScriptRegisterGame(lua_State* L);

namespace qdtest {

// The characters of the test fonts.
inline std::u32string MessageFontChars() {
  std::u32string chars = U"\t";
  for (char32_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
  chars += U"あいうえお。「」―";
  return chars;
}

// The classes the tests break lines by.
constexpr const char* kMessageGlobals = R"(
C_JA_GYOUTOU = "。」"
C_JA_GYOUMATU = "「"
C_JA_ALPHA = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
C_JA_SYNC_SLIP = "。"
C_JA_NO_VOICE = "「」"
C_EN_GYOUTOU = ""
C_EN_GYOUMATU = ""
C_EN_BURASAGE = ",.!?"
C_EN_WORD = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
C_EN_QUOTE = "\""
C_EN_WHITESPACE = " "
C_EN_SYNC_SLIP = "."
C_EN_NO_VOICE = "*"
LANG_JAPANESE = 1
LANG_ENGLISH_US = 2
ENABLE_TEXT_SYNC = false
TEXT_END_TIME_DIFF = 200
MESSAGE_LINE_SPACING = 4
TAB_WIDTH = 100
LOG = {}
function MakeSelf(t)
  t.onPut = function(s) LOG[#LOG + 1] = "put" end
  t.resume = function(s) LOG[#LOG + 1] = "resume" end
  return t
end
)";

class MessageFixture : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    g_VideoDriver = driver;
    g_Timer = &timer;
    g_ScriptErrorMode = false;
    CDisplayObject::SetGameForTests(&game);
    SetMessageInputSource([this] { return input; });
    CKinsokuRule::ResetGlobal();
    CScript::SetRegistration(ScriptRegisterGame);
    script = std::make_unique<CScript>();
    Run(kMessageGlobals);
    const std::u32string chars = MessageFontChars();
    const std::string small = WriteCache("Small.ttf", 10, WriteGlyphCache(FixedMetricCache(10, chars, 4, 5, 5)));
    const std::string normal = WriteCache("Normal.ttf", 20, WriteGlyphCache(FixedMetricCache(20, chars, 8, 10, 10)));
    const std::string big = WriteCache("Big.ttf", 40, WriteGlyphCache(FixedMetricCache(40, chars, 16, 20, 20)));
    static const char* const keys[] = {"SMALL",       "NORMAL", "BIG",      "BOLDSMALL", "BOLD",
                                       "BOLDBIG",     "ITALICSMALL", "ITALIC", "ITALICBIG"};
    lua_State* L = CScript::State();
    luabind::object table = luabind::newtable(L);
    for (int i = 0; i < 9; ++i) {
      fonts[i] = i % 3 == 0 ? Load(small, 10) : (i % 3 == 1 ? Load(normal, 20) : Load(big, 40));
      ASSERT_NE(fonts[i], nullptr);
      table[keys[i]] = fonts[i];
    }
    luabind::globals(L)["FONT"] = table;
  }
  void TearDown() override {
    messages.clear();
    g_MessageVoice = nullptr;
    CDisplayObject::ReleaseAllScriptRefs();
    script.reset();
    for (CGUITTFont*& f : fonts)
      if (f) f->drop();
    SetMessageInputSource(nullptr);
    SetKeyWaitIconFactory(nullptr);
    CDisplayObject::SetGameForTests(nullptr);
    g_Timer = nullptr;
    g_VideoDriver = nullptr;
    g_ScriptErrorMode = false;
    ClearScriptEndRequest();
    FontFixture::TearDown();
  }

  void Run(const std::string& code) {
    lua_State* L = CScript::State();
    ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
  }
  std::string Log() {
    lua_State* L = CScript::State();
    luaL_dostring(L, "return table.concat(LOG, ' ')");
    std::string r = lua_tostring(L, -1);
    lua_pop(L, 1);
    return r;
  }
  // Sets the rule table's mode: English or Japanese.
  void Japanese(bool on) { SetKinsoku(on ? 1 : 2); }

  // A message of the given size (before any text).
  CMessage* Make(float width, float height = 200.0f) {
    auto* m = new CMessage();
    messages.emplace_back(m);
    m->SetSize(width, height);
    return m;
  }
  // A message whose `self` holds the timing keys (Lua table fields).
  CMessage* MakeTalking(float width, const std::string& timing) {
    CMessage* m = Make(width);
    Run("SELF = MakeSelf({INPUT_WAIT = 0, INPUT_WAIT_VOICE = 0, LENGTH_WAIT = 0, SPEED = 0, DRAW_WAIT = true, "
        "AUTO_SKIP = false})\n" +
        timing);
    m->self = luabind::globals(CScript::State())["SELF"];
    return m;
  }

  int Slot(const CGUITTFont* f) const {
    for (int i = 0; i < 9; ++i)
      if (fonts[i] == f) return i;
    return -1;
  }
  // The commands as words: a glyph as its character and font slot, the
  // others as K (key wait), P (page), N (newline) and E (end).
  std::string Describe(const CMessage& m) const {
    std::string out;
    for (const SMessageCommand& c : m.Commands()) {
      if (!out.empty()) out += ' ';
      switch (c.type) {
        case EMCT_GLYPH:
          if (c.ch < 0x80)
            out += static_cast<char>(c.ch);
          else
            out += "U+" + std::to_string(c.ch);
          out += std::to_string(Slot(c.font.get()));
          break;
        case EMCT_KEY_WAIT: out += 'K'; break;
        case EMCT_PAGE: out += 'P'; break;
        case EMCT_NEWLINE: out += 'N'; break;
        case EMCT_END: out += 'E'; break;
        default: out += '?';
      }
    }
    return out;
  }
  // Quads of the built text geometry.
  static irr::u32 Quads(const CMessage& m) { return Quads(m.batches); }
  static irr::u32 Quads(const TextBatchList& batches) {
    irr::u32 n = 0;
    for (const STextBatch& b : batches)
      if (b.mesh && b.mesh->GetMeshBuffer()) n += b.mesh->GetMeshBuffer()->getVertexCount() / 4;
    return n;
  }
  // One frame: time passes, then the update.
  void Frame(CMessage* m, irr::u32 ms = 16) {
    timer.Advance(ms);
    m->Update();
  }

  FakeTimer timer;
  DisplayGame game;
  SMessageInputState input;
  ScriptedVoice voice;
  std::unique_ptr<CScript> script;
  CGUITTFont* fonts[9] = {};
  std::vector<irr_ptr<CMessage>> messages;
};

}  // namespace qdtest

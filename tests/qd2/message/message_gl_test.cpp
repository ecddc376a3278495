// Messages drawn for real (SDL offscreen on Mesa): a script's "talk" shows
// paced glyphs, the key-wait icon at the caret, a page, an English wrap and
// a Japanese line-start break.  The test font's glyphs are filled 8 x 10
// boxes, so each read-back must show exactly one white box per shown glyph
// at its laid-out position (the font draws no space) and the icon where
// the caret is.
#include <gtest/gtest.h>
#include <luabind/luabind.hpp>

#include <unistd.h>

#include "support/video/device_in_folder.h"
#include "CGraphics.h"
#include "CScript.h"
#include "ScriptCall.h"
#include "message/CKinsokuRule.h"
#include "message/CMessage.h"
#include "message_fixture.h"
#include "support/video/gl_readback.h"

namespace {

constexpr int kW = 160, kH = 96;
constexpr std::uint32_t kIconColour = 0xFFFF0000;

// A key-wait icon that draws a 4 x 10 red bar at its position.
class BarIcon : public CDisplayObject {
 public:
  void Render(const SDrawContext& context) override {
    if (!visible) return;
    const int x = static_cast<int>(pos.X + context.offsetX), y = static_cast<int>(pos.Y + context.offsetY);
    g_VideoDriver->draw2DRectangle(irr::video::SColor(kIconColour), irr::core::rect<irr::s32>(x, y, x + 4, y + 10));
  }
};

class MessageGL : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qdmsgglXXXXXX";
    folder = mkdtemp(pattern);
    const std::string font = folder + "/Box.ttf";
    std::ofstream(CGlyphCacheFace::CachePathFor(font, 20), std::ios::binary)
        << qdtest::WriteGlyphCache(qdtest::FixedMetricCache(20, qdtest::MessageFontChars(), 8, 10, 10));
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_OPENGL;
    p.WindowSize.set(kW, kH);
    p.LoggingLevel = irr::ELL_NONE;
    device = qdtest::video::CreateDeviceIn(QD2_DEMO_DIR, p);
    ASSERT_NE(device, nullptr);
    SetGraphicsDeviceFactory([this](const irr::SIrrlichtCreationParameters&) -> irr::IrrlichtDevice* {
      device->grab();
      return device;
    });
    graphics.reset(new CGraphics(LaunchSettings{}));
    SetGraphicsDeviceFactory(nullptr);
    g_Timer = &timer;
    g_ScriptErrorMode = false;
    SetMessageInputSource([this] { return input; });
    SetKeyWaitIconFactory([] { return new BarIcon; });
    CKinsokuRule::ResetGlobal();
    CScript::SetRegistration(ScriptRegisterGame);
    script = std::make_unique<CScript>();
    lua_State* L = CScript::State();
    ASSERT_EQ(luaL_dostring(L, qdtest::kMessageGlobals), 0);
    boxFont = CGUITTFont::create(device, font.c_str(), 20, false);
    ASSERT_NE(boxFont, nullptr);
    luabind::object table = luabind::newtable(L);
    table["NORMAL"] = boxFont;
    luabind::globals(L)["FONT"] = table;
  }
  void TearDown() override {
    CDisplayObject::ReleaseAllScriptRefs();
    script.reset();
    if (boxFont) boxFont->drop();
    SetMessageInputSource(nullptr);
    SetKeyWaitIconFactory(nullptr);
    graphics.reset();
    if (device) device->drop();
    g_ScriptErrorMode = false;
    ClearScriptEndRequest();
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
  }

  CMessage* Global(const char* name) {
    return luabind::object_cast<CMessage*>(luabind::globals(CScript::State())[name]);
  }
  void Run(const char* code) {
    lua_State* L = CScript::State();
    ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
  }
  void Frame(CMessage* m, irr::u32 ms = 16) {
    timer.Advance(ms);
    m->Update();
  }

  // Draws the messages (each below the last at `top`) and their icons,
  // then compares the screen with one box per shown glyph and the bars.
  void Expect(const std::vector<std::pair<CMessage*, int>>& shown, const std::string& name) {
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    driver->beginPass2D(0);
    std::vector<uint32_t> want(kW * kH, 0xFF000000u);
    auto fill = [&](int x0, int y0, int w, int h, uint32_t c) {
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
          if (x >= 0 && y >= 0 && x < kW && y < kH) want[y * kW + x] = c;
    };
    for (const auto& [m, top] : shown) {
      SDrawContext context;
      context.offsetY = static_cast<float>(top);
      m->Render(context);
      for (std::uint32_t i = 0; i < m->cursor; ++i) {
        const SMessageCommand& c = m->Commands()[i];
        if (c.type == EMCT_GLYPH && c.ch != ' ') fill(static_cast<int>(c.x), top + static_cast<int>(c.y), 8, 10, 0xFFFFFFFFu);
      }
      if (CDisplayObject* icon = m->KeyWaitIcon()) {
        icon->Render(context);
        if (icon->visible)
          fill(static_cast<int>(icon->pos.X), top + static_cast<int>(icon->pos.Y), 4, 10, kIconColour);
      }
    }
    const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, kW, kH);
    driver->endScene();
    EXPECT_EQ(qdtest::ComparePicture(picture, name, [&](int x, int y) { return want[y * kW + x]; }, 3), "");
  }

  std::string folder;
  irr::IrrlichtDevice* device = nullptr;
  std::unique_ptr<CGraphics> graphics;
  std::unique_ptr<CScript> script;
  CGUITTFont* boxFont = nullptr;
  qdtest::FakeTimer timer;
  SMessageInputState input;
};

TEST_F(MessageGL, TalkPacesWrapsWaitsAndTurnsThePage) {
  Run(R"(
M = Message()
M.self = MakeSelf({INPUT_WAIT = 600, INPUT_WAIT_VOICE = 0, LENGTH_WAIT = 0, SPEED = 50, DRAW_WAIT = true,
                   AUTO_SKIP = false})
)");
  CMessage* m = Global("M");
  m->SetSize(120.0f, 90.0f);
  Run("M:talk('abc de fghij<K>kl<P>mn<K>')");
  // The word "fghij" does not fit before 100 and moves whole.
  ASSERT_FLOAT_EQ(m->Commands()[7].x, 0.0f);
  ASSERT_FLOAT_EQ(m->Commands()[7].y, 15.0f);
  Frame(m, 0);
  Expect({{m, 0}}, "message_first_glyph");
  EXPECT_EQ(m->cursor, 1u);
  for (int i = 0; i < 6; ++i) Frame(m, 20);  // 120 ms: three glyphs
  EXPECT_EQ(m->cursor, 3u);
  Expect({{m, 0}}, "message_paced");
  input.confirmHeld = true;
  Frame(m);
  input.confirmHeld = false;
  ASSERT_EQ(m->resumePoint, CMessage::RP_KEY_PLAYER);
  Expect({{m, 0}}, "message_key_wait");
  ASSERT_NE(m->KeyWaitIcon(), nullptr);
  EXPECT_EQ(m->KeyWaitIcon()->pos, irr::core::vector2df(50.0f, 15.0f));
  // Saved here and restored into a new message: the same picture, waiting.
  Run("N = Message() N.self = MakeSelf({INPUT_WAIT = 600, INPUT_WAIT_VOICE = 0, LENGTH_WAIT = 0, SPEED = 50, "
      "DRAW_WAIT = true, AUTO_SKIP = false})");
  CMessage* restored = Global("N");
  restored->SetSize(120.0f, 90.0f);
  ASSERT_TRUE(restored->DeserializeFromString(m->SerializeToString()));
  Expect({{restored, 0}}, "message_restored_key_wait");
  Frame(restored, 5000);
  EXPECT_EQ(restored->resumePoint, CMessage::RP_KEY_PLAYER);
  Frame(m);
  input.confirmHeld = true;
  Frame(m);
  input.confirmHeld = false;
  // The page cleared the window: "mn" alone, at the top.
  EXPECT_EQ(m->source, "mn<K>");
  Expect({{m, 0}}, "message_after_page");
}

TEST_F(MessageGL, JapaneseLineStartBreak) {
  Run(R"(
Text.setKinsoku(1)
J = Message()
J:setText('あああああああああ。')
)");
  CMessage* j = Global("J");
  j->Clear();
  j->SetSize(90.0f, 40.0f);
  Run("J:setText('ああああああああ。')");
  Frame(j);
  Frame(j);
  ASSERT_FLOAT_EQ(j->Commands()[7].x, 0.0f);
  ASSERT_FLOAT_EQ(j->Commands()[8].x, 10.0f);
  Expect({{j, 20}}, "message_japanese_break");
}

}  // namespace

/*
 * Checks display objects against a live Lua state: how a GUI object answers input events, and how
 * a tree passes on size, canvas adjustment, pausing and drawing. Script callbacks and calls into
 * the fake game end up in one log, which Take() hands over and empties. A test therefore performs
 * one action and compares Take() with the expected lines; leaving a Take() out would carry old
 * lines into the next check. The event rules are a table of steps run by one parameterised test,
 * while the tree tests build their objects by hand and release them with drop().
 */
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "CGame.h"
#include "ScriptCall.h"
#include "display/CGUI.h"
#include "display_game.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

using Log = std::vector<std::string>;

// A Lua state whose `self` tables write every callback they receive, with
// its arguments, into the shared log.
class DisplayFixture : public testing::Test {
 protected:
  void SetUp() override {
    g_ScriptErrorMode = false;
    L = luaL_newstate();
    luaL_openlibs(L);
    luabind::open(L);
    // The recorder looks up the global `calls` at each callback, so Take() can swap in a new table
    // without rebuilding the self tables. In Lua 0 counts as true, so a second argument of 0 is
    // still written, as in "onMouseWheel -1 0"; only nil or false leaves it out.
    ASSERT_EQ(luaL_dostring(L, R"(
      calls = {}
      local function rec(name)
        return function(self, a, b) calls[#calls + 1] = name .. " " .. tostring(a) .. (b and " " .. tostring(b) or "") end
      end
      function make_self()
        local t = {}
        for _, n in ipairs({"onSize", "onTimer", "onEvent", "onMouseWheel", "onOver", "onMoved", "onStickMoved",
                            "onRStickMoved", "onLRStickMoved", "onClick", "onMouseUp"}) do t[n] = rec(n) end
        return t
      end)"),
              0);
    CDisplayObject::SetGameForTests(&game);
  }
  void TearDown() override {
    // Script values are references into the Lua registry, so they have to be let go while the
    // state is still open; lua_close() comes last.
    CDisplayObject::SetGameForTests(nullptr);
    CDisplayObject::ReleaseAllScriptRefs();
    lua_close(L);
  }
  // Each call gives a separate table, but all of them write to the same `calls` list without
  // naming the object. A test with several scripted objects cannot tell from the log which one was
  // called.
  luabind::object NewSelf() { return luabind::call_function<luabind::object>(L, "make_self"); }
  // The callbacks since the last call, merged with the game's log.
  Log Take() {
    luabind::object calls = luabind::globals(L)["calls"];
    // Callbacks are appended behind what the game has already logged. In an expected log the
    // capture and post lines therefore come before the callbacks, whatever the real order between
    // the two groups was.
    for (luabind::iterator i(calls), end; i != end; ++i) log.push_back(luabind::object_cast<std::string>(*i));
    luaL_dostring(L, "calls = {}");
    Log out;
    out.swap(log);
    return out;
  }

  lua_State* L = nullptr;
  Log log;
  // Writes to the log above directly, while callbacks wait in Lua until Take() fetches them.
  qdtest::DisplayGame game{&log};
};

// ---- the GUI event rules -------------------------------------------------

SGameEvent Ev(std::int32_t type, std::int32_t x = 0, std::int32_t y = 0, std::int32_t code = 0) {
  // The wheel amount and the text have no parameter here; a test that needs them sets them on the
  // returned event.
  SGameEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.code = code;
  return e;
}

// One event with the expected result of OnEvent() and everything it logs. An empty log is a check
// too: nothing may be called or posted.
struct Step {
  SGameEvent event;
  bool consumed;
  Log log;
  // Hides the object just before this event, to show that a release still reaches an object hidden
  // while it was held.
  bool hideBefore = false;
};

struct GuiCase {
  const char* name;
  std::uint8_t handleEvent;
  // Up to four codes, one per byte: 0x00070503 matches code 5 but not 4. The whole code is
  // compared, so 256 does not match a zero byte although its low byte is 0. Cases that use only
  // the pointer fill it with 0xFF bytes.
  std::uint32_t pad;
  // Lets a repeat event click again while the object is held; with 0 the same event is neither
  // consumed nor logged.
  std::uint8_t rep;
  std::vector<Step> steps;
};

// GoogleTest finds this overload by argument type and prints the case name on failure instead of
// the raw bytes of the struct.
void PrintTo(const GuiCase& c, std::ostream* os) { *os << c.name; }

// The button lies at (100, 100), 50 by 40, named "btn".
const GuiCase kGuiCases[] = {
    {"PressInsideClicksAndCaptures", 1, 0xFFFFFFFF, 0,
     {{Ev(1, 110, 105), true, {"capture", "post 0 btn", "onOver 0 0", "onClick 10 5"}}}},
    {"BordersCountAsInside", 1, 0xFFFFFFFF, 0,
     {{Ev(1, 150, 140), true, {"capture", "post 0 btn", "onOver 0 0", "onClick 50 40"}}}},
    {"PressOutsideIsNotConsumed", 1, 0xFFFFFFFF, 0, {{Ev(1, 151, 105), false, {}}}},
    {"ReleaseOutsideEndsTheHold", 1, 0xFFFFFFFF, 0,
     {{Ev(1, 110, 105), true, {"capture", "post 0 btn", "onOver 0 0", "onClick 10 5"}},
      {Ev(2, 300, 200), true, {"release capture", "post 6 btn", "onMouseUp 200 100"}},
      {Ev(2, 300, 200), false, {"release capture"}}}},
    {"HandleEventOffIgnoresThePointer", 0, 0xFFFFFFFF, 0,
     {{Ev(1, 110, 105), false, {}}, {Ev(2, 110, 105), false, {}}}},
    {"PadByteClicksWithHandleEventOff", 0, 0x00070503, 0,
     {{Ev(7, 0, 0, 5), true, {"post 0 btn", "onClick -100 -100"}},
      {Ev(8, 0, 0, 5), true, {"post 6 btn", "onMouseUp -100 -100"}},
      {Ev(7, 0, 0, 4), false, {}}}},
    {"CodeZeroClicksWithPadZero", 0, 0, 0,
     {{Ev(7, 0, 0, 0), true, {"post 0 btn", "onClick -100 -100"}}, {Ev(7, 0, 0, 9), false, {}}}},
    {"CodeOutsideByteRangeNeverMatches", 0, 0, 0, {{Ev(7, 0, 0, 256), false, {}}, {Ev(7, 0, 0, -1), false, {}}}},
    {"RepeatReclicksAHeldObject", 1, 0xFFFFFFFF, 1,
     {{Ev(1, 110, 105), true, {"capture", "post 0 btn", "onOver 0 0", "onClick 10 5"}},
      {Ev(4, 120, 105), true, {"capture", "post 0 btn", "onClick 20 5"}}}},
    {"RepeatWithoutRepIsIgnored", 1, 0xFFFFFFFF, 0,
     {{Ev(1, 110, 105), true, {"capture", "post 0 btn", "onOver 0 0", "onClick 10 5"}},
      {Ev(4, 120, 105), false, {}}}},
    {"HiddenAfterPressStillReleases", 1, 0xFFFFFFFF, 0,
     {{Ev(1, 110, 105), true, {"capture", "post 0 btn", "onOver 0 0", "onClick 10 5"}},
      {Ev(2, 110, 105), true, {"release capture", "post 6 btn", "onMouseUp 10 5"}, true}}},
    {"MoveWhileHeldReportsOnlyInsideOrCaptured", 1, 0xFFFFFFFF, 0,
     {{Ev(3, 110, 105), false, {"onOver 0 0"}},
      {Ev(1, 110, 105), true, {"capture", "post 0 btn", "onOver 0 0", "onClick 10 5"}},
      {Ev(3, 400, 400), false, {"onMoved 0 0"}}}},
    {"WheelAndSticks", 1, 0xFFFFFFFF, 0,
     {{[] { SGameEvent e = Ev(5); e.wheel = -1; return e; }(), false, {"onMouseWheel -1 0"}},
      {Ev(10, 3, -4), false, {"onRStickMoved 3 -4"}}}},
};

class GuiRules : public DisplayFixture, public testing::WithParamInterface<GuiCase> {};

// Runs the steps of a case on one object, so a press in one step leaves it held for the next.
// Callback positions are relative to the object's corner: a press at (110, 105) gives "onClick 10
// 5". A pad press carries position (0, 0) here and so reports -100 -100.
TEST_P(GuiRules, Apply) {
  const GuiCase& c = GetParam();
  CGUI* gui = new CGUI;
  gui->self = NewSelf();
  gui->name = "btn";
  gui->abs_pos.set(100.0f, 100.0f);
  gui->size.set(50.0f, 40.0f);
  gui->handleEvent = c.handleEvent;
  gui->pad = c.pad;
  gui->rep = c.rep;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    if (s.hideBefore) gui->Hide();
    EXPECT_EQ(gui->OnEvent(s.event), s.consumed) << "step " << i;
    // Taken after every step, so that each log holds the effects of that one event.
    EXPECT_EQ(Take(), s.log) << "step " << i;
  }
  gui->drop();
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Display, GuiRules, testing::ValuesIn(kGuiCases),
                         [](const testing::TestParamInfo<GuiCase>& i) { return std::string(i.param.name); });

using DisplayObject = DisplayFixture;

TEST_F(DisplayObject, NamedEventAndCanvasCoordinatesOfAnAdjustedObject) {
  CGUI* gui = new CGUI;
  gui->self = NewSelf();
  gui->handleEvent = 1;
  gui->abs_pos.set(100.0f, 100.0f);
  gui->size.set(1000.0f, 1000.0f);
  // With adjust set and adjust_size clear the object is on the narrow canvas, 725 by 544 for a
  // logical 960 by 720. The press below lies 145 by 136 from the corner: 145 * 960 / 725 = 192 and
  // 136 * 720 / 544 = 180.
  gui->adjust = 1;
  gui->adjust_size = 0;
  SGameEvent named = Ev(0);
  named.text = "go";
  EXPECT_TRUE(gui->OnEvent(named));
  EXPECT_EQ(Take(), (Log{"onEvent go"}));
  // (145, 136) on the logical screen is (192, 180) on the narrow canvas.
  EXPECT_TRUE(gui->OnEvent(Ev(1, 245, 236)));
  EXPECT_EQ(Take(), (Log{"capture", "post 0 ", "onOver 0 0", "onClick 192 180"}));
  // Without a callback there is no capture, but the click is still posted.
  gui->self = luabind::newtable(L);
  EXPECT_TRUE(gui->OnEvent(Ev(1, 245, 236)));
  EXPECT_EQ(Take(), (Log{"post 0 "}));
  gui->drop();
}

// ---- the tree ------------------------------------------------------------

class Reloading : public CDisplayObject {
 public:
  // The log is the fixture's own, so Take() returns the reload lines in the order in which the
  // tree was walked.
  Reloading(const char* n, Log* log) : log(log) { name = n; }
  void Reload() override { log->push_back("reload " + name); }
  Log* log;
};

TEST_F(DisplayObject, DefaultsSizeInheritanceAndTheOnSizeThreshold) {
  CDisplayObject* parent = new CDisplayObject;
  CDisplayObject* child = new CDisplayObject;
  EXPECT_EQ(child->size, irr::core::dimension2df(16.0f, 16.0f));
  EXPECT_EQ(child->align, 0x12u);
  EXPECT_EQ(child->color, 0xFFFFFFFFu);
  EXPECT_EQ(child->adjust_size, 1);
  EXPECT_EQ(child->id + 0, parent->id + 1);
  parent->Add(child);
  // The parent holds its own reference after Add(), so the creator's can go and the child lives
  // until the parent is dropped.
  child->drop();
  child->self = NewSelf();

  parent->size.set(300.0f, 200.0f);
  parent->UpdateTree(16);
  EXPECT_EQ(child->size, irr::core::dimension2df(300.0f, 200.0f));
  parent->size.set(310.0f, 210.0f);
  parent->UpdateTree(16);
  EXPECT_EQ(child->size, irr::core::dimension2df(310.0f, 210.0f));
  EXPECT_EQ(Take(), Log{});  // following the parent is no SetSize

  // The sizes are applied in order to one object, each compared with what the earlier ones left.
  // Changes of 5e-7 and 9e-7 stay silent, 3e-6 calls onSize, and repeating that size is silent
  // again. The callback gets whole numbers, so 0.5 arrives as 0.
  struct {
    float w, h;
    bool called;
  } sets[] = {{0.5f, 0.5f, true}, {0.5f + 5e-7f, 0.5f, false}, {0.5f, 0.5f - 9e-7f, false}, {0.5f, 0.5f + 3e-6f, true},
              {0.5f, 0.5f + 3e-6f, false}};
  for (const auto& s : sets) {
    child->SetSize(s.w, s.h);
    EXPECT_EQ(Take(), s.called ? Log{"onSize 0 0"} : Log{}) << s.w << "x" << s.h;
  }
  // SetSize() marks the size as the object's own. From then on UpdateTree() no longer copies the
  // parent's size, and 999 by 999 does not reach the child.
  EXPECT_EQ(child->size_set, 1);
  parent->size.set(999.0f, 999.0f);
  parent->UpdateTree(16);
  EXPECT_FLOAT_EQ(child->size.Width, 0.5f);
  parent->drop();
}

TEST_F(DisplayObject, ApplyAdjustGoesChildrenFirstAndOnce) {
  Reloading* root = new Reloading("root", &log);
  auto under = [&](CDisplayObject* p, const char* n) {
    Reloading* o = new Reloading(n, &log);
    p->Add(o);
    o->drop();
    o->pos.set(1200.0f, 720.0f);
    return o;
  };
  Reloading* a = under(root, "a");
  Reloading* a1 = under(a, "a1");
  Reloading* b = under(root, "b");
  a->adjust = 1;  // already adjusted: left alone, its child is not
  // With both flags set x is scaled by 0.8 and y by 544/720, so (1200, 720) becomes (960, 544). An
  // object that is already adjusted is skipped but its children are still visited, which is why a1
  // reloads and a does not.
  root->ApplyAdjust(1, 1);
  EXPECT_EQ(Take(), (Log{"reload a1", "reload b", "reload root"}));
  EXPECT_EQ(a1->pos, irr::core::vector2df(960.0f, 544.0f));
  EXPECT_EQ(a->pos, irr::core::vector2df(1200.0f, 720.0f));
  EXPECT_EQ(b->adjust_scale, 1);
  // A second pass with other flags must change nothing; otherwise positions would be scaled twice.
  root->ApplyAdjust(0, 0);
  EXPECT_EQ(Take(), Log{});
  EXPECT_EQ(a1->pos, irr::core::vector2df(960.0f, 544.0f));

  // Without the size flag x goes to the narrow canvas and nothing reloads.
  Reloading* c = new Reloading("c", &log);
  c->pos.set(960.0f, 720.0f);
  c->ApplyAdjust(0, 0);
  EXPECT_EQ(c->pos, irr::core::vector2df(725.0f, 544.0f));
  EXPECT_EQ(c->adjust_size, 0);
  EXPECT_EQ(Take(), Log{});
  // An adjusted parent adjusts what is attached to it, and its setters convert.
  c->AttachTo(b);
  EXPECT_EQ(c->pos, irr::core::vector2df(725.0f, 544.0f));
  Reloading* d = new Reloading("d", &log);
  d->pos.set(1200.0f, 0.0f);
  d->AttachTo(b);
  d->drop();
  EXPECT_EQ(d->pos, irr::core::vector2df(960.0f, 0.0f));
  EXPECT_EQ(Take(), (Log{"reload d"}));
  d->SetPos(600.0f, 360.0f);
  EXPECT_EQ(d->pos, irr::core::vector2df(480.0f, 272.0f));
  // The conversion follows the object's own flags and not its parent's: c keeps the narrow canvas,
  // 960 to 725, although b uses the 0.8 factor.
  c->SetPos(960.0f, 0.0f);
  EXPECT_EQ(c->pos, irr::core::vector2df(725.0f, 0.0f));
  c->drop();
  root->drop();
}

TEST_F(DisplayObject, ScaleTransformConvertsPerCanvas) {
  // Centre (40, 24), position (400, 240), scale (2, 3).
  struct {
    const char* name;
    std::uint8_t adjust, scale, size;
    // Expected translation, position minus centre times scale: 400 - 80 = 320 and 240 - 72 = 168
    // without adjustment. The scaled canvas multiplies this by 960/400 and 544/240, giving 768 and
    // 380.8. "Adjusted" converts the two parts separately: 400 * 0.8 - 80 * 2.4 = 128.
    float m3, m7;
  } cases[] = {
      {"NotAdjusted", 0, 0, 1, 320.0f, 168.0f},
      {"NarrowCanvas", 1, 0, 0, 725.0f, 380.8f},
      {"ScaledCanvas", 1, 1, 1, 768.0f, 380.8f},
      {"Adjusted", 1, 0, 1, 128.0f, 240.0f * 544.0f / 720.0f - 163.2f},
  };
  for (const auto& c : cases) {
    CDisplayObject* o = new CDisplayObject;
    o->adjust = c.adjust;
    o->adjust_scale = c.scale;
    o->adjust_size = c.size;
    o->SetScaleTransform({40.0f, 24.0f}, {400.0f, 240.0f}, {2.0f, 3.0f});
    const irr::core::matrix4& m = o->transform;
    // The translation is in elements 3 and 7; element 12, where Irrlicht's own setTranslation()
    // puts x, has to stay 0.
    EXPECT_NEAR(m[3], c.m3, 1e-3) << c.name;
    EXPECT_NEAR(m[7], c.m7, 1e-3) << c.name;
    EXPECT_EQ(m[0], 2.0f) << c.name;
    EXPECT_EQ(m[5], 3.0f) << c.name;
    EXPECT_EQ(m[10], 1.0f) << c.name;
    EXPECT_EQ(m[12], 0.0f) << c.name;
    o->drop();
  }
}

TEST_F(DisplayObject, AttachMovesRefusesCyclesAndFindsParentsById) {
  CDisplayObject* root = new CDisplayObject;
  CDisplayObject* a = new CDisplayObject;
  CDisplayObject* b = new CDisplayObject;
  root->Add(a);
  root->Add(b);
  a->drop();
  b->drop();
  // AttachTo() with an id asks the game for the object, and the fake game searches below this
  // root.
  game.root = root;
  CDisplayObject* c = new CDisplayObject;
  EXPECT_TRUE(c->AttachTo(a->id));
  c->drop();
  EXPECT_EQ(c->GetParent(), a);
  EXPECT_TRUE(c->AttachTo(b));
  EXPECT_TRUE(a->GetChildren().empty());
  EXPECT_EQ(b->GetChildren(), std::vector<CDisplayObject*>{c});
  // An unknown id, an own descendant and the object itself are refused, and each refusal must
  // leave the existing parent links as they were.
  EXPECT_FALSE(c->AttachTo(0xFFFFFFu));
  EXPECT_FALSE(b->AttachTo(c));
  EXPECT_FALSE(root->AttachTo(root));
  EXPECT_EQ(c->GetParent(), b);
  EXPECT_EQ(b->GetParent(), root);
  // "remove" lets go of the script values of the whole subtree.
  b->self = NewSelf();
  c->self = NewSelf();
  b->ReleaseScriptRefs();
  // A released value may be either an invalid object or one holding nil; both count as let go.
  EXPECT_FALSE(b->self.is_valid() && luabind::type(b->self) != LUA_TNIL);
  EXPECT_FALSE(c->self.is_valid() && luabind::type(c->self) != LUA_TNIL);
  EXPECT_EQ(c->GetParent(), b);
  root->drop();
}

TEST_F(DisplayObject, PausedSubtreeIsDrawnButNotUpdated) {
  CDisplayObject* root = new CDisplayObject;
  CDisplayObject* paused = new CDisplayObject;
  CDisplayObject* kid = new CDisplayObject;
  root->Add(paused);
  paused->Add(kid);
  paused->drop();
  kid->drop();
  paused->pause = 1;
  paused->timer = 10;
  kid->timer = 10;
  root->size.set(100.0f, 100.0f);
  // The 50 passed here is more than the timers' 10, so an update that got through would show in
  // them. The kid's timer proves that the pause covers the whole subtree.
  root->UpdateTree(50);
  EXPECT_EQ(paused->timer, 10);
  EXPECT_EQ(kid->timer, 10);
  root->DrawTree(SDrawContext{});
  // Drawn: the kid (16 by 16, never updated) is centred in its 100 by 100 parent.
  EXPECT_EQ(kid->abs_pos, irr::core::vector2df(42.0f, 42.0f));
  root->drop();
}

TEST_F(DisplayObject, PrepareDrawStateTracksPositionColourAndSnap) {
  CDisplayObject* o = new CDisplayObject;
  o->abs_pos.set(10.6f, 20.2f);
  o->color = 0x80FF8000;
  SDrawContext c;
  c.offsetX = 1.0f;
  c.alpha = 255;
  o->PrepareDrawState(c);
  EXPECT_EQ(o->draw_pos, irr::core::vector2df(11.6f, 20.2f));
  EXPECT_FLOAT_EQ(o->draw_color.r, 1.0f);
  EXPECT_FLOAT_EQ(o->draw_color.g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(o->draw_color.b, 0.0f);
  EXPECT_FLOAT_EQ(o->draw_color.a, 1.0f);  // the context alpha replaces the colour's
  // Cleared by hand so that the next call shows whether it sets the flag again.
  o->dirty = 0;
  const std::uint32_t version = o->cache_version;
  o->PrepareDrawState(c);
  EXPECT_EQ(o->cache_version, version);  // nothing changed
  c.alpha = 127;
  o->PrepareDrawState(c);
  EXPECT_EQ(o->dirty, 1);  // left 255: the geometry is rebuilt
  EXPECT_FLOAT_EQ(o->draw_color.a, 127.0f / 255.0f);
  o->dirty = 0;
  c.alpha = 100;
  o->PrepareDrawState(c);
  EXPECT_EQ(o->dirty, 0);  // 127 to 100 stays translucent
  o->dot_by_dot = 1;
  o->PrepareDrawState(c);
  // Snapping cuts the fraction off and does not round: 11.6 becomes 11.
  EXPECT_EQ(o->draw_pos, irr::core::vector2df(11.0f, 20.0f));
  EXPECT_EQ(o->dirty, 1);
  o->drop();
}

}  // namespace

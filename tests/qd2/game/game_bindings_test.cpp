// The game's classes as scripts see them: the names and what can be made,
// overloads, the property rules, script errors from wrong arguments, and
// object lifetimes driven from Lua.
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <string>
#include <vector>

#include "bindings/ScriptRegisterGameParts.h"
#include "display/CGUI.h"
#include "game_fixture.h"

#include <SDL.h>

extern "C" {
#include <lauxlib.h>
}

namespace {

class Bindings : public qdtest::GameFixture {
 protected:
  // A game whose script run is up, with ULCD a Layer.
  void StartRun(const char* main = "ULCD = Layer()\nfunction main_thread() end\n") {
    WriteMain(main);
    MakeGame();
    game->InitializeGame();
    ASSERT_FALSE(g_ScriptErrorMode);
  }
  // Runs a chunk; "" or the error text.
  std::string Do(const std::string& code) {
    lua_State* L = CScript::State();
    if (luaL_dostring(L, code.c_str()) == 0) return "";
    std::string e = lua_tostring(L, -1);
    lua_pop(L, 1);
    return e;
  }
  CDisplayObject* Object(const char* global) {
    luabind::object o = luabind::globals(CScript::State())[global];
    return luabind::object_cast<CDisplayObject*>(o);
  }
};

// ---- what is registered -----------------------------------------------------

struct Name {
  const char* name;
  const char* kind;  // "function", "made" (scripts construct it), "class" (scripts cannot)
};

TEST_F(Bindings, ManifestOfNamesAndWhatScriptsCanMake) {
  StartRun();
  const Name names[] = {
      {"loadFont", "function"},
      {"keepTexture", "function"},
      {"removeFont", "function"},
      {"printf", "function"},
      {"setSteamSaveRegion", "function"},
      {"ArrayOfString", "class"},
      {"Input", "class"},
      {"System", "made"},
      {"Debug", "made"},
      {"Game", "class"},
      {"Layer", "made"},
      {"Capture", "made"},
      {"GUI", "made"},
      {"Rect", "made"},
      {"Sprite", "made"},
      {"Sprite9", "made"},
      {"Text", "made"},
      {"Message", "made"},
      {"writeCaptureToFile", "function"},
      {"font", "class"},
      {"setInvisibleCharacters", "function"},
      {"messageEvent_Click", "function"},
      {"messageEvent_MouseDown", "function"},
      {"messageEvent_MouseUp", "function"},
      {"messageEvent_MouseMove", "function"},
      {"messageEvent_MouseRepeat", "function"},
  };
  for (const Name& n : names) {
    const std::string kind = std::string(n.kind);
    const std::string type = Eval((std::string("type(") + n.name + ")").c_str());
    EXPECT_EQ(type, kind == "function" ? "function" : "userdata") << n.name;
    if (kind == "function") continue;
    const std::string made = Eval((std::string("pcall(function() return ") + n.name + "() end)").c_str());
    EXPECT_EQ(made, kind == "made" ? "true" : "false") << n.name;
  }
  EXPECT_EQ(Eval("IGame"), "nil") << "the game's flags are properties of Game itself";
}

struct Members {
  const char* make;  // an expression for an object of the class
  std::vector<const char*> methods;
  std::vector<const char*> properties;
};

TEST_F(Bindings, ClassesCarryTheirMethodsAndProperties) {
  StartRun();
  ASSERT_EQ(Do("P = Layer(); P.self = {}; L1 = Layer(); L1:Add(P) ; P.onUpdate = function() end\n"
               "G = GUI(); G.self = {}; P:Add(G)"),
            "");
  // Properties that read nil until set are set above (self, onUpdate) or
  // read on a child (parent).
  const Members classes[] = {
      {"P",
       {"Add", "setDepth", "setPos", "getPos", "setSize", "getSize", "hide", "show", "remove", "_addTo", "setColor",
        "detachRenderTarget", "setTransform", "setScaleTransform", "setTexture", "setTimer", "serialize",
        "deserialize"},
       {"color", "visible", "update_on_hide", "focus", "name", "alpha", "align", "self", "depth", "onUpdate",
        "has_alpha", "alpha_tex", "post_render", "self_render", "clear_render", "thread_id", "mask", "add",
        "src_alpha", "main_only", "ext_only", "stereo", "no_stereo", "pause", "fullscreen_capture", "dot_by_dot",
        "mode3D", "adjust", "adjust_scale", "adjust_size"}},
      {"G", {"capture", "release", "setPos", "serialize"}, {"click", "handleEvent", "pad", "rep", "parent", "alpha"}},
      {"INPUT", {"trigger", "start", "press", "rep", "release"}, {"touch", "home", "stick"}},
      {"GAME",
       {"start", "start2", "exit", "save", "load", "reboot", "setFPS", "getFPS", "format", "mount", "unmount"},
       {"touch", "touch2", "need_save", "in_proc", "in_menu", "disable_input", "mount_f", "first_f",
        "need_savef_f"}},
      {"Debug()", {"getValue", "setValue"}, {}},
      {"Capture()", {"capture", "setPos", "hide"}, {"alpha", "visible"}},
      {"Rect()", {"capture", "release", "setSize"}, {"handleEvent", "pad"}},
      {"Sprite()", {"load", "setRect", "setTexture", "capture", "_addTo"}, {"rep", "click"}},
      {"Sprite9()",
       {"load", "load2", "load3", "setMeshSize", "setVertice", "createTexture", "setTexture", "setTextureExt",
        "getTexture", "getTextureExt", "clear_", "release"},
       {"mono", "subtract", "handleEvent"}},
      {"Text()", {"setText", "getTextArea", "setScale", "setFont", "getFont", "setPos"}, {"shadow_color", "depth"}},
      {"Message()", {"setText", "talk", "clear", "setLipSync", "setFont", "setScale", "show"},
       {"textSize", "maxLines", "enableTextSync", "shadow_color", "name"}},
      {"System()", {"getFPS", "getDeltaTime"}, {}},
  };
  for (const Members& c : classes) {
    ASSERT_EQ(Do(std::string("OBJ = ") + c.make), "") << c.make;
    for (const char* m : c.methods) EXPECT_EQ(Eval((std::string("type(OBJ.") + m + ")").c_str()), "function") << c.make << " " << m;
    for (const char* p : c.properties) EXPECT_NE(Eval((std::string("OBJ.") + p).c_str()), "nil") << c.make << " " << p;
  }
  EXPECT_EQ(Eval("type(P.renderTexture0)"), "nil") << "no render target until one is set";
  // Flags read as booleans and take booleans or numbers.
  EXPECT_EQ(Eval("P.adjust_size"), "true");
  EXPECT_EQ(Eval("GAME.first_f"), "true");
  ASSERT_EQ(Do("GAME.in_menu = 1; P.pause = true; P.focus = 0"), "");
  EXPECT_EQ(game->in_menu, 1);
  EXPECT_EQ(Object("P")->pause, 1);
  EXPECT_EQ(Object("P")->focus, 0);
  // "System" answers through an object and through the class.
  EXPECT_EQ(Eval("System():getDeltaTime() == System.getDeltaTime()"), "true");
}

TEST_F(Bindings, PropertiesReachTheFields) {
  StartRun();
  ASSERT_EQ(Do("A = Layer(); A.name = 'btn'; A.alpha = 128; A.align = 9; A.depth = -3; A.thread_id = 7;"
               "A.mask = 2; A.add = 1; A.src_alpha = 5; A.color = color(0x80, 1, 2, 3);"
               "B = GUI(); B.pad = 0x0201; B.handleEvent = true; B.rep = 1"),
            "");
  const CDisplayObject* a = Object("A");
  EXPECT_EQ(a->name, "btn");
  EXPECT_EQ(a->alpha, 128);
  EXPECT_EQ(a->align, 9u);
  EXPECT_EQ(a->depth, -3);
  EXPECT_EQ(a->thread_id, 7u);
  EXPECT_EQ(a->mask, 2);
  EXPECT_EQ(a->add, 1);
  EXPECT_EQ(a->src_alpha, 5);
  EXPECT_EQ(a->color, 0x80010203u);
  const CGUI* b = dynamic_cast<const CGUI*>(Object("B"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pad, 0x0201u);
  EXPECT_EQ(b->handleEvent, 1);
  EXPECT_EQ(b->rep, 1);
  EXPECT_EQ(Eval("string.format('%x', A.color.color)"), "80010203");
}

// ---- overloads and property rules ---------------------------------------------

TEST_F(Bindings, OverloadsResolveByArgumentTypes) {
  StartRun();
  ASSERT_EQ(Do("A = Layer(); A:setPos(3, 4); P1 = A:getPos(); A:setPos(vector2(5, 6)); P2 = A:getPos()"), "");
  EXPECT_EQ(Eval("P1.x .. ',' .. P1.y .. ' ' .. P2.x .. ',' .. P2.y"), "3,4 5,6");
  game->RunFrame();  // the game takes its roots, where ids are looked up
  ASSERT_EQ(Do("A.self = 'a'; ULCD.self = 'root'; B = Layer(); B:_addTo(A); IN_A = B.parent; B:_addTo(ULCD.id)"), "");
  EXPECT_EQ(Eval("IN_A"), "a") << "_addTo with an object";
  EXPECT_EQ(Eval("B.parent"), "root") << "_addTo with an id found in the game's trees";
  ASSERT_EQ(Do("B:_addTo(987654)"), "");
  EXPECT_EQ(Eval("B.parent"), "root") << "an unknown id changes nothing";
}

TEST_F(Bindings, OnUpdateStoresTruthyValuesOnly) {
  StartRun();
  struct {
    const char* value;
    const char* read;
    std::uint8_t stored;
  } cases[] = {
      {"function() end", "function", 1}, {"0", "number", 1},  {"'x'", "string", 1},
      {"false", "nil", 0},               {"true", "boolean", 1}, {"nil", "nil", 0},
  };
  ASSERT_EQ(Do("A = Layer()"), "");
  for (const auto& c : cases) {
    ASSERT_EQ(Do("A.onUpdate = function() end"), "");
    ASSERT_EQ(Do(std::string("A.onUpdate = ") + c.value), "");
    EXPECT_EQ(Eval("type(A.onUpdate)"), c.read) << c.value;
    EXPECT_EQ(Object("A")->has_on_update, c.stored) << c.value;
  }
}

TEST_F(Bindings, ParentIsReadOnly) {
  StartRun();
  ASSERT_EQ(Do("A = Layer(); A.self = 'a'; B = Layer(); A:Add(B); B.parent = 'other'; C = Layer(); C.parent = A"),
            "");
  EXPECT_EQ(Eval("B.parent"), "a");
  EXPECT_EQ(Object("B")->GetParent(), Object("A"));
  EXPECT_EQ(Eval("C.parent"), "nil") << "a root has no parent, and assigning one attaches nothing";
  EXPECT_EQ(Object("C")->GetParent(), nullptr);
}

// ---- wrong arguments end the run like any script error -------------------------

struct BadCall {
  const char* name;
  const char* code;
};

class WrongArguments : public Bindings, public testing::WithParamInterface<BadCall> {};

TEST_P(WrongArguments, TakeTheScriptErrorPath) {
  WriteMain(std::string("ULCD = Layer()\nfunction main_thread()\n  ") + GetParam().code +
            "\n  printf('went on\\n')\n  GAME:exit()\nend\n");
  MakeGame();
  const std::string out = RunGame();
  EXPECT_EQ(scriptEnds, 1);
  EXPECT_NE(out.find("error = "), std::string::npos) << out;
  EXPECT_EQ(out.find("went on"), std::string::npos) << out;
}

const BadCall kBadCalls[] = {
    {"SetPosWithATable", "Layer():setPos({}, 1)"},
    {"AddToWithAString", "Layer():_addTo('x')"},
    {"PressWithATable", "INPUT:press({})"},
    {"AddWithANumber", "Layer():Add(3)"},
    {"ColorWithANumber", "Layer().color = 5"},
    {"GameMadeByAScript", "Game()"},
};

INSTANTIATE_TEST_SUITE_P(Bindings, WrongArguments, testing::ValuesIn(kBadCalls),
                         [](const testing::TestParamInfo<BadCall>& i) { return std::string(i.param.name); });

// ---- Input and the scripts' own pointer events ---------------------------------

TEST_F(Bindings, ScriptsReadCodeStatesThroughInput) {
  StartRun(R"(
ULCD = Layer()
seen = {}
function main_thread()
  seen[#seen + 1] = string.format("%s %s %s %s %s|%s %s %s %s", tostring(INPUT:trigger(PAD.A)),
    tostring(INPUT:trigger(PAD.A)), tostring(INPUT:press(PAD.A)), tostring(INPUT:rep(PAD.A)),
    tostring(INPUT:release(PAD.A)), tostring(INPUT:press(32)), tostring(INPUT:press(-1)),
    tostring(INPUT:release(1000)), tostring(INPUT.touch))
end
)");
  irr::SEvent key{};
  key.EventType = irr::EET_KEY_INPUT_EVENT;
  key.KeyInput.Key = irr::KEY_RETURN;
  key.KeyInput.PressedDown = true;
  game->GetInput()->OnEvent(key);
  game->RunFrame();
  key.KeyInput.PressedDown = false;
  game->GetInput()->OnEvent(key);
  game->RunFrame();
  EXPECT_EQ(Eval("seen[1]"), "true false true true false|false false false false");
  EXPECT_EQ(Eval("seen[2]"), "false false false false true|false false false false");
}

struct ScriptEvent {
  const char* call;
  const char* log;
};

TEST_F(Bindings, MessageEventsPostPointerEvents) {
  StartRun(R"(
ULCD = Layer()
ULCD:setSize(960, 544)
B = GUI()
B.align = 9
B:setPos(10, 20)
B:setSize(50, 50)
B.handleEvent = true
B.rep = true
ULCD:Add(B)
log = {}
local function note(name) return function(self, a, b) log[#log + 1] = name .. " " .. tostring(a) .. " " .. tostring(b) end end
B.self = {onClick = note("click"), onMouseUp = note("up"), onOver = note("over"), onMoved = note("moved"),
          onEvent = function(self, text) log[#log + 1] = "event '" .. text .. "'" end}
function main_thread() end
)");
  game->RunFrame();
  const ScriptEvent steps[] = {
      {"messageEvent_Click()", "event ''"},
      {"messageEvent_MouseDown(15, 30)", "over 0 0,click 5 10,event ''"},
      {"messageEvent_MouseRepeat(16, 31)", "click 6 11,event ''"},
      {"messageEvent_MouseMove(20, 40, 3, -2)", "over 3 -2,moved 3 -2"},
      {"messageEvent_MouseUp(500, 500)", "up 490 480"},
  };
  for (const ScriptEvent& step : steps) {
    ASSERT_EQ(Do(std::string("log = {} ") + step.call), "") << step.call;
    EXPECT_EQ(Eval("table.concat(log, ',')"), step.log) << step.call;
  }
}

// ---- lifetimes across the script boundary --------------------------------------

TEST_F(Bindings, AddMovesTheChildAndRefusesCycles) {
  StartRun();
  ASSERT_EQ(Do("A = Layer(); B = Layer(); C = Layer(); A:Add(C); B:Add(C)"), "");
  EXPECT_TRUE(Object("A")->GetChildren().empty()) << "the old parent let go";
  ASSERT_EQ(Object("B")->GetChildren().size(), 1u);
  ASSERT_EQ(Do("C = nil; collectgarbage(); collectgarbage()"), "");
  ASSERT_EQ(Object("B")->GetChildren().size(), 1u);
  EXPECT_EQ(Object("B")->GetChildren()[0]->GetParent(), Object("B")) << "the parent keeps its child alive";

  ASSERT_EQ(Do("X = Layer(); Y = Layer(); Z = Layer(); X:Add(Y); Y:Add(Z); Z:Add(X); X:Add(X); Y:_addTo(Z)"), "");
  EXPECT_EQ(Object("X")->GetParent(), nullptr) << "into its own descendant";
  EXPECT_EQ(Object("Y")->GetParent(), Object("X"));
  EXPECT_EQ(Object("Z")->GetParent(), Object("Y"));
  EXPECT_EQ(Object("X")->GetChildren().size(), 1u) << "into itself";
}

TEST_F(Bindings, ReplacedRootThatLuaDropsStaysUsable) {
  StartRun(R"(
MEMO_MAX_PAGE = 0
MEMO_SIZE = 0
ULCD = Layer()
ticks = 0
ULCD.self = {}
ULCD.onUpdate = function() ticks = ticks + 1 end
function main_thread() end
)");
  game->RunFrame();
  ASSERT_EQ(Do("ULCD = Layer(); collectgarbage(); collectgarbage()"), "");
  game->RunFrame();
  game->PostEvent(SGameEvent{GAME_EVENT_POINTER_PRESS});
  EXPECT_EQ(Eval("ticks"), "2") << "the game draws and updates the root it took until Game.start";
  ASSERT_EQ(Do("GAME:start(); collectgarbage(); collectgarbage()"), "");
  game->RunFrame();
  EXPECT_EQ(Eval("ticks"), "2");
  EXPECT_EQ(game->UpperRoot(), Object("ULCD"));
}

TEST_F(Bindings, ObjectsACallbackDestroysAreNeitherOfferedNorTouched) {
  // The front object's "onOver" (a drag over it does not consume the
  // event) lets go of its sibling below and of its own parent, and with
  // that of itself; the walk must neither offer the event to the sibling
  // nor touch the freed objects.
  StartRun(R"(
ULCD = Layer()
ULCD:setSize(960, 544)
log = {}
local function place(o, parent, depth)
  o.align = 9
  o:setSize(100, 100)
  o.depth = depth
  parent:Add(o)
  return o
end
local function gui(name, parent, depth)
  local g = place(GUI(), parent, depth)
  g.handleEvent = true
  g.self = {onOver = function() log[#log + 1] = name end}
  return g
end
HOLDER = place(Layer(), ULCD, 5)
FRONT = gui("front", HOLDER, 2)
BACK = gui("back", ULCD, 1)
FRONT.self.onOver = function()
  log[#log + 1] = "front"
  local tmp = Layer()
  BACK:_addTo(tmp)
  HOLDER:_addTo(tmp)
  BACK, HOLDER, FRONT, tmp = nil, nil, nil, nil
  collectgarbage()
  collectgarbage()
end
function main_thread() end
)");
  game->RunFrame();
  SGameEvent drag;
  drag.type = GAME_EVENT_POINTER_MOVE;
  drag.x = drag.y = 50;
  game->PostEvent(drag);
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "front");
  EXPECT_TRUE(Object("ULCD")->GetChildren().empty());
  game->PostEvent(drag);
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "front");
}

TEST_F(Bindings, CapturedObjectMayLetGoOfItselfOnRelease) {
  StartRun(R"(
ULCD = Layer()
ULCD:setSize(960, 544)
B = GUI()
B.align = 9
B.handleEvent = true
B:setSize(50, 50)
B.name = "button"
ULCD:Add(B)
ups = 0
B.self = {
  onClick = function() end,
  onMouseUp = function()
    ups = ups + 1
    local tmp = Layer()
    B:_addTo(tmp)
    B, tmp = nil, nil
    collectgarbage()
    collectgarbage()
  end,
}
function main_thread() end
)");
  game->RunFrame();
  SGameEvent e;
  e.type = GAME_EVENT_POINTER_PRESS;
  e.x = e.y = 10;
  game->PostEvent(e);  // clicked: "onClick" answered, so B holds the pointer
  e.type = GAME_EVENT_POINTER_RELEASE;
  e.x = e.y = 500;
  game->PostEvent(e);  // straight to B, outside it
  EXPECT_EQ(Eval("ups"), "1");
  EXPECT_TRUE(Object("ULCD")->GetChildren().empty());
}

TEST_F(Bindings, ArrayOfStringIteratesACopy) {
  StartRun();
  lua_State* L = CScript::State();
  luabind::globals(L)["LIST"] = ArrayOfString{{"alpha", "beta", "gamma"}};
  ASSERT_EQ(Do("local it = LIST.array\nLIST = nil\ncollectgarbage()\ncollectgarbage()\nOUT = ''\n"
               "for s in it do OUT = OUT .. s .. ';' collectgarbage() end"),
            "");
  EXPECT_EQ(Eval("OUT"), "alpha;beta;gamma;");
  luabind::globals(L)["EMPTY"] = ArrayOfString{};
  ASSERT_EQ(Do("N = 0 for s in EMPTY.array do N = N + 1 end"), "");
  EXPECT_EQ(Eval("N"), "0");
}

// ---- end to end -----------------------------------------------------------

TEST_F(Bindings, SdlClickReachesOnClickThroughTheDeviceAndInput) {
  SetGraphicsDeviceFactory(nullptr);  // the real window device on SDL's offscreen driver
  WriteMain(R"(
ULCD = Layer()
ULCD:setSize(960, 544)
B = GUI()
B.align = 9
B:setPos(100, 100)
B:setSize(80, 40)
B.handleEvent = true
B.name = "start"
ULCD:Add(B)
log = {}
B.self = {
  onClick = function(self, x, y) log[#log + 1] = string.format("click %d,%d", x, y) end,
  onMouseUp = function(self, x, y) log[#log + 1] = string.format("up %d,%d", x, y) end,
  onEvent = function(self, name) log[#log + 1] = "named " .. name end,
}
function main_thread() end
)");
  LaunchSettings s;
  s.render = 1;
  game = new CGame(s);
  ASSERT_TRUE(game->IsValid());
  game->InitializeGame();
  game->RunFrame();
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = 130;
    e.button.y = 110;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  ASSERT_TRUE(game->GetGraphics()->GetDevice()->run());
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "click 30,10 named start up 30,10");
  EXPECT_FALSE(game->GetInput()->GetTouch());
}

}  // namespace

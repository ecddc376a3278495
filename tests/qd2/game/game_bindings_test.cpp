// The game's classes as scripts see them: the names and what can be made,
// overloads, the property rules and script errors from wrong arguments
// (object lifetimes driven from Lua: lifetime_test.cpp).
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <string>
#include <vector>

#include "bindings/ScriptRegisterGameParts.h"
#include "display/CGUI.h"
#include "bindings_fixture.h"
#include "qd2/platform/memory/SysMemory.h"

#include <SDL.h>

extern "C" {
#include <lauxlib.h>
}

namespace {

using qdtest::Bindings;

// ---- what is registered -----------------------------------------------------

struct Name {
  const char* name;
  const char* kind;  // "function", "made" (scripts construct it), "class" (scripts cannot)
};

// The globals a message reads when it is made (its fonts and layout).
const char* const kMessageGlobals =
    "FONT = {} ENABLE_TEXT_SYNC = false TEXT_END_TIME_DIFF = 0 MESSAGE_LINE_SPACING = 0 TAB_WIDTH = 0 "
    "LANG_JAPANESE = 1 LANG_ENGLISH_US = 2";

TEST_F(Bindings, ManifestOfNamesAndWhatScriptsCanMake) {
  StartRun();
  ASSERT_EQ(Do(kMessageGlobals), "");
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
      {"Movie", "made"},
      {"Scene", "made"},
      {"LipySyncData", "class"},  // made from a file name only (below)
      {"getLipAnimation", "function"},
      {"CameraData", "class"},
      {"getEyeAnimation", "function"},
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
  EXPECT_EQ(Eval("pcall(function() return LipySyncData('none.lip') end)"), "true") << "made from a file name";
  EXPECT_EQ(Eval("IGame"), "nil") << "the game's flags are properties of Game itself";
}

struct Members {
  const char* make;  // an expression for an object of the class
  // Names that must be methods; an entry with arguments ("setPos(1, 2)") is
  // called, so each overload listed must take its arguments.
  std::vector<const char*> methods;
  std::vector<const char*> properties;
};

TEST_F(Bindings, ClassesCarryTheirMethodsAndProperties) {
  StartRun();
  ASSERT_EQ(Do(kMessageGlobals), "");
  ASSERT_EQ(Do("P = Layer(); P.self = {}; L1 = Layer(); L1:Add(P) ; P.onUpdate = function() end\n"
               "G = GUI(); G.self = {}; P:Add(G)"),
            "");
  // Properties that read nil until set are set above (self, onUpdate) or
  // read on a child (parent).
  const Members classes[] = {
      {"P",
       {"Add", "setDepth", "setPos(1, 2)", "setPos(vector2(1, 2))", "getPos", "setSize(3, 4)", "getSize", "hide",
        "show", "remove", "_addTo(L1)", "_addTo(0)", "setColor",
        "detachRenderTarget", "setTransform", "setScaleTransform", "setTexture", "setTimer", "serialize",
        "deserialize"},
       {"color", "visible", "update_on_hide", "focus", "name", "alpha", "align", "self", "depth", "onUpdate",
        "has_alpha", "alpha_tex", "post_render", "self_render", "clear_render", "thread_id", "mask", "add",
        "src_alpha", "main_only", "ext_only", "stereo", "no_stereo", "pause", "fullscreen_capture", "dot_by_dot",
        "mode3D", "adjust", "adjust_scale", "adjust_size"}},
      {"G", {"capture", "release", "setPos(1, 2)", "setPos(vector2(1, 2))", "serialize"}, {"click", "handleEvent", "pad", "rep", "parent", "alpha"}},
      {"INPUT", {"trigger", "start", "press", "rep", "release"}, {"touch", "home", "stick"}},
      {"GAME",
       {"start", "start2", "exit", "save", "load", "reboot", "setFPS", "getFPS", "format", "mount", "unmount"},
       {"touch", "touch2", "need_save", "in_proc", "in_menu", "disable_input", "mount_f", "first_f",
        "need_savef_f"}},
      {"Debug()", {"getValue", "setValue"}, {}},
      {"Capture()", {"capture", "setPos(1, 2)", "setPos(vector2(1, 2))", "hide"}, {"alpha", "visible"}},
      {"Rect()", {"capture", "release", "setSize(3, 4)", "setPos(1, 2)", "setPos(vector2(1, 2))"}, {"handleEvent", "pad"}},
      {"Sprite()", {"load", "setRect", "setTexture", "capture", "_addTo"}, {"rep", "click"}},
      {"Sprite9()",
       {"load", "load2", "load3", "setMeshSize", "setVertice", "createTexture", "setTexture", "setTextureExt",
        "getTexture", "getTextureExt", "clear_", "release"},
       {"mono", "subtract", "handleEvent"}},
      {"Text()",
       {"setText", "getTextArea", "setScale", "setFont", "getFont", "setPos(1, 2)", "setPos(vector2(1, 2))",
        "setSize(3, 4)"},
       {"shadow_color", "depth"}},
      {"Message()",
       {"setText", "talk", "clear", "setLipSync", "setFont", "setScale", "show", "setPos(1, 2)",
        "setPos(vector2(1, 2))", "setSize(3, 4)"},
       {"textSize", "maxLines", "enableTextSync", "shadow_color", "name"}},
      {"System()", {"getFPS", "getDeltaTime"}, {}},
  };
  for (const Members& c : classes) {
    ASSERT_EQ(Do(std::string("OBJ = ") + c.make), "") << c.make;
    for (const char* m : c.methods) {
      const std::string method(m);
      const std::string check = method.find('(') == std::string::npos
                                    ? "type(OBJ." + method + ")"
                                    : "select(2, pcall(function() OBJ:" + method + " end)) or 'called'";
      EXPECT_EQ(Eval(check.c_str()), method.find('(') == std::string::npos ? "function" : "called")
          << c.make << " " << m;
    }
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
  ASSERT_EQ(Do(kMessageGlobals), "");  // a Message() reads them when made
  ASSERT_EQ(Do("A = Layer(); A:setPos(3, 4); P1 = A:getPos(); A:setPos(vector2(5, 6)); P2 = A:getPos()"), "");
  EXPECT_EQ(Eval("P1.x .. ',' .. P1.y .. ' ' .. P2.x .. ',' .. P2.y"), "3,4 5,6");
  game->RunFrame();  // the game takes its roots, where ids are looked up
  ASSERT_EQ(Do("A.self = 'a'; ULCD.self = 'root'; B = Layer(); B:_addTo(A); IN_A = B.parent; B:_addTo(ULCD.id)"), "");
  EXPECT_EQ(Eval("IN_A"), "a") << "_addTo with an object";
  EXPECT_EQ(Eval("B.parent"), "root") << "_addTo with an id found in the game's trees";
  ASSERT_EQ(Do("B:_addTo(987654)"), "");
  EXPECT_EQ(Eval("B.parent"), "root") << "an unknown id changes nothing";
  // Both placements on the classes that add methods of their own.
  for (const char* make : {"GUI()", "Text()", "Message()"}) {
    ASSERT_EQ(Do(std::string("O = ") + make +
                 "; O:setPos(3, 4); P1 = O:getPos(); O:setPos(vector2(5, 6)); P2 = O:getPos()"),
              "")
        << make;
    EXPECT_EQ(Eval("P1.x .. ',' .. P1.y .. ' ' .. P2.x .. ',' .. P2.y"), "3,4 5,6") << make;
  }
}

TEST_F(Bindings, DebugValuesByNameAndCountersByIndex) {
  StartRun();
  SysDevTouch(nullptr);  // the touch counter is not 0 before the reset
  ASSERT_EQ(Do("D = Debug(); D:setValue('x', 42); D:setValue(3, 17)"), "");
  EXPECT_EQ(Eval("D:getValue('x') .. ' ' .. D:getValue('y') .. ' ' .. D:getValue(3)"), "42 0 0")
      << "a counter set by index starts again at 0";
}

TEST_F(Bindings, ValuesABindingCannotUseRaiseALuaErrorAtThatCall) {
  StartRun();
  const struct {
    const char* setup;
    const char* call;
    const char* message;
  } cases[] = {
      {"T = Text(); T.self = { font = 5 }", "T:setText('x')", "self.font is not a font"},
      {"FONT = { NORMAL = 'no font' }; T = Text()", "T:setText('x')", "FONT.NORMAL is not a font"},
      {"FONT = 5", "M = Message()", "global 'FONT' is not a table"},
      {"FONT = { BOLD = {} }", "M = Message()", "FONT.BOLD is not a font"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(Do(std::string("FONT = nil; ") + c.setup), "");
    // The script can catch it; the code after the call does not run.
    ASSERT_EQ(Do(std::string("REACHED = nil; OK, ERR = pcall(function() ") + c.call + " REACHED = true end)"), "");
    EXPECT_EQ(Eval("OK"), "false");
    EXPECT_NE(Eval("ERR").find(c.message), std::string::npos) << Eval("ERR");
    EXPECT_EQ(Eval("REACHED"), "nil");
    // Uncaught, it ends the chunk there.
    ASSERT_EQ(Do(std::string("FONT = nil; ") + c.setup), "");
    EXPECT_NE(Do(std::string("REACHED = nil; ") + c.call + "; REACHED = true").find(c.message), std::string::npos);
    EXPECT_EQ(Eval("REACHED"), "nil");
    EXPECT_EQ(scriptEnds, 0);
    EXPECT_FALSE(g_ScriptErrorMode);
  }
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

// A handle whose object is gone (a removed node, a dropped file list) still
// holds what it held: a class's "__init" called on it is refused like on any
// object made before, and the node is let go of when the handle is
// collected, not lost under a new object.
TEST_F(Bindings, ClassInitRefusesAHandleWhoseObjectIsGone) {
  StartRun((std::string(kMessageGlobals) + "\nULCD = Layer()\nfunction main_thread() end\n").c_str());
  ASSERT_EQ(Do("S = Scene() N = S:createCube(S:getRootNode()) L = FS:createFileList()"), "");
  auto* node = luabind::object_cast<irr::scene::ISceneNode*>(luabind::globals(CScript::State())["N"]);
  ASSERT_NE(node, nullptr);
  node->grab();
  ASSERT_EQ(Do("N:remove() L:drop()"), "");
  for (const char* handle : {"N", "L"})
    for (const char* init : {"Layer.__init", "Scene.__init", "Message.__init"}) {
      const std::string call = std::string(init) + "(" + handle + ")";
      SCOPED_TRACE(call);
      ASSERT_EQ(Do("OK, ERR = pcall(function() " + call + " end)"), "");
      EXPECT_EQ(Eval("OK"), "false");
      EXPECT_NE(Eval("ERR").find("only a class call makes an object"), std::string::npos) << Eval("ERR");
    }
  EXPECT_NE(Do("N:getAbsolutePosition()").find("was removed from its scene"), std::string::npos);
  ASSERT_EQ(Do("N = nil L = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(node->getReferenceCount(), 1) << "the script's reference was let go";
  node->drop();
  EXPECT_FALSE(g_ScriptErrorMode);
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

// ---- operators and metamethods on engine objects -----------------------------

// Every operator and comparison between an engine object and any other
// value, in both orders, is a Lua error or a value, never a crash: luabind
// finds the object in either operand ("Score: " .. layer reaches the
// layer's __concat with the layer second).  The handles are one object of
// every class a script can make without arguments, every object and class
// the run's globals hold, a node, a removed node and a dropped file list.
const char* const kOperatorSweep = R"(
HANDLES = {}
for _, name in ipairs(class_names()) do
  local class = rawget(_G, name)
  if class then
    local ok, object = pcall(class)
    if ok and type(object) == 'userdata' then HANDLES[#HANDLES + 1] = object end
  end
end
for name, value in pairs(_G) do
  if type(value) == 'userdata' then HANDLES[#HANDLES + 1] = value end
end
local s = Scene()
local node = s:createCube(s:getRootNode())
local removed = s:createCube(s:getRootNode())
removed:remove()
local list = FS:createFileList()
list:drop()
for _, h in ipairs({ s, node, removed, list, memory(4), Text() }) do HANDLES[#HANDLES + 1] = h end

local OPS = {
  function(a, b) return a + b end, function(a, b) return a - b end, function(a, b) return a * b end,
  function(a, b) return a / b end, function(a, b) return a % b end, function(a, b) return a ^ b end,
  function(a) return -a end, function(a, b) return a .. b end, function(a, b) return a == b end,
  function(a, b) return a < b end, function(a, b) return a <= b end, function(a, b) return a > b end,
  function(a) return #a end, function(a, b) return a(b) end, function(a, b) return a[b] end,
  function(a, b) a[b] = 1 end, function(a) return tostring(a) end,
}
local OTHERS = { 1, 'text', nil, {}, true, false, function() end, coroutine.create(function() end),
                 HANDLES[1], node, removed, list }
SWEPT = 0
for _, h in ipairs(HANDLES) do
  for _, op in ipairs(OPS) do
    for i = 1, 12 do
      local v = OTHERS[i]
      for _, pair in ipairs({ { v, h }, { h, v } }) do
        local ok, e = pcall(op, pair[1], pair[2])
        assert(ok or type(e) == 'string', 'an error that is no text')
        SWEPT = SWEPT + 1
      end
    end
  end
end
)";

TEST_F(Bindings, OperatorsOnEngineObjectsAreLuaErrorsInEitherOrder) {
  StartRun();
  // The cases as a script author writes them, with what the script sees.
  const struct {
    const char* expression;
    const char* message;
  } cases[] = {
      {"'Score: ' .. ULCD", "class Layer: no __concat operator defined."},
      {"ULCD .. 'x'", "class Layer: no __concat operator defined."},
      {"1 + ULCD", "class Layer: no __add operator defined."},
      {"ULCD + 1", "class Layer: no __add operator defined."},
      {"nil .. ULCD", "class Layer: no __concat operator defined."},
      {"{} + ULCD", "class Layer: no __add operator defined."},
      {"true .. ULCD", "class Layer: no __concat operator defined."},
      {"1 + GAME", "no __add operator defined."},
      {"2 * Scene()", "class Scene: no __mul operator defined."},
      {"1 + memory(4)", "no __add operator defined."},
      {"1 + Text()", "class Text: no __add operator defined."},
      {"-ULCD", "class Layer: no __unm operator defined."},
      {"#ULCD", "class Layer: no __len operator defined."},
      {"ULCD(1)", "class Layer: no __call operator defined."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    ASSERT_EQ(Do(std::string("OK, ERR = pcall(function() return ") + c.expression + " end)"), "");
    EXPECT_EQ(Eval("OK"), "false");
    EXPECT_NE(Eval("ERR").find(c.message), std::string::npos) << Eval("ERR");
  }
  EXPECT_EQ(Eval("ULCD == 1"), "false");
  EXPECT_EQ(Eval("1 == ULCD"), "false");
  EXPECT_EQ(Eval("ULCD == ULCD"), "true");

  ASSERT_EQ(Do(kOperatorSweep), "");
  EXPECT_GT(std::stoi(Eval("#HANDLES")), 40) << "objects of most classes were made";
  EXPECT_EQ(scriptEnds, 0);
  EXPECT_FALSE(g_ScriptErrorMode);
}

// (value) -> its metatable itself, past a "__metatable" field: what a script
// could reach through an unguarded debug library.
int RawMetatable(lua_State* L) {
  if (!lua_getmetatable(L, 1)) lua_pushnil(L);
  return 1;
}

// The metamethods of objects and classes called on values of the wrong
// kind: a Lua error (or, for the collector's, nothing), never a cast of the
// value to what the metamethod expects.
TEST_F(Bindings, MetamethodsCalledOnOtherValuesAreLuaErrors) {
  StartRun();
  lua_register(CScript::State(), "rawmeta", RawMetatable);
  const char* const calls[] = {
      "rawmeta(ULCD).__index(5, 'x')",     "rawmeta(ULCD).__index({}, 'x')",   "rawmeta(ULCD).__index()",
      "rawmeta(ULCD).__newindex(5, 'x', 1)", "rawmeta(ULCD).__newindex('s', 'x')", "rawmeta(ULCD).__add(5, 6)",
      "rawmeta(ULCD).__concat('a', 'b')",   "rawmeta(ULCD).__unm(5)",           "rawmeta(ULCD).__len()",
      "rawmeta(ULCD).__call(print)",        "rawmeta(ULCD).__tostring(5)",      "rawmeta(ULCD).__lt(1, 2)",
      "rawmeta(ULCD).__unm(ULCD)",          "rawmeta(ULCD).__len(ULCD)",
      "rawmeta(Layer).__index(5, 'x')",    "rawmeta(Layer).__newindex(5, 'x', 1)", "rawmeta(Layer).__call(5)",
      "rawmeta(Layer).__tostring(ULCD)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    ASSERT_EQ(Do(std::string("OK, ERR = pcall(function() return ") + call + " end)"), "");
    EXPECT_EQ(Eval("OK"), "false");
    EXPECT_EQ(Eval("type(ERR)"), "string");
  }
  EXPECT_EQ(Do("rawmeta(ULCD).__gc(5) rawmeta(ULCD).__gc({}) rawmeta(ULCD).__gc(io.stdout)"), "");
  // The object the collector's function was called for is let go of once.
  ASSERT_EQ(Do("local l = Layer() rawmeta(l).__gc(l) rawmeta(ULCD).__gc(l) collectgarbage()"), "");
  EXPECT_EQ(Do("ULCD:Add(Layer())"), "");
  EXPECT_FALSE(g_ScriptErrorMode);
}

// The debug library reaches no part of the bindings' machinery: the
// registry, the metatables of objects and classes, a binding's upvalues.
// Each hostile use is a Lua error, and the run goes on making objects.
TEST_F(Bindings, DebugLibraryStopsShortOfTheBindings) {
  StartRun();
  const struct {
    const char* hostile;
    const char* message;
  } cases[] = {
      {"local r = debug.getregistry() for i = 1, 400 do r[i] = 5 end", "registry"},
      {"debug.getmetatable(Layer).__gc(Layer)", "attempt to index"},
      {"debug.getmetatable(ULCD).__gc(ULCD)", "attempt to index"},
      {"debug.setupvalue(printf, 1, 5)", "upvalues of a C function"},
      {"local _, f = debug.getupvalue(printf, 1) debug.getmetatable(f).__gc(f)", "upvalues of a C function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostile);
    ASSERT_EQ(Do(std::string("OK, ERR = pcall(function() ") + c.hostile + " end)"), "");
    EXPECT_EQ(Eval("OK"), "false");
    EXPECT_NE(Eval("ERR").find(c.message), std::string::npos) << Eval("ERR");
    EXPECT_EQ(Do("ULCD:Add(Layer()) printf('') collectgarbage()"), "");
  }
  // What the stock library does with the script's own values stays.
  EXPECT_EQ(Eval("debug.getmetatable(setmetatable({}, { x = 1 })).x"), "1");
  EXPECT_EQ(Eval("debug.getmetatable(ULCD)"), "true");
  ASSERT_EQ(Do("local u = ULCD F = function() return u end"), "");
  EXPECT_EQ(Eval("select(2, debug.getupvalue(F, 1)) == ULCD"), "true");
  EXPECT_FALSE(g_ScriptErrorMode);
}

}  // namespace

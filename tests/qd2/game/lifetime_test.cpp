// Object lifetimes across the script boundary, driven from Lua: a child
// moved between parents, cycles refused, a root Lua replaces, objects a
// callback lets go of during the event walk, a captured object that lets go
// of itself, and the string array's iterator.  A missing hold here is a use
// after free that only the address sanitizer sees, so this program is always
// built with it (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <string>

#include "bindings/ScriptRegisterGameParts.h"
#include "bindings_fixture.h"

namespace {

using Lifetimes = qdtest::Bindings;

TEST_F(Lifetimes, AddMovesTheChildAndRefusesCycles) {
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

TEST_F(Lifetimes, ReplacedRootThatLuaDropsStaysUsable) {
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

TEST_F(Lifetimes, ObjectsACallbackDestroysAreNeitherOfferedNorTouched) {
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

TEST_F(Lifetimes, CapturedObjectMayLetGoOfItselfOnRelease) {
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

TEST_F(Lifetimes, ArrayOfStringIteratesACopy) {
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

}  // namespace

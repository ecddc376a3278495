// A fresh script state with the engine interface registered, for tests that
// run Lua snippets.  Script errors are counted instead of ending the run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CScript.h"
#include "ScriptCall.h"
#include "ScriptRegister.h"

extern "C" {
#include <lauxlib.h>
}

class ScriptFixture : public testing::Test {
 protected:
  void SetUp() override {
    g_ScriptErrorMode = false;
    SetScriptEndAction([this] { ++ends; });
    CScript::SetRegistration(ScriptRegisterScene);
    script = std::make_unique<CScript>();
    L = CScript::State();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    script.reset();
    SetScriptEndAction(nullptr);
    g_ScriptErrorMode = false;
  }
  void Run(const std::string& code) {
    ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1) << "\nin: " << code;
  }
  // tostring() of the expression, or "error: ..." when it raised one.
  std::string Eval(const std::string& expression) {
    const std::string code = "return tostring(" + expression + ")";
    if (luaL_dostring(L, code.c_str()) != 0) {
      std::string e = std::string("error: ") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return e;
    }
    std::string r = lua_tostring(L, -1);
    lua_pop(L, 1);
    return r;
  }

  std::unique_ptr<CScript> script;
  lua_State* L = nullptr;
  int ends = 0;
};

/*
 * Runs Lua code from C++ and funnels its failures into ScriptFail, which latches
 * g_ScriptErrorMode; the calling functions test that flag first and then refuse to run. Method
 * calls go through CallMethod, which pushes CallMethodThunk so that the lookup itself happens
 * inside ScriptProtectedCall, while ScriptCall catches C++ exceptions around arbitrary code.
 * Nothing here clears the flag, so a restart has to reset it as well as the end request.
 */
#include "ScriptCall.h"

#include <luabind/luabind.hpp>

#include <exception>
#include <stdexcept>

#include "CScript.h"

#include "hooks/SysHooks.h"

bool g_ScriptErrorMode = false;

namespace {

bool g_endRequested = false;

// A function-local static is built on first use, so an action can be installed even from another
// file's static initialiser.
std::function<void()>& EndAction() {
  static std::function<void()> action;
  return action;
}

// (self, name, args...) -> whether self[name] was a function it called.
// Runs inside the protected call, so an error of an __index is caught too.
int CallMethodThunk(lua_State* L) {
  const int n = lua_gettop(L);
  const int t = lua_type(L, 1);
  if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // For (self, name, a, b) n is 4: self and slots 3 and 4 are pushed, which makes the n - 1 = 3
  // arguments of the call.
  lua_pushvalue(L, 1);
  for (int i = 3; i <= n; ++i) lua_pushvalue(L, i);
  lua_call(L, n - 1, 0);
  lua_pushboolean(L, 1);
  return 1;
}

bool CallMethod(const luabind::object& self, const char* name, const std::function<int(lua_State*)>& pushArgs) {
  if (g_ScriptErrorMode || !self.is_valid()) return false;
  lua_State* L = self.interpreter();
  if (!L) return false;
  lua_pushcfunction(L, CallMethodThunk);
  self.push(L);
  lua_pushstring(L, name);
  const int nargs = 2 + pushArgs(L);
  if (!ScriptProtectedCall(L, nargs, 1)) return false;
  const bool called = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return called;
}

// The message is still on the Lua stack, so it is copied before the pop that may free it. In
// ScriptCall this exception's handler has to precede the std::exception one, its base class, or
// the message would stay on the stack.
std::string ErrorText(const luabind::error& e) {
  lua_State* L = e.state();
  if (L && lua_gettop(L) > 0 && lua_isstring(L, -1)) {
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  return e.what();
}

}  // namespace

void SetScriptEndAction(std::function<void()> action) { EndAction() = std::move(action); }

bool ScriptEndRequested() { return g_endRequested; }

void ClearScriptEndRequest() { g_endRequested = false; }

void ScriptFail(const std::string& message) {
  SysDebugPrintf("error = %s\n", message.c_str());
  SysScriptError();
  // Set before the end action runs, so an action that calls back into these functions is refused.
  g_ScriptErrorMode = true;
  if (EndAction())
    EndAction()();
  else
    g_endRequested = true;
}

bool ScriptProtectedCall(lua_State* L, int nargs, int nresults) {
  if (g_ScriptErrorMode) {
    // Drops the function along with its arguments, leaving the stack as it is after a failed
    // lua_pcall whose message has been popped.
    lua_pop(L, nargs + 1);
    return false;
  }
  if (lua_pcall(L, nargs, nresults, 0) == 0) return true;
  const std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
  lua_pop(L, 1);
  ScriptFail(message);
  return false;
}

bool ScriptCallMethod(const luabind::object& self, const char* name, double a, double b) {
  return CallMethod(self, name, [a, b](lua_State* L) {
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    return 2;
  });
}

bool ScriptCallMethod(const luabind::object& self, const char* name, const std::string& text) {
  return CallMethod(self, name, [&text](lua_State* L) {
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  });
}

bool ScriptCallFunction(const luabind::object& function, const luabind::object& self) {
  if (g_ScriptErrorMode || !function.is_valid() || luabind::type(function) != LUA_TFUNCTION) return false;
  lua_State* L = function.interpreter();
  function.push(L);
  if (self.is_valid())
    self.push(L);
  else
    lua_pushnil(L);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  return ScriptProtectedCall(L, 3, 0);
}

bool ScriptCall(const std::function<void()>& body) {
  if (g_ScriptErrorMode) return false;
  try {
    body();
    // The body can fail without throwing, for example in a nested ScriptProtectedCall, so the flag
    // is read again.
    return !g_ScriptErrorMode;
  } catch (const luabind::error& e) {
    ScriptFail(ErrorText(e));
  } catch (const luabind::cast_failed& e) {
    ScriptFail(e.what());
  } catch (const std::exception& e) {
    ScriptFail(e.what());
  }
  return false;
}

void ScriptConversionFailed(const std::string& message) {
  lua_State* L = CScript::State();
  lua_Debug running;
  // A function at level 0 of the main state: a script is running (a
  // coroutine's bindings run below the main state's resume call).
  if (L && lua_getstack(L, 0, &running)) throw std::runtime_error(message);
  ScriptFail(message);
}

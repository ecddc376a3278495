#include "ScriptCall.h"

#include <luabind/luabind.hpp>

#include <exception>

#include "hooks/SysHooks.h"

bool g_ScriptErrorMode = false;

namespace {

bool g_endRequested = false;

std::function<void()>& EndAction() {
  static std::function<void()> action;
  return action;
}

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
  g_ScriptErrorMode = true;
  if (EndAction())
    EndAction()();
  else
    g_endRequested = true;
}

bool ScriptCall(const std::function<void()>& body) {
  if (g_ScriptErrorMode) return false;
  try {
    body();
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

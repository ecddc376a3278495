/*
 * Owns the process-wide Lua state and moves global variables between it and C++. The constructor
 * opens the state and fills it in a fixed order, and Close ends it; the static functions work on
 * whichever state is current. Reads go through PushGlobal and writes through SetGlobalFromTop,
 * both of which run the table access under lua_pcall and report a failure as a script error. The
 * typed getters then check the Lua type before they touch the caller's variable.
 */
#include "CScript.h"

#include "CUnicodeString.h"

#include <luabind/class_info.hpp>
#include <luabind/luabind.hpp>

#include "ScriptCall.h"
#include "ScriptConstructGuard.h"
#include "ScriptDebugGuard.h"
#include "ScriptInterrupt.h"
#include "qd2/platform/memory/SysMemory.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
int luaopen_pluto(lua_State* L);
}

namespace {
lua_State* g_state = nullptr;
CScript* g_script = nullptr;
// Counts openings and closings: the first state runs at 1, its closing makes 2, the next state
// runs at 3. A saved 1 therefore still fails to match when a new state happens to get the old
// address.
unsigned g_generation = 0;
void (*g_registration)(lua_State*) = nullptr;

// (name) -> _G[name], and (name, value) -> _G[name] = value, metamethods
// honoured: run under lua_pcall.
int GetGlobalThunk(lua_State* L) {
  lua_gettable(L, LUA_GLOBALSINDEX);
  return 1;
}
int SetGlobalThunk(lua_State* L) {
  lua_settable(L, LUA_GLOBALSINDEX);
  return 0;
}

// The error text a failed lookup left on top of the stack (popped).
std::string PopError(lua_State* L, const char* name, const char* what) {
  std::string text = std::string(what) + " of global '" + name + "' failed: ";
  // lua_isstring also accepts numbers, so error(5) is reported as "5"; a table or nil gets the
  // fixed text.
  text += lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
  lua_pop(L, 1);
  return text;
}
}  // namespace

bool CScript::PushGlobal(lua_State* L, const char* name) {
  lua_pushcfunction(L, GetGlobalThunk);
  lua_pushstring(L, name);
  if (lua_pcall(L, 1, 1, 0) == 0) return true;
  const std::string error = PopError(L, name, "read");
  // Stands in for the value before the error is reported, so the caller has one slot to pop
  // whether or not the lookup worked.
  lua_pushnil(L);
  ScriptConversionFailed(error);
  return false;
}

luabind::object CScript::Global(lua_State* L, const char* name) {
  PushGlobal(L, name);
  luabind::object value(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return value;
}

bool CScript::SetGlobalFromTop(lua_State* L, const char* name) {
  lua_pushcfunction(L, SetGlobalThunk);
  // The value is already on the stack, so the function and then the name are slid beneath it,
  // giving the order lua_pcall needs: function, name, value.
  lua_insert(L, -2);
  lua_pushstring(L, name);
  lua_insert(L, -2);
  if (lua_pcall(L, 2, 0, 0) == 0) return true;
  ScriptConversionFailed(PopError(L, name, "write"));
  return false;
}

bool CScript::SetGlobalObject(lua_State* L, const char* name, const luabind::object& value) {
  // An object without a value has nothing to push; nil takes its place because SetGlobalFromTop
  // pops one slot in either case.
  if (value.is_valid())
    value.push(L);
  else
    lua_pushnil(L);
  return SetGlobalFromTop(L, name);
}

void* ScriptAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
  (void)userData;
  (void)oldSize;
  // Lua asks for a release by passing size 0 and expects null back; a null block with a size is a
  // new allocation.
  if (newSize == 0) {
    if (block) SysMemFree(block);
    return nullptr;
  }
  if (!block) return SysMemAlloc(newSize);
  return SysMemRealloc(block, newSize);
}

CScript::CScript() {
  g_state = lua_newstate(ScriptAlloc, nullptr);
  ++g_generation;
  g_script = this;
  lua_State* L = g_state;
  lua_pushcfunction(L, luaopen_pluto);
  lua_call(L, 0, 0);
  luaL_openlibs(L);
  ScriptGuardDebugLibrary(L);
  ScriptInterruptInstall(L);
  // luabind must be open before the registration callback can register classes in this state.
  luabind::open(L);
  luabind::bind_class_info(L);
  if (g_registration) g_registration(L);
  ScriptGuardConstructors(L);
}

void CScript::SetRegistration(void (*registerAll)(lua_State*)) { g_registration = registerAll; }

CScript::~CScript() {
  Close();
  // A later context may have taken over g_script, and destroying an older one must not clear it.
  if (g_script == this) g_script = nullptr;
}

void CScript::Close() {
  if (g_script == this && g_state) {
    ++g_generation;  // objects finalised while the state closes forget it
    // g_state stays set during lua_close, so finalisers still see a state here; only the changed
    // generation tells them that their references are void.
    lua_close(g_state);
    g_state = nullptr;
  }
}

lua_State* CScript::State() { return g_state; }

CScript* CScript::Current() { return g_script; }

unsigned CScript::Generation() { return g_generation; }

void ScriptGlobalConversionFailed(const char* name, const char* expected) {
  ScriptConversionFailed(std::string("global '") + name + "' is not " + expected);
}

template <>
bool CScript::GetGlobal<int>(const char* name, int& out) {
  lua_State* L = g_state;
  if (!L) return false;
  if (!PushGlobal(L, name)) {
    lua_pop(L, 1);
    return false;
  }
  // Tests the actual type instead of using lua_isnumber, so the string "5" is refused and not
  // converted.
  const bool ok = lua_type(L, -1) == LUA_TNUMBER;
  if (ok) out = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  // Reported after the pop, since the report may raise an error and the stack must be balanced by
  // then.
  if (!ok) ScriptGlobalConversionFailed(name, "a number");
  return ok;
}

template <>
bool CScript::GetGlobal<std::string>(const char* name, std::string& out) {
  lua_State* L = g_state;
  if (!L) return false;
  if (!PushGlobal(L, name)) {
    lua_pop(L, 1);
    return false;
  }
  const bool ok = lua_type(L, -1) == LUA_TSTRING;
  if (ok) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    // Copied with its length, which keeps embedded zero bytes, and before the pop, after which Lua
    // may collect the string.
    out.assign(s, n);
  }
  lua_pop(L, 1);
  if (!ok) ScriptGlobalConversionFailed(name, "a string");
  return ok;
}

bool CScript::GetGlobalText(const char* name, std::string& utf8) {
  lua_State* L = g_state;
  if (!L) return false;
  if (!PushGlobal(L, name)) {
    lua_pop(L, 1);
    return false;
  }
  const int t = lua_type(L, -1);
  if (t == LUA_TSTRING) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    utf8.assign(s, n);
  } else if (t == LUA_TNIL) {
    utf8.clear();
  }
  lua_pop(L, 1);
  const bool ok = t == LUA_TSTRING || t == LUA_TNIL;
  if (!ok) ScriptGlobalConversionFailed(name, "a string or nil");
  return ok;
}

template <>
bool CScript::GetGlobal<CUnicodeString>(const char* name, CUnicodeString& out) {
  std::string utf8;
  if (!GetGlobalText(name, utf8)) return false;
  // Built apart and assigned at the end, so text already in `out` is replaced and not appended to.
  CUnicodeString text;
  text.appendUTF8(utf8);
  out = text;
  return true;
}

template <>
bool CScript::GetGlobal<luabind::object>(const char* name, luabind::object& out) {
  lua_State* L = g_state;
  if (!L) return false;
  out = Global(L, name);
  return true;
}

template <>
void CScript::SetGlobal<int>(const char* name, const int& value) {
  if (!g_state) return;
  lua_pushinteger(g_state, value);
  SetGlobalFromTop(g_state, name);
}

template <>
void CScript::SetGlobal<float>(const char* name, const float& value) {
  if (!g_state) return;
  lua_pushnumber(g_state, value);
  SetGlobalFromTop(g_state, name);
}

template <>
void CScript::SetGlobal<double>(const char* name, const double& value) {
  if (!g_state) return;
  lua_pushnumber(g_state, value);
  SetGlobalFromTop(g_state, name);
}

template <>
void CScript::SetGlobal<bool>(const char* name, const bool& value) {
  if (!g_state) return;
  lua_pushboolean(g_state, value ? 1 : 0);
  SetGlobalFromTop(g_state, name);
}

template <>
void CScript::SetGlobal<std::string>(const char* name, const std::string& value) {
  if (!g_state) return;
  lua_pushlstring(g_state, value.data(), value.size());
  SetGlobalFromTop(g_state, name);
}

void CScript::SetGlobalEnum(const char* name, int value) { SetGlobal<int>(name, value); }

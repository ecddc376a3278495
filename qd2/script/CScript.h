// The script context of one run: the Lua state (process-wide while the run
// lives) and typed get and set of its globals.
//
// A read that the global's value does not satisfy (a missing number or
// string, a table where a number is expected, an object of an unrelated
// class) is a script error naming the global (ScriptConversionFailed): a Lua
// error at the binding that read it while a script runs, else the run ends in
// order and the read returns false with `out` unchanged.  The Lua stack is
// left as it was.
#pragma once

#include <cstddef>
#include <string>

#include <luabind/object.hpp>

struct lua_State;

class CScript {
 public:
  // Creates the Lua state on the program's allocator with the persistence
  // and standard libraries and luabind, runs the registration (below) and
  // makes the state current.
  CScript();
  // Closes the state when it is still open.
  ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // What every new state registers (the game installs its class chain).
  static void SetRegistration(void (*registerAll)(lua_State*));

  // The current Lua state, or null between runs.
  static lua_State* State();
  // The live context, or null.
  static CScript* Current();
  // Grows whenever a state opens or closes: a value taken while a state was
  // open equals Generation() exactly as long as that state is open.
  static unsigned Generation();
  // Closes the Lua state (lets pending work referring to it end first).
  void Close();

  // Every engine read and write of a global goes through these two: the
  // lookup honours the globals table's metatable (a script may proxy or
  // guard its globals) and runs under a protected call, so an __index or
  // __newindex that raises is a script error like a failed conversion
  // (ScriptConversionFailed: a Lua error at the binding that asked while a
  // script runs, else the run ends in order), never a throw through the
  // engine.
  // PushGlobal pushes the value (nil after a failed lookup) and tells
  // whether the lookup succeeded; Global gives it as an object.
  static bool PushGlobal(lua_State* L, const char* name);
  static luabind::object Global(lua_State* L, const char* name);
  // Pops the value on top of L's stack into the global `name`.
  static bool SetGlobalFromTop(lua_State* L, const char* name);
  // Sets the global `name` to `value` (a nil or invalid object clears it).
  static bool SetGlobalObject(lua_State* L, const char* name, const luabind::object& value);

  template <class T>
  static bool GetGlobal(const char* name, T& out);
  template <class T>
  static void SetGlobal(const char* name, const T& value);
  static void SetGlobalEnum(const char* name, int value);
  // A string global as its bytes, nil as an empty string: what the UTF-16
  // string read (GetGlobal<CUnicodeString>) takes; anything else is a failed
  // conversion.
  static bool GetGlobalText(const char* name, std::string& utf8);
};

// The Lua allocation function over the program's allocator.
void* ScriptAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize);

// Reports a failed read of a global (the script error path).
void ScriptGlobalConversionFailed(const char* name, const char* expected);

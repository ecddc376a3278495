// Every call from the engine into Lua goes through ScriptCall: a protected
// call that turns a Lua error, a failed conversion of a script value or any
// other exception into the one orderly end of a run.
#pragma once

#include <functional>
#include <string>

#include <luabind/object.hpp>

// Set when the main script failed to start or a later call failed: no Lua is
// called and nothing is drawn until a restart clears it.
extern bool g_ScriptErrorMode;

// Runs `body` unless script-error mode is set; false when it did not run or
// failed (the failure has then been reported through ScriptFail).
bool ScriptCall(const std::function<void()>& body);

// lua_pcall of the function below `nargs` arguments on L's stack.  On
// success `nresults` results are left; a Lua error is reported through
// ScriptFail and leaves nothing.  False (and nothing called) in
// script-error mode.
bool ScriptProtectedCall(lua_State* L, int nargs, int nresults);

// Calls the method `name` of a script object with (self, a, b) or
// (self, text) through the protected call.  True when `self` holds a
// function under that name and it was called; a missing name, a value that
// is no function, or a `self` that is neither a table nor a userdata is
// skipped silently.
bool ScriptCallMethod(const luabind::object& self, const char* name, double a, double b);
bool ScriptCallMethod(const luabind::object& self, const char* name, const std::string& text);

// Calls `function` with (self, 0, 0) when it is a Lua function; true when
// it was called.
bool ScriptCallFunction(const luabind::object& function, const luabind::object& self);

// A script error: prints "error = <message>", calls SysScriptError, sets
// script-error mode and runs the end action.
void ScriptFail(const std::string& message);

// What ends the program after a script error.  The default asks the game's
// loop to end (ScriptEndRequested) so that the program closes Lua, lets its
// job threads finish and exits non-zero.  Tests install their own; an empty
// function restores the default.
void SetScriptEndAction(std::function<void()> action);
bool ScriptEndRequested();
void ClearScriptEndRequest();

// A script value that a binding cannot use (a global or field of the wrong
// type).  While a script runs, that is, inside a binding called from Lua, it
// raises a Lua error at that call (thrown to the binding's entry, which turns
// it into the error), so the chunk does not run on.  From the engine's own
// calls outside Lua it is a script error (ScriptFail).
void ScriptConversionFailed(const std::string& message);

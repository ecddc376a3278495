// Every call from the engine into Lua goes through ScriptCall: a protected
// call that turns a Lua error, a failed conversion of a script value or any
// other exception into the one orderly end of a run.
#pragma once

#include <functional>
#include <string>

// Set when the main script failed to start or a later call failed: no Lua is
// called and nothing is drawn until a restart clears it.
extern bool g_ScriptErrorMode;

// Runs `body` unless script-error mode is set; false when it did not run or
// failed (the failure has then been reported through ScriptFail).
bool ScriptCall(const std::function<void()>& body);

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

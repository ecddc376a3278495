// Ctrl-C (SIGINT) reaches a script that never returns.
//
// The program's own handler (SDL's: a quit event at the next pump) ends a
// run that gets back to its loop.  A script stuck in Lua (an endless loop
// in main_thread or a callback) never does, so, as the stock interpreter
// does, a hook raises an error in the running script: "interrupted!", once
// the signal has waited kScriptInterruptGraceMs without the run ending, and
// from then on at every instruction, so that a pcall catching it returns
// into code that raises it again, until the error reaches the engine
// (script-error mode), which prints it and ends the run in order.
#pragma once

struct lua_State;

constexpr long kScriptInterruptGraceMs = 250;

// Sets the count hook on L (every coroutine made later inherits it) and,
// once per process, puts the interrupt handler in front of the SIGINT
// handler installed at that time.  Without one (the default action, or
// ignored) the signal is left alone.
void ScriptInterruptInstall(lua_State* L);

// qdlua: the stand-alone interpreter of the game's Lua (Lua 5.1 with the
// label and goto statements).
//
//   qdlua [options] [script [args]]
//     -e stat   run the string stat
//     -l name   require library name
//     -v        print the version
//     --        stop handling options
//     -         run standard input and stop handling options
//
// With no script (and no -e or -v) standard input is run.  The script's
// arguments are in the global table `arg` (arg[0] is the script's name) and
// are passed to it as `...`.  Errors are printed to standard error with a
// stack traceback, and the exit status is then 1.
#include "tools/lua/lua_state.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* g_progname = "qdlua";

void Message(const char* msg) {
  std::fprintf(stderr, "%s: %s\n", g_progname, msg);
  std::fflush(stderr);
}

// Prints the error on top of the stack (when there is one) and pops it.
int Report(lua_State* L, int status) {
  if (status != 0 && !lua_isnil(L, -1)) {
    const char* msg = lua_tostring(L, -1);
    Message(msg ? msg : "(error object is not a string)");
    lua_pop(L, 1);
  }
  return status;
}

int Traceback(lua_State* L) {
  if (!lua_isstring(L, 1)) return 1;  // keep a non-string error as it is
  lua_getfield(L, LUA_GLOBALSINDEX, "debug");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return 1;
  }
  lua_getfield(L, -1, "traceback");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return 1;
  }
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);  // skip this function and traceback itself
  lua_call(L, 2, 1);
  return 1;
}

// Calls the function below its `narg` arguments with a traceback handler.
int DoCall(lua_State* L, int narg) {
  int base = lua_gettop(L) - narg;
  lua_pushcfunction(L, Traceback);
  lua_insert(L, base);
  int status = lua_pcall(L, narg, 0, base);
  lua_remove(L, base);
  if (status != 0) lua_gc(L, LUA_GCCOLLECT, 0);
  return status;
}

int DoString(lua_State* L, const char* code) {
  int status = luaL_loadbuffer(L, code, std::strlen(code), "=(command line)");
  if (status == 0) status = DoCall(L, 0);
  return Report(L, status);
}

int DoLibrary(lua_State* L, const char* name) {
  lua_getglobal(L, "require");
  lua_pushstring(L, name);
  return Report(L, DoCall(L, 1));
}

// Runs the script args[at] (nullptr name: standard input) with the rest of
// args as its arguments.
int DoScript(lua_State* L, const std::vector<const char*>& args, size_t at, bool from_stdin) {
  int narg = static_cast<int>(args.size() - at - 1);
  luaL_checkstack(L, narg + 3, "too many arguments to script");
  lua_createtable(L, narg, static_cast<int>(at) + 1);
  for (size_t i = 0; i < args.size(); ++i) {
    lua_pushstring(L, args[i]);
    lua_rawseti(L, -2, static_cast<int>(i) - static_cast<int>(at));
  }
  lua_setglobal(L, "arg");
  int status = luaL_loadfile(L, from_stdin ? nullptr : args[at]);
  if (status == 0) {
    for (size_t i = at + 1; i < args.size(); ++i) lua_pushstring(L, args[i]);
    status = DoCall(L, narg);
  }
  return Report(L, status);
}

void Usage() {
  std::fprintf(stderr,
               "usage: %s [options] [script [args]]\n"
               "  -e stat  run string stat\n"
               "  -l name  require library name\n"
               "  -v       show version information\n"
               "  --       stop handling options\n"
               "  -        run stdin and stop handling options\n",
               g_progname);
}

struct Run {
  std::vector<const char*> args;
  int status = 0;
};

int Main(lua_State* L) {
  auto* run = static_cast<Run*>(lua_touserdata(L, 1));
  const auto& args = run->args;
  qdlua::OpenLibraries(L);

  // First pass: find the script and check the options.
  size_t script = 0;  // 0: none
  bool has_e = false, has_v = false, script_is_stdin = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const char* a = args[i];
    if (a[0] != '-') { script = i; break; }
    if (std::strcmp(a, "-") == 0) { script = i; script_is_stdin = true; break; }
    if (std::strcmp(a, "--") == 0) {
      if (i + 1 < args.size()) script = i + 1;
      break;
    }
    if (std::strcmp(a, "-v") == 0) { has_v = true; continue; }
    if (a[1] == 'e' || a[1] == 'l') {
      if (a[1] == 'e') has_e = true;
      if (a[2] == '\0' && ++i >= args.size()) { Usage(); run->status = 1; return 0; }
      continue;
    }
    Usage();
    run->status = 1;
    return 0;
  }
  if (has_v) std::fprintf(stderr, "%s  %s\n", LUA_RELEASE, "(label and goto)");

  // Second pass: run -e and -l in order.
  size_t end = script ? script : args.size();
  for (size_t i = 1; i < end; ++i) {
    const char* a = args[i];
    if (a[0] != '-' || (a[1] != 'e' && a[1] != 'l')) continue;
    const char* value = a[2] ? a + 2 : args[++i];
    int status = a[1] == 'e' ? DoString(L, value) : DoLibrary(L, value);
    if (status != 0) { run->status = 1; return 0; }
  }
  if (script)
    run->status = DoScript(L, args, script, script_is_stdin);
  else if (!has_e && !has_v) {  // run standard input as a chunk
    int status = luaL_loadfile(L, nullptr);
    if (status == 0) status = DoCall(L, 0);
    run->status = Report(L, status);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0][0]) g_progname = argv[0];
  Run run;
  run.args.assign(argv, argv + argc);
  if (run.args.empty()) run.args.push_back(g_progname);
  lua_State* L = luaL_newstate();
  if (!L) {
    Message("cannot create state: not enough memory");
    return 1;
  }
  int status = lua_cpcall(L, Main, &run);
  Report(L, status);
  lua_close(L);
  return (status != 0 || run.status != 0) ? 1 : 0;
}

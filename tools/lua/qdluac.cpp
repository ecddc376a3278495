// qdluac: compiles a script of the game's Lua, lists its instructions with
// the game's opcode numbering and writes precompiled chunks.
//
//   qdluac [options] file
//     -l        list the instructions (twice: constants, locals, upvalues too)
//     -o name   write the precompiled chunk to name
//     -s        strip debug information from the written chunk
//     -p        only check the syntax
//     -         read standard input
// The file may itself be a precompiled chunk; it then passes the code check
// before it is listed or written again.
#include "tools/lua/listing.h"
#include "tools/lua/lua_state.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <lobject.h>
#include <lstate.h>
#include <lundump.h>
}

namespace {

const char* g_progname = "qdluac";

int Fail(const char* msg) {
  std::fprintf(stderr, "%s: %s\n", g_progname, msg);
  return 1;
}

void Usage() {
  std::fprintf(stderr,
               "usage: %s [options] file\n"
               "  -l       list (use -l -l for the full listing)\n"
               "  -o name  write the precompiled chunk to name\n"
               "  -s       strip debug information\n"
               "  -p       parse only\n"
               "  -        read standard input\n",
               g_progname);
}

int Writer(lua_State*, const void* p, size_t size, void* ud) {
  return std::fwrite(p, size, 1, static_cast<FILE*>(ud)) == 1 || size == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0][0]) g_progname = argv[0];
  int listing = 0;
  bool strip = false, parse_only = false;
  const char* output = nullptr;
  const char* input = nullptr;
  bool from_stdin = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-l") == 0) {
      ++listing;
    } else if (std::strcmp(a, "-s") == 0) {
      strip = true;
    } else if (std::strcmp(a, "-p") == 0) {
      parse_only = true;
    } else if (std::strcmp(a, "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (std::strcmp(a, "-") == 0 && !input && !from_stdin) {
      from_stdin = true;
    } else if (a[0] != '-' && !input && !from_stdin) {
      input = a;
    } else {
      Usage();
      return 1;
    }
  }
  if (!input && !from_stdin) {
    Usage();
    return 1;
  }

  lua_State* L = luaL_newstate();
  if (!L) return Fail("cannot create state: not enough memory");
  int rc = 0;
  if (luaL_loadfile(L, from_stdin ? nullptr : input) != 0) {
    rc = Fail(lua_tostring(L, -1));
  } else if (!parse_only) {
    if (listing) std::fputs(qdlua::ListFunction(L, -1, listing > 1).c_str(), stdout);
    if (output) {
      FILE* f = std::fopen(output, "wb");
      if (!f) {
        rc = Fail((std::string("cannot open ") + output).c_str());
      } else {
        const Closure* cl = static_cast<const Closure*>(lua_topointer(L, -1));
        int status = luaU_dump(L, cl->l.p, Writer, f, strip ? 1 : 0);
        if (std::fclose(f) != 0 || status != 0)
          rc = Fail((std::string("cannot write ") + output).c_str());
      }
    }
  }
  lua_close(L);
  return rc;
}

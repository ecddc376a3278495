// The interpreter (qdlua) and the lister (qdluac) of the game's Lua, and the
// game's Lua side by side with Debian's stock Lua 5.1 interpreter on
// ordinary Lua programs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/lua/process.h"
#include "support/test_env.h"

namespace {

using qdtest::RunProgram;

// Starts the interpreter and the lister as child processes through RunProgram and compares exit
// status, standard output and standard error with exact text. Scripts reach them as files in a
// fresh temporary directory, as -e strings or on standard input. The last test stores no expected
// output: it runs a directory of scripts under two interpreters and lets the second one supply the
// results.
const std::string kQdlua = QDLUA_PATH;
const std::string kQdluac = QDLUAC_PATH;
const std::string kCompatDir = LUA_COMPAT_DIR;
const std::string kStockLua = "/usr/bin/lua5.1";

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again: "a" to "aa" turns "aba" into "aabaa". `from` must not be empty, since an empty string is
// found at each position and the loop would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

TEST(Qdlua, RunsAScriptWithItsArguments) {
  std::string dir = qdtest::MakeTempDir("qdlua");
  qdtest::WriteFile(dir + "/args.lua",
                    "local a, b = ...\n"
                    "print(#arg, arg[0], arg[1], arg[2], a, b, arg[-1] ~= nil)\n"
                    "function loop() local n = 0 label top n = n + 1 "
                    "if n < 3 then goto top end return n end\n"
                    "print(loop())\n");
  // The script is named relative to the working directory, so arg[0] is exactly args.lua whatever
  // the temporary directory is called.
  auto r = RunProgram({kQdlua, "args.lua", "one", "two"}, "", dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // #arg is 2 because indexes 0 and -1 do not count; the loop jumps back at n = 1 and n = 2 and
  // returns 3.
  EXPECT_EQ(r.out, "2\targs.lua\tone\ttwo\tone\ttwo\ttrue\n3\n");
  EXPECT_EQ(r.err, "");
}

TEST(Qdlua, RunsStandardInputAndStrings) {
  auto r = RunProgram({kQdlua}, "io.write('from stdin ', 6 * 7, '\\n')");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "from stdin 42\n");
  // Both -e chunks run in one state: the second doubles the global x that the first has set.
  r = RunProgram({kQdlua, "-e", "x = 5", "-e", "print(x * 2)"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "10\n");
  r = RunProgram({kQdlua, "-", "a1"}, "print(..., arg[0])");
  EXPECT_EQ(r.out, "a1\t-\n");
}

TEST(Qdlua, ErrorsGoToStandardErrorWithAFailingStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string first_line;  // expected first line of standard error
    // True for errors raised while running, false for a syntax error, a missing file or a wrong
    // option. `goto 99` compiles and fails only when f is called, whereas `label 5` is already a
    // syntax error.
    bool traceback;
  };
  const Case cases[] = {
      {{"-"}, "local t = nil\nprint(t.x)", "qdlua: stdin:2: attempt to index local 't' (a nil value)",
       true},
      {{"-"}, "label 5", "qdlua: stdin:1: '<name>' expected near '5'", false},
      {{"-"}, "local function f() goto 99 end f()", "qdlua: stdin:1: invalid goto target", true},
      {{"-e", "error('boom', 0)"}, "", "qdlua: boom", true},
      {{"missing-file.lua"}, "", "qdlua: cannot open missing-file.lua: No such file or directory",
       false},
      {{"-x"}, "", "usage: qdlua [options] [script [args]]", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kQdlua};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = RunProgram(argv, c.input);
    // Messages start with the path the program was started by; shortening it keeps the expected
    // text free of the build directory.
    std::string err = Replace(r.err, kQdlua, "qdlua");
    EXPECT_EQ(r.exit_code, 1) << c.input;
    EXPECT_EQ(err.substr(0, err.find('\n')), c.first_line) << err;
    EXPECT_EQ(err.find("stack traceback:") != std::string::npos, c.traceback) << err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Qdluac, ListsOpcodesWithTheGamesNumbers) {
  std::string dir = qdtest::MakeTempDir("qdluac");
  qdtest::WriteFile(dir + "/g.lua", "function f() label top goto top end\n");
  auto r = RunProgram({kQdluac, "-l", dir + "/g.lua"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // In f: 0 GETGLOBAL 0 K0 ("top"); 1 GOTO 0 K1 (0) R0; 2 RETURN 0 1.
  EXPECT_NE(r.out.find("\t0\t[1]\t 5 GETGLOBAL\t0 -1\t; \"top\"\n"
                       "\t1\t[1]\t24 GOTO     \t0 -2 0\t; 0 -\n"
                       "\t2\t[1]\t32 RETURN   \t0 1\n"),
            std::string::npos)
      << r.out;
  // The doubled -l adds the constant list. Operands show constant k as -1-k, so K0 and K1 appear
  // as -1 and -2 in the listing above.
  r = RunProgram({kQdluac, "-l", "-l", dir + "/g.lua"});
  EXPECT_NE(r.out.find("constants (2):\n\t0\t\"top\"\n\t1\t0\n"), std::string::npos) << r.out;
}

TEST(Qdluac, WritesChunksTheInterpreterRuns) {
  std::string dir = qdtest::MakeTempDir("qdluac");
  qdtest::WriteFile(dir + "/p.lua",
                    "function count(k) local n = 0 label again n = n + 1 "
                    "if n < k then goto again end return n end\n"
                    "print(count(5), again)\n");
  for (const char* strip : {"", "-s"}) {
    std::vector<std::string> argv = {kQdluac, "-o", dir + "/p.out", dir + "/p.lua"};
    // The option goes right behind the program name, before -o and the files; the empty string
    // stands for a pass without it.
    if (*strip) argv.insert(argv.begin() + 1, strip);
    auto r = RunProgram(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string chunk = qdtest::ReadFile(dir + "/p.out");
    // A Lua 5.1 chunk opens with a 12-byte header, and byte 8 of it holds the size of size_t. The
    // length is asserted first so that the index below stays inside the string.
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(chunk[8], 4) << "size fields are 32 bits";
    r = RunProgram({kQdlua, dir + "/p.out"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "5\t1\n");
    // The lister reads the chunk back through the code check.
    r = RunProgram({kQdluac, "-l", dir + "/p.out"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("24 GOTO"), std::string::npos);
  }
  auto bad = RunProgram({kQdluac, "-p", "-"}, "goto");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("stdin:1: unexpected symbol near '<eof>'"), std::string::npos) << bad.err;
}

std::vector<std::string> CompatScripts() {
  std::vector<std::string> names;
  if (DIR* d = opendir(kCompatDir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The length test keeps the start position from wrapping below zero and drops a file called
      // just ".lua".
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".lua") == 0) names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order; sorting makes runs comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Ordinary Lua 5.1 programs give the same output, errors and exit status
// under our interpreter as under the stock one.
TEST(StockComparison, OrdinaryProgramsBehaveTheSame) {
  if (access(kStockLua.c_str(), X_OK) != 0) GTEST_SKIP() << kStockLua << " is not installed";
  auto scripts = CompatScripts();
  // A directory that cannot be opened gives an empty list, which has to fail here instead of
  // passing with nothing compared.
  ASSERT_GE(scripts.size(), 7u);
  for (const auto& name : scripts) {
    auto ours = RunProgram({kQdlua, name}, "", kCompatDir);
    auto stock = RunProgram({kStockLua, name}, "", kCompatDir);
    EXPECT_EQ(ours.exit_code, stock.exit_code) << name;
    EXPECT_EQ(ours.out, stock.out) << name;
    // Each interpreter starts its messages with its own path, so both prefixes become "lua:"
    // before the texts are compared.
    EXPECT_EQ(Replace(ours.err, kQdlua + ":", "lua:"), Replace(stock.err, kStockLua + ":", "lua:"))
        << name;
    EXPECT_FALSE(ours.out.empty()) << name;
  }
}

}  // namespace

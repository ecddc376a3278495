// The script bindings over arbitrary bytes: each input is a sequence of calls
// on the real game (window device on SDL's offscreen driver, OpenGL, the
// program's sound manager), made in a fresh script run of its own.
//
// What can be called is read from the registration itself, never listed by
// hand: the globals the game's registration adds to a fresh state (free
// functions, functions in tables, classes) and, per class, every member of
// its table (methods and properties) and every function of its static
// table.  The list is sorted by name, so an input means the same calls in
// every process of one build.
//
// Arguments come from the values the run holds (the game's objects, results
// of earlier calls, removed and collected handles) or from a table of edge
// values: NaN, infinities, -0, -1, 2^31-1, 2^32, 2^53, huge and broken
// strings, nil, tables, functions that raise or collect, coroutines.
// Between calls the input asks for collections, dropped handles, removals,
// frames, pointer events and calls made inside a coroutine.  Operators and
// comparisons apply to any two values (handles of every class, removed
// ones, numbers, strings, nil, tables, functions) in either order, and a
// call can take one value in several argument places.
//
// A run whose memory passes the target's limit (-rss_limit_mb, and the
// replay's --rss-limit-mb) is a finding: memory that grows with each call.
//
// Set QD_BINDINGS_TRACE=1 to print each input as the Lua it amounts to;
// QD_BINDINGS_MANIFEST=1 prints the list of calls.
#include <irrlicht.h>
#include <luabind/class_info.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/luabind.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "CGame.h"
#include "CGraphics.h"
#include "CScript.h"
#include "LaunchSettings.h"
#include "ScriptCall.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

void ScriptRegisterGame(lua_State* L);

namespace {

// ---- the calls the registration offers ----------------------------------------

enum class Kind { kFunction, kConstruct, kMethod, kProperty, kStatic };

struct Entry {
  Kind kind;
  std::string owner;  // the class or table; empty for a global function
  std::string name;
};

std::vector<Entry> g_manifest;
// Entries whose name suggests a removal: the input's removal step picks
// among these.
std::vector<size_t> g_removals;
// Globals holding objects once a run is up (VIDEO, GAME ...): the first
// values every run holds.
std::vector<std::string> g_handles;
std::set<std::string> g_before;  // globals before the game's registration
bool g_recorded = false;

// Calls left out while known faults are mended elsewhere, by entry
// ("Class.member", "*.member" or a function name).  Empty in a finished
// build.
const std::set<std::string> kKnownFaultsSkipped = {};

std::set<std::string> GlobalNames(lua_State* L) {
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  return names;
}

// Adds the entries of the table on the top of the stack: functions as
// `kind`, or (members) property accessors as properties.
void AddTableEntries(lua_State* L, const std::string& owner, Kind kind) {
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
      Kind k = kind;
      if (kind == Kind::kMethod && lua_tocfunction(L, -1) == &luabind::detail::property_tag) k = Kind::kProperty;
      g_manifest.push_back({k, owner, lua_tostring(L, -2)});
    }
    lua_pop(L, 1);
  }
}

void RecordManifest(lua_State* L) {
  for (const std::string& name : GlobalNames(L)) {
    if (g_before.count(name)) continue;
    lua_getglobal(L, name.c_str());
    if (lua_type(L, -1) == LUA_TFUNCTION) {
      g_manifest.push_back({Kind::kFunction, "", name});
    } else if (lua_type(L, -1) == LUA_TTABLE) {
      AddTableEntries(L, name, Kind::kStatic);
    } else if (luabind::detail::is_class_rep(L, -1)) {
      auto* crep = static_cast<luabind::detail::class_rep*>(lua_touserdata(L, -1));
      g_manifest.push_back({Kind::kConstruct, name, ""});
      crep->get_table(L);
      AddTableEntries(L, name, Kind::kMethod);
      lua_pop(L, 1);
      crep->get_default_table(L);
      AddTableEntries(L, name, Kind::kStatic);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  std::sort(g_manifest.begin(), g_manifest.end(), [](const Entry& a, const Entry& b) {
    if (a.owner != b.owner) return a.owner < b.owner;
    if (a.name != b.name) return a.name < b.name;
    return a.kind < b.kind;
  });
  std::vector<Entry> kept;
  for (const Entry& e : g_manifest) {
    const std::string full = e.owner.empty() ? e.name : e.owner + "." + e.name;
    if (!kKnownFaultsSkipped.count(full) && !kKnownFaultsSkipped.count("*." + e.name)) kept.push_back(e);
  }
  g_manifest.swap(kept);
  for (size_t i = 0; i < g_manifest.size(); ++i) {
    std::string n = g_manifest[i].name;
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"remove", "drop", "clear", "release", "detach", "erase", "close", "delete", "stop"})
      if (n.find(word) != std::string::npos) {
        g_removals.push_back(i);
        break;
      }
  }
}

// The game's registration, recording what it adds the first time.
void RegisterAndRecord(lua_State* L) {
  if (!g_recorded) g_before = GlobalNames(L);
  ScriptRegisterGame(L);
  if (!g_recorded) {
    RecordManifest(L);
    g_recorded = true;
  }
}

// ---- the game ------------------------------------------------------------------

// The main script: a root, the globals a Message reads when it is made, and
// a main thread that does nothing.
const char* const kMain =
    "FONT = {} ENABLE_TEXT_SYNC = false TEXT_END_TIME_DIFF = 0 MESSAGE_LINE_SPACING = 0 TAB_WIDTH = 0\n"
    "LANG_JAPANESE = 1 LANG_ENGLISH_US = 2\n"
    "ULCD = Layer()\n"
    "function main_thread() end\n";

CGame* g_game = nullptr;
std::filesystem::path g_folder;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture the scripts can load by name.
void WritePicture(const std::filesystem::path& path) {
  irr::video::IImage* image =
      g_VideoDriver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(8, 8));
  for (irr::u32 y = 0; y < 8; ++y)
    for (irr::u32 x = 0; x < 8; ++x) image->setPixel(x, y, irr::video::SColor(255, x * 32, y * 32, 128));
  g_VideoDriver->writeImageToFile(image, path.c_str());
  image->drop();
}

std::string g_picture;

// The run's folder as every run finds it: the main script, a picture and an
// XML file, nothing an earlier run wrote.
void ResetFolder() {
  std::error_code e;
  std::filesystem::current_path(g_folder);
  for (const auto& entry : std::filesystem::directory_iterator(g_folder, e))
    if (entry.path().filename() != "shaders") std::filesystem::remove_all(entry.path(), e);
  WriteFile(g_folder / "script" / "main.lua", kMain);
  WriteFile(g_folder / "a.txt", "<?xml version=\"1.0\"?>\n<a b=\"1\"><c>text</c></a>\n");
  if (!g_picture.empty()) WriteFile(g_folder / "t.png", g_picture);
}

void RemoveFolder() {
  std::error_code e;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, e);
}

CGame* Game() {
  if (g_game) return g_game;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  char folder[] = "/tmp/qd2bindingsXXXXXX";
  if (!mkdtemp(folder)) std::abort();
  g_folder = folder;
  std::atexit(RemoveFolder);
  // Saves and settings stay inside the folder.
  setenv("HOME", folder, 1);
  setenv("XDG_DATA_HOME", (g_folder / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_folder / "config").c_str(), 1);
  std::filesystem::current_path(g_folder);
  // The driver's shaders, as the program finds them beside it.
  std::filesystem::create_directory_symlink(QD2_SHADERS, g_folder / "shaders");
  SetScriptEndAction([] { ClearScriptEndRequest(); });
  LaunchSettings s;
  s.render = 1;
  s.vsync = 0;
  s.debug = 0;
  g_game = new CGame(s);
  // The game ends before the statics it made on its way up (the release
  // pool's holder among them) are destroyed: atexit runs in reverse order.
  std::atexit([] {
    delete g_game;
    g_game = nullptr;
  });
  if (!g_game->IsValid()) {
    std::fprintf(stderr, "qd2 bindings fuzz: no graphics device\n");
    std::abort();
  }
  CScript::SetRegistration(RegisterAndRecord);
  WritePicture(g_folder / "t.png");
  {
    std::ifstream in(g_folder / "t.png", std::ios::binary);
    g_picture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ResetFolder();
  g_game->InitializeGame();
  // The objects a run starts with.
  lua_State* L = CScript::State();
  for (const std::string& name : GlobalNames(L)) {
    lua_getglobal(L, name.c_str());
    if (lua_type(L, -1) == LUA_TUSERDATA && !luabind::detail::is_class_rep(L, -1)) g_handles.push_back(name);
    lua_pop(L, 1);
  }
  g_game->FinalizeGame();
  if (std::getenv("QD_BINDINGS_MANIFEST")) {
    const char* kinds[] = {"function", "construct", "method", "property", "static"};
    for (size_t i = 0; i < g_manifest.size(); ++i)
      std::printf("%4zu %-9s %s%s%s\n", i, kinds[static_cast<int>(g_manifest[i].kind)], g_manifest[i].owner.c_str(),
                  g_manifest[i].owner.empty() || g_manifest[i].name.empty() ? "" : ".", g_manifest[i].name.c_str());
    for (const std::string& h : g_handles) std::printf("handle %s\n", h.c_str());
  }
  return g_game;
}

// ---- values --------------------------------------------------------------------

// The edge values, each a Lua expression that every run evaluates into
// EDGE[i]; traces print the expression.
const char* const kBigString = "string.rep('A', 1048576)";
const char* const kKanaString = "string.rep('\\227\\129\\130', 3000)";
const char* const kEdges[] = {
    "nil", "true", "false", "0", "-0.0", "1", "-1", "0.5", "2", "3", "16", "255", "256", "1000", "65535", "65536",
    "2^31-1", "2^31", "-2^31", "-2^31-1", "2^32-1", "2^32", "2^53", "-2^53", "2^63", "1e300", "-1e300", "1e-300",
    "math.huge", "-math.huge", "0/0", "''", "'a'", "'0'", "'-1'", "'t.png'", "'a.txt'", "'script/main.lua'",
    "'missing.png'", "'script'", "'script/'", "'\\255\\254\\192\\128\\237\\160\\128'", "'a\\0b'", "'%s%n%d'",
    "string.rep('x', 300)", kKanaString, kBigString, "{}", "{1, 2, 3}",
    "{x = 1, y = 2, z = 3, w = 4, Width = 1, Height = 1}", "function() end", "function() error('raised') end",
    "function() collectgarbage() end",
    "setmetatable({}, {__index = function() return function() collectgarbage() end end})",
    "setmetatable({}, {__index = function() error('raised') end})", "coroutine.create(function() end)",
    "newproxy(true)",
};
constexpr int kEdgeCount = static_cast<int>(sizeof kEdges / sizeof *kEdges);

// The input byte that picks the edge value `text`.
uint8_t EdgeByte(const char* text) {
  for (int i = 0; i < kEdgeCount; ++i)
    if (std::strcmp(kEdges[i], text) == 0) return static_cast<uint8_t>(0x70 + i);
  std::abort();
}

// The operators and comparisons, each a function of (a, b) that every run
// compiles into OPS[i]; traces print OPS[i](a, b).
const char* const kOperators[] = {
    "return a + b", "return a - b", "return a * b", "return a / b", "return a % b", "return a ^ b",
    "return -a",    "return a .. b", "return a == b", "return a < b", "return a <= b", "return #a",
    "return a(b)",  "return a[b]",   "a[b] = a",      "return tostring(a)",
};
constexpr int kOperatorCount = static_cast<int>(sizeof kOperators / sizeof *kOperators);

constexpr int kSlots = 24;
constexpr int kMaxSteps = 512;
constexpr int kMaxFrames = 24;
constexpr int kMaxArgs = 6;

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool done() const { return at >= size; }
  uint8_t u8() { return at < size ? data[at++] : 0; }
  uint32_t u16() { return u8() | (uint32_t(u8()) << 8); }
  uint32_t u32() { return u16() | (u16() << 16); }
  double f64() {
    uint64_t bits = uint64_t(u32()) | (uint64_t(u32()) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
};

bool g_trace = false;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  if (!g_trace) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

std::string NumberText(double d) {
  if (std::isnan(d)) return "0/0";
  if (std::isinf(d)) return d > 0 ? "math.huge" : "-math.huge";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

class Run {
 public:
  explicit Run(lua_State* L) : L(L) {
    // The long strings are made here: string.rep under the sanitizers
    // would take most of a run.
    const std::string big(1048576, 'A');
    std::string kana;
    for (int i = 0; i < 3000; ++i) kana += "\xE3\x81\x82";
    lua_newtable(L);
    for (int i = 0; i < kEdgeCount; ++i) {
      if (kEdges[i] == kBigString || kEdges[i] == kKanaString) {
        const std::string& text = kEdges[i] == kBigString ? big : kana;
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, -2, i + 1);
        continue;
      }
      const std::string chunk = std::string("return ") + kEdges[i];
      if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) std::abort();
      lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, "EDGE");
    lua_newtable(L);
    for (int i = 0; i < kOperatorCount; ++i) {
      const std::string chunk = std::string("return function(a, b) ") + kOperators[i] + " end";
      if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) std::abort();
      lua_rawseti(L, -2, i + 1);
      Trace("OPS[%d] = function(a, b) %s end\n", i + 1, kOperators[i]);
    }
    lua_setglobal(L, "OPS");
    Trace("S = {}\n");
    lua_newtable(L);
    int n = 0;
    for (const std::string& h : g_handles) {
      if (n == kSlots) break;
      lua_getglobal(L, h.c_str());
      lua_rawseti(L, -2, ++n);
      Trace("S[%d] = %s\n", n, h.c_str());
    }
    lua_setglobal(L, "S");
  }

  void Step(Reader& in) {
    const uint8_t op = in.u8();
    switch (op % 18) {
      case 6:
        Trace("collectgarbage()\n");
        lua_gc(L, LUA_GCCOLLECT, 0);
        break;
      case 7: {
        const int slot = 1 + in.u8() % kSlots;
        Trace("S[%d] = nil\n", slot);
        SetSlot(slot, [](lua_State* s) { lua_pushnil(s); });
        break;
      }
      case 8:
        Frames(1 + in.u8() % 3);
        break;
      case 9:
        BeginCoroutine();
        break;
      case 10:
        EndCoroutine();
        break;
      case 11: {
        const char* root = in.u8() % 2 ? "LLCD" : "ULCD";
        Trace("%s = ", root);
        PushValue(in);
        Trace("\n");
        lua_setglobal(Current(), root);
        break;
      }
      case 12:
        if (!g_removals.empty()) Call(in, g_removals[in.u16() % g_removals.size()]);
        break;
      case 13: {
        const int slot = 1 + in.u8() % kSlots;
        Trace("S[%d] = ", slot);
        lua_getglobal(Current(), "S");
        PushValue(in);
        Trace("\n");
        lua_rawseti(Current(), -2, slot);
        lua_pop(Current(), 1);
        break;
      }
      case 14:
        Event(in);
        break;
      case 15:
        Trace("collectgarbage('step')\n");
        lua_gc(L, LUA_GCSTEP, 0);
        break;
      case 16:
        Operate(in);
        break;
      case 17:
        CallRepeating(in, in.u16() % g_manifest.size());
        break;
      default:
        Call(in, in.u16() % g_manifest.size());
        break;
    }
  }

  void Finish() {
    if (co) EndCoroutine();
    // Whatever the calls left, the run ends with a frame and a collection.
    Frames(1);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }

 private:
  // The state calls are made on: the run's, or a coroutine's.
  lua_State* Current() const { return co ? co : L; }

  template <class Push>
  void SetSlot(int slot, Push push) {
    lua_getglobal(L, "S");
    push(L);
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
  }

  // Pushes an argument onto the current state.
  void PushValue(Reader& in) {
    lua_State* s = Current();
    const uint8_t b = in.u8();
    if (b < 0x70) {
      const int slot = 1 + b % kSlots;
      Trace("S[%d]", slot);
      lua_getglobal(s, "S");
      lua_rawgeti(s, -1, slot);
      lua_remove(s, -2);
    } else if (b < 0xF0) {
      const int i = (b - 0x70) % kEdgeCount;
      Trace("%s", kEdges[i]);
      lua_getglobal(s, "EDGE");
      lua_rawgeti(s, -1, i + 1);
      lua_remove(s, -2);
    } else if (b < 0xF8) {
      const double d = static_cast<int8_t>(in.u8());
      Trace("%s", NumberText(d).c_str());
      lua_pushnumber(s, d);
    } else if (b < 0xFC) {
      const double d = static_cast<int32_t>(in.u32());
      Trace("%s", NumberText(d).c_str());
      lua_pushnumber(s, d);
    } else {
      const double d = in.f64();
      Trace("%s", NumberText(d).c_str());
      lua_pushnumber(s, d);
    }
  }

  // Pushes the function of an entry; false when the state lacks it.
  bool PushEntry(lua_State* s, const Entry& e) {
    if (e.owner.empty()) {
      lua_getglobal(s, e.name.c_str());
      return true;
    }
    lua_getglobal(s, e.owner.c_str());
    if (e.kind == Kind::kConstruct) return true;
    if (lua_type(s, -1) == LUA_TTABLE) {
      lua_getfield(s, -1, e.name.c_str());
      lua_remove(s, -2);
      return true;
    }
    if (!luabind::detail::is_class_rep(s, -1)) return false;
    auto* crep = static_cast<luabind::detail::class_rep*>(lua_touserdata(s, -1));
    lua_pop(s, 1);
    if (e.kind == Kind::kStatic)
      crep->get_default_table(s);
    else
      crep->get_table(s);
    lua_getfield(s, -1, e.name.c_str());
    lua_remove(s, -2);
    return true;
  }

  // The traced callee of an entry, up to its opening parenthesis.
  static void TraceCallee(const Entry& e) {
    if (e.kind == Kind::kConstruct)
      Trace("%s(", e.owner.c_str());
    else if (e.kind == Kind::kMethod)
      Trace("M('%s', '%s')(", e.owner.c_str(), e.name.c_str());
    else if (e.owner.empty())
      Trace("%s(", e.name.c_str());
    else
      Trace("%s.%s(", e.owner.c_str(), e.name.c_str());
  }

  void Call(Reader& in, size_t index) {
    const Entry& e = g_manifest[index];
    lua_State* s = Current();
    const int top = lua_gettop(s);
    const int dest = 1 + in.u8() % kSlots;
    Trace("S[%d] = ", dest);
    if (e.kind == Kind::kProperty) {
      // GET(obj, name), or SET(obj, name, value)
      const bool set = in.u8() % 2;
      lua_pushcfunction(s, set ? &SetField : &GetField);
      Trace("%s(", set ? "SET" : "GET");
      PushValue(in);
      lua_pushstring(s, e.name.c_str());
      Trace(", '%s'", e.name.c_str());
      if (set) {
        Trace(", ");
        PushValue(in);
      }
      Trace(")\n");
      Protected(s, set ? 3 : 2, top, dest);
      return;
    }
    if (!PushEntry(s, e)) {
      lua_settop(s, top);
      Trace("nil -- %s.%s missing\n", e.owner.c_str(), e.name.c_str());
      return;
    }
    int args = in.u8() % (kMaxArgs + 1);
    TraceCallee(e);
    for (int i = 0; i < args; ++i) {
      if (i) Trace(", ");
      PushValue(in);
    }
    Trace(")\n");
    Protected(s, args, top, dest);
  }

  // S[dest] = OPS[i](a, b)
  void Operate(Reader& in) {
    lua_State* s = Current();
    const int top = lua_gettop(s);
    const int i = in.u8() % kOperatorCount;
    const int dest = 1 + in.u8() % kSlots;
    Trace("S[%d] = OPS[%d](", dest, i + 1);
    lua_getglobal(s, "OPS");
    lua_rawgeti(s, -1, i + 1);
    lua_remove(s, -2);
    PushValue(in);
    Trace(", ");
    PushValue(in);
    Trace(")\n");
    Protected(s, 2, top, dest);
  }

  // A call with one value V in the argument places a mask picks (the
  // first place is self for a method), the others as in Call.
  void CallRepeating(Reader& in, size_t index) {
    const Entry& e = g_manifest[index];
    lua_State* s = Current();
    const int top = lua_gettop(s);
    const int dest = 1 + in.u8() % kSlots;
    const int args = in.u8() % (kMaxArgs + 1);
    const uint8_t mask = in.u8();
    Trace("V = ");
    PushValue(in);
    Trace("\n");
    if (e.kind == Kind::kProperty || !PushEntry(s, e)) {
      lua_settop(s, top);
      return;
    }
    Trace("S[%d] = ", dest);
    TraceCallee(e);
    for (int i = 0; i < args; ++i) {
      if (i) Trace(", ");
      if (mask & (1u << i)) {
        Trace("V");
        lua_pushvalue(s, top + 1);
      } else {
        PushValue(in);
      }
    }
    Trace(")\n");
    lua_remove(s, top + 1);
    Protected(s, args, top, dest);
  }

  static int GetField(lua_State* s) {
    lua_gettable(s, 1);
    return 1;
  }
  static int SetField(lua_State* s) {
    lua_settable(s, 1);
    return 0;
  }

  // Calls the function below `args` arguments; its first result goes to
  // slot `dest`.  Errors are the script's and are dropped.
  void Protected(lua_State* s, int args, int top, int dest) {
    if (lua_pcall(s, args, 1, 0) == 0) {
      lua_getglobal(s, "S");
      lua_pushvalue(s, -2);
      lua_rawseti(s, -2, dest);
    } else {
      Trace("-- error: %s\n", lua_isstring(s, -1) ? lua_tostring(s, -1) : "?");
    }
    lua_settop(s, top);
    Recover();
  }

  // A failed engine call into Lua (a callback that raised) ends a run of
  // the program; here the run goes on.
  void Recover() {
    g_ScriptErrorMode = false;
    ClearScriptEndRequest();
    g_GameExitRequest = 0;
  }

  void Frames(int n) {
    for (int i = 0; i < n && frames < kMaxFrames; ++i, ++frames) {
      Trace("-- frame\n");
      // A fixed clock and no frame-rate wait: the same input, the same run.
      while (!g_Timer->isStopped()) g_Timer->stop();
      g_Timer->setTime(static_cast<irr::u32>(frames) * 16u);
      g_game->SetFPS(0);
      g_game->RunFrame();
      Recover();
    }
  }

  void BeginCoroutine() {
    if (co) return;
    Trace("-- coroutine begins\n");
    co = lua_newthread(L);
    coRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  void EndCoroutine() {
    if (!co) return;
    Trace("-- coroutine ends (collected)\n");
    luaL_unref(L, LUA_REGISTRYINDEX, coRef);
    co = nullptr;
    lua_gc(L, LUA_GCCOLLECT, 0);
  }

  void Event(Reader& in) {
    SGameEvent e;
    const uint8_t t = in.u8();
    e.type = 1 + t % 11;
    e.x = static_cast<float>(in.u8()) * 4.f;
    e.y = static_cast<float>(in.u8()) * 2.f;
    e.dx = static_cast<float>(static_cast<int8_t>(in.u8()));
    e.code = 1 << (t % 16);
    Trace("-- event %d at %g, %g\n", e.type, e.x, e.y);
    g_game->PostEvent(e);
    Recover();
  }

  lua_State* L;
  lua_State* co = nullptr;
  int coRef = LUA_NOREF;
  int frames = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CGame* game = Game();
  g_trace = std::getenv("QD_BINDINGS_TRACE") != nullptr;
  ResetFolder();
  game->InitializeGame();
  if (g_ScriptErrorMode) std::abort();  // the main script always runs
  Trace("function M(c, m) return class_info(_G[c]).methods[m] end\n"
        "function GET(o, k) return o[k] end\n"
        "function SET(o, k, v) o[k] = v end\n");
  {
    Run run(CScript::State());
    Reader in{data, size};
    for (int step = 0; step < kMaxSteps && !in.done(); ++step) run.Step(in);
    run.Finish();
  }
  game->FinalizeGame();
  g_ScriptErrorMode = false;
  ClearScriptEndRequest();
  g_GameExitRequest = 0;
  // Nodes a run added stay in the scene manager: the next run starts empty.
  g_SceneManager->clear();
  return 0;
}

// Seeds: per class, the object made without arguments and with small
// numbers, each member called without arguments, with small numbers and
// with a picture's name (properties read and set), a frame with the object
// as the upper root, its removals, then every method again on the dropped,
// collected handle.  The free functions without arguments, with small
// numbers and with the game's objects.  Properties set to callbacks inside
// a coroutine that ends and is collected before frames run.  Per class, the
// operators between its object and other values, before and after its
// removals, and its methods with the object in several argument places;
// every method and function with a node and its descendant; every class's
// "__init" on handles whose objects are gone.
namespace {

class SeedWriter {
 public:
  static uint8_t Slot(int i) { return static_cast<uint8_t>(i - 1); }         // S[i]

  void Call(size_t entry, int dest, std::initializer_list<uint8_t> args) {
    Op(0);
    Entry(entry);
    bytes += static_cast<char>(Slot(dest));
    bytes += static_cast<char>(args.size());
    for (uint8_t a : args) bytes += static_cast<char>(a);
    ++steps;
  }
  void Property(size_t entry, int dest, uint8_t object, const uint8_t* value) {
    Op(0);
    Entry(entry);
    bytes += static_cast<char>(Slot(dest));
    bytes += static_cast<char>(value ? 1 : 0);
    bytes += static_cast<char>(object);
    if (value) bytes += static_cast<char>(*value);
    ++steps;
  }
  void Removal(size_t index, int dest, uint8_t object) {
    Op(12);
    Entry(index);
    bytes += static_cast<char>(Slot(dest));
    bytes += '\1';
    bytes += static_cast<char>(object);
    ++steps;
  }
  void Operator(int op, int dest, uint8_t a, uint8_t b) {
    Op(16);
    bytes += static_cast<char>(op);
    bytes += static_cast<char>(Slot(dest));
    bytes += static_cast<char>(a);
    bytes += static_cast<char>(b);
    ++steps;
  }
  // entry(V in the places of `mask`) with `args` arguments.
  // (The other places take `rest`, in order.)
  void Repeating(size_t entry, int dest, int args, uint8_t mask, uint8_t value, std::initializer_list<uint8_t> rest) {
    Op(17);
    Entry(entry);
    bytes += static_cast<char>(Slot(dest));
    bytes += static_cast<char>(args);
    bytes += static_cast<char>(mask);
    bytes += static_cast<char>(value);
    for (uint8_t a : rest) bytes += static_cast<char>(a);
    ++steps;
  }
  void Op(uint8_t op) { bytes += static_cast<char>(op); }
  void Simple(uint8_t op, uint8_t arg) {
    Op(op);
    bytes += static_cast<char>(arg);
    ++steps;
  }
  bool Full() const { return steps > kMaxSteps - 40; }
  bool Empty() const { return steps == 0; }

  std::string bytes;
  int steps = 0;

 private:
  void Entry(size_t i) {
    bytes += static_cast<char>(i & 0xFF);
    bytes += static_cast<char>((i >> 8) & 0xFF);
  }
};

}  // namespace

std::vector<std::string> QdFuzzSeeds() {
  Game();
  std::vector<std::string> seeds;
  const int kObject = 21, kOther = 22, kResult = 24;
  const uint8_t object = SeedWriter::Slot(kObject);
  const uint8_t two = EdgeByte("2"), three = EdgeByte("3"), one = EdgeByte("1");
  const uint8_t picture = EdgeByte("'t.png'");
  for (size_t i = 0; i < g_manifest.size(); ++i) {
    const Entry& e = g_manifest[i];
    if (e.kind != Kind::kConstruct) continue;
    SeedWriter w;
    w.Call(i, kObject, {});
    w.Call(i, kOther, {two, three});
    w.Call(i, kObject, {});
    for (size_t j = 0; j < g_manifest.size() && !w.Full(); ++j) {
      const Entry& m = g_manifest[j];
      if (m.owner != e.owner || m.kind == Kind::kConstruct) continue;
      if (m.kind == Kind::kProperty) {
        w.Property(j, kResult, object, nullptr);
        w.Property(j, kResult, object, &two);
        continue;
      }
      const uint8_t self = m.kind == Kind::kStatic ? one : object;
      w.Call(j, kResult, {self});
      w.Call(j, kResult, {self, two, three});
      w.Call(j, kResult, {self, picture, one});
    }
    w.Simple(8, 0);       // a frame
    w.Simple(11, 0);      // ULCD = the object
    w.bytes += static_cast<char>(object);
    w.Simple(8, 0);
    for (size_t r = 0; r < g_removals.size(); ++r)
      if (g_manifest[g_removals[r]].owner == e.owner) w.Removal(r, kResult, object);
    w.Simple(8, 0);
    w.Simple(7, object);  // dropped
    w.Op(6);              // and collected
    for (size_t j = 0; j < g_manifest.size() && !w.Full(); ++j)
      if (g_manifest[j].owner == e.owner && g_manifest[j].kind == Kind::kMethod)
        w.Call(j, kResult, {SeedWriter::Slot(kOther)});
    seeds.push_back(w.bytes);
  }
  // Operators and comparisons: per class, its object against edge values
  // and handles in both orders, again once its removals have run.
  const uint8_t operands[] = {EdgeByte("nil"), one, EdgeByte("'a'"), EdgeByte("{}")};
  const uint8_t other = SeedWriter::Slot(kOther), first = SeedWriter::Slot(1);
  for (size_t i = 0; i < g_manifest.size(); ++i) {
    const Entry& e = g_manifest[i];
    if (e.kind != Kind::kConstruct) continue;
    SeedWriter w;
    w.Call(i, kObject, {});
    w.Call(i, kOther, {});
    auto sweep = [&] {
      for (int op = 0; op < kOperatorCount; ++op) {
        for (uint8_t v : operands) {
          w.Operator(op, kResult, object, v);
          w.Operator(op, kResult, v, object);
        }
        w.Operator(op, kResult, object, object);
        w.Operator(op, kResult, object, other);
        w.Operator(op, kResult, first, object);
      }
    };
    sweep();
    for (size_t r = 0; r < g_removals.size(); ++r)
      if (g_manifest[g_removals[r]].owner == e.owner) w.Removal(r, kResult, object);
    sweep();
    seeds.push_back(w.bytes);
  }
  // Per class, each method with its object in two and three argument
  // places (self included), and with another object of the class as the
  // two arguments after self.
  for (size_t i = 0; i < g_manifest.size(); ++i) {
    const Entry& e = g_manifest[i];
    if (e.kind != Kind::kConstruct) continue;
    SeedWriter w;
    for (size_t j = 0; j < g_manifest.size(); ++j) {
      const Entry& m = g_manifest[j];
      if (m.owner != e.owner || (m.kind != Kind::kMethod && m.kind != Kind::kStatic)) continue;
      if (w.Empty()) {
        w.Call(i, kObject, {});
        w.Call(i, kOther, {});
      }
      w.Repeating(j, kResult, 2, 0x3, object, {});
      w.Repeating(j, kResult, 3, 0x7, object, {});
      w.Repeating(j, kResult, 3, 0x6, other, {object});
      if (w.Full()) {
        seeds.push_back(w.bytes);
        w = SeedWriter();
      }
    }
    if (!w.Empty()) seeds.push_back(w.bytes);
  }
  // Every method and function with a node and its descendant, in both
  // orders, alone and after a scene.
  size_t scene = g_manifest.size(), root = scene, cube = scene;
  for (size_t i = 0; i < g_manifest.size(); ++i) {
    const Entry& e = g_manifest[i];
    if (e.owner != "Scene") continue;
    if (e.kind == Kind::kConstruct) scene = i;
    if (e.kind == Kind::kMethod && e.name == "getRootNode") root = i;
    if (e.kind == Kind::kMethod && e.name == "createCube") cube = i;
  }
  if (scene < g_manifest.size() && root < g_manifest.size() && cube < g_manifest.size()) {
    const int kScene = 20, kRoot = 19, kNode = 18, kChild = 17, kGrandchild = 16;
    const uint8_t s = SeedWriter::Slot(kScene), node = SeedWriter::Slot(kNode);
    const uint8_t grandchild = SeedWriter::Slot(kGrandchild);
    SeedWriter w;
    for (size_t j = 0; j < g_manifest.size(); ++j) {
      const Entry& m = g_manifest[j];
      if (m.kind != Kind::kMethod && m.kind != Kind::kStatic && m.kind != Kind::kFunction) continue;
      if (w.Empty()) {
        w.Call(scene, kScene, {});
        w.Call(root, kRoot, {s});
        w.Call(cube, kNode, {s, SeedWriter::Slot(kRoot)});
        w.Call(cube, kChild, {s, node});
        w.Call(cube, kGrandchild, {s, SeedWriter::Slot(kChild)});
      }
      w.Call(j, kResult, {node, grandchild});
      w.Call(j, kResult, {grandchild, node});
      w.Call(j, kResult, {s, node, grandchild});
      w.Call(j, kResult, {s, grandchild, node});
      if (w.Full()) {
        w.Simple(8, 0);
        seeds.push_back(w.bytes);
        w = SeedWriter();
      }
    }
    if (!w.Empty()) seeds.push_back(w.bytes);
  }
  // Every class's "__init" on handles whose objects are gone (a removed
  // node, a dropped file list): a constructor let through would fill them
  // over the holders they keep.
  auto find = [&](const char* owner, const char* name) {
    for (size_t i = 0; i < g_manifest.size(); ++i)
      if (g_manifest[i].kind == Kind::kMethod && g_manifest[i].owner == owner && g_manifest[i].name == name) return i;
    return g_manifest.size();
  };
  const size_t remove = find("Node", "remove"), files = find("FileSystem", "createFileList");
  const size_t drop = find("FileList", "drop");
  const auto fs = std::find(g_handles.begin(), g_handles.end(), "FS");
  if (scene < g_manifest.size() && root < g_manifest.size() && cube < g_manifest.size() &&
      remove < g_manifest.size() && files < g_manifest.size() && drop < g_manifest.size() &&
      fs != g_handles.end() && fs - g_handles.begin() < kSlots) {
    const int kScene = 20, kRoot = 19, kNode = 18, kList = 17;
    const uint8_t node = SeedWriter::Slot(kNode), list = SeedWriter::Slot(kList);
    SeedWriter w;
    w.Call(scene, kScene, {});
    w.Call(root, kRoot, {SeedWriter::Slot(kScene)});
    w.Call(cube, kNode, {SeedWriter::Slot(kScene), SeedWriter::Slot(kRoot)});
    w.Call(remove, kResult, {node});
    w.Call(files, kList, {SeedWriter::Slot(1 + static_cast<int>(fs - g_handles.begin()))});
    w.Call(drop, kResult, {list});
    for (size_t j = 0; j < g_manifest.size(); ++j)
      if (g_manifest[j].name == "__init") {
        w.Call(j, kResult, {node});
        w.Call(j, kResult, {list, one});
      }
    w.Simple(8, 0);
    seeds.push_back(w.bytes);
  }
  SeedWriter functions;
  for (size_t i = 0; i < g_manifest.size(); ++i) {
    if (g_manifest[i].kind != Kind::kFunction) continue;
    functions.Call(i, kResult, {});
    functions.Call(i, kResult, {two, three, EdgeByte("16"), two});
    functions.Call(i, kResult, {SeedWriter::Slot(1), SeedWriter::Slot(2), SeedWriter::Slot(3)});
    if (functions.Full()) {
      functions.Simple(8, 0);
      seeds.push_back(functions.bytes);
      functions = SeedWriter();
    }
  }
  if (!functions.bytes.empty()) seeds.push_back(functions.bytes);
  // Callbacks set from inside a coroutine.
  SeedWriter co;
  co.Op(9);
  const uint8_t collect = EdgeByte("function() collectgarbage() end");
  std::string last;
  for (size_t i = 0; i < g_manifest.size() && !co.Full(); ++i) {
    const Entry& e = g_manifest[i];
    if (e.kind == Kind::kConstruct) {
      last = e.owner;
      co.Call(i, kObject, {});
      co.Simple(11, 0);
      co.bytes += static_cast<char>(object);
    } else if (e.kind == Kind::kProperty && e.owner == last) {
      co.Property(i, kResult, object, &collect);
    }
  }
  co.Op(10);
  co.Simple(8, 2);
  co.Op(6);
  co.Simple(8, 2);
  seeds.push_back(co.bytes);
  return seeds;
}

// The qd2 program itself, started as a child process under the offscreen
// driver in a folder holding the sample data archive and a fixture
// script.zip.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <thread>
#include <vector>

#include "support/qd2files/dds_writer.h"
#include "support/qd2game/zip_writer.h"
#include "support/test_env.h"
#include "win32/instance.h"

namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  std::string folder;
  std::string Output() const {
    const std::string path = folder + "/out.txt";
    return fs::exists(path) ? qdtest::ReadFile(path) : std::string();
  }
};

// Starts `program` in `folder` (stdout and stderr to out.txt there) with
// the environment changed by `env` ("NAME=value", or "NAME=" to drop NAME).
Child Spawn(const std::string& folder, std::string program, std::vector<std::string> args,
            const std::vector<std::string>& env = {}) {
  Child c;
  c.folder = folder;
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    FILE* out = std::freopen("out.txt", "w", stdout);
    if (!out) _exit(126);
    dup2(fileno(stdout), 2);
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      if (eq + 1 == e.size())
        unsetenv(e.substr(0, eq).c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return c;
}

// Starts the program in `folder`: this build's, or the one QD2_TEST_PROGRAM
// names (a sanitized build's, say).
Child Start(const std::string& folder, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  const char* other = std::getenv("QD2_TEST_PROGRAM");
  return Spawn(folder, other && *other ? other : QD2_PROGRAM, std::move(args), env);
}

// The processor time a child has used (all its threads), in seconds; -1
// when it has ended (a zombie) or is gone.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z') return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long ticks = 0;
  // Fields from the state (3) on: utime is 14, stime 15.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoull(field);
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A child's budget: `cpuSeconds` of processor time, whatever the wall
// clock says (a busy machine slows a child, it does not make it use more),
// and a stall limit: no processor time at all for kStallSeconds means it
// is blocked for good.
class Budget {
 public:
  static constexpr int kStallSeconds = 120;
  Budget(pid_t pid, double cpuSeconds) : pid(pid), limit(cpuSeconds) {}
  // False once the child is past its budget.
  bool Holds() {
    const double used = CpuSeconds(pid);
    const auto now = std::chrono::steady_clock::now();
    if (used != last) {
      last = used;
      lastChange = now;
    }
    return used <= limit && now - lastChange < std::chrono::seconds(kStallSeconds);
  }

 private:
  pid_t pid;
  double limit;
  double last = 0;
  std::chrono::steady_clock::time_point lastChange = std::chrono::steady_clock::now();
};

// The exit status, or -1 when the child went past its budget of processor
// seconds or stalled (then killed).
int Wait(const Child& c, int cpuSeconds = 30) {
  int status = 0;
  Budget budget(c.pid, cpuSeconds);
  for (;;) {
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!budget.Holds()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(c.pid, SIGKILL);
  waitpid(c.pid, &status, 0);
  return -1;
}

// Whether the child prints `text` before it ends or goes past its budget.
bool WaitForText(const Child& c, const std::string& text, int cpuSeconds = 30) {
  Budget budget(c.pid, cpuSeconds);
  for (;;) {
    if (c.Output().find(text) != std::string::npos) return true;
    if (CpuSeconds(c.pid) < 0) return c.Output().find(text) != std::string::npos;
    if (!budget.Holds()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string GameFolder(const std::string& hint, const std::string& mainLua, bool withData = true) {
  const std::string dir = qdtest::MakeTempDir(hint);
  if (withData) fs::copy_file(QD2_DATA, dir + "/qd2_data_en_us.bin");
  qdtest::WriteFile(dir + "/script.zip", qdtest::MakeStoredZip({{"script/main.lua", mainLua}}));
  return dir;
}

// The newest dated log under the test's HOME.
std::string LogText() {
  std::string newest;
  for (const auto& e : fs::recursive_directory_iterator(qdtest::TempHome())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("qd2_", 0) == 0 && e.path().extension() == ".log") newest = e.path().string();
  }
  return newest.empty() ? "" : qdtest::ReadFile(newest);
}

// The log is written into the save root's "english" folder, which the
// platform makes only once a region is chosen: make it beforehand.
void MakeLogFolder() {
  std::string deepest;
  for (const auto& e : fs::recursive_directory_iterator(qdtest::TempHome() + "/Documents"))
    if (e.is_directory() && e.path().string().size() > deepest.size()) deepest = e.path().string();
  if (!deepest.empty() && fs::path(deepest).filename() != "english") fs::create_directories(deepest + "/english");
}

TEST(Qd2Program, RunsFramesAndEndsOnGameExit) {
  // A first start makes the save folder.
  EXPECT_EQ(Wait(Start(GameFolder("first_start", "GAME:exit()\nfunction main_thread() end\n"), {"render=1"})), 0);
  MakeLogFolder();
  const Child c = Start(GameFolder("exit", R"(
ULCD = Layer()
local n = 0
function main_thread()
  n = n + 1
  if n == 30 then printf("frames done\n") writeCaptureToFile("shot.tga") GAME:exit() end
end
)"),
                        {"render=1", "debug=1"});
  EXPECT_EQ(Wait(c), 0) << c.Output();
  const std::string out = c.Output();
  EXPECT_NE(out.find("option render=1"), std::string::npos) << out;
  EXPECT_NE(out.find("[29] frames done"), std::string::npos) << out;
  // The capture holds the last presented frame, turned: 800 by 480
  // top-down 32-bit pixels between an 18-byte header and a 26-byte footer;
  // the window's opaque
  // black clear from column 256 on, transparent outside the window.
  const std::string shot = qdtest::ReadFile(c.folder + "/shot.tga");
  ASSERT_EQ(shot.size(), 18u + 800u * 480u * 4u + 26u);
  auto pixel = [&](int x, int y) {
    const std::size_t at = 18 + (static_cast<std::size_t>(y) * 800 + x) * 4;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(shot[at + 3])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(shot[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(shot[at + 1])) << 8 |
           static_cast<unsigned char>(shot[at]);
  };
  EXPECT_EQ(pixel(400, 100), 0xFF000000u);
  EXPECT_EQ(pixel(799, 479), 0xFF000000u);
  EXPECT_EQ(pixel(100, 100), 0x00000000u);
  const std::string log = LogText();
  for (const char* line : {"Create Game\n", "PackageType : EN_US\n",
                           "LauncherInfo : render = 1, window = 1, msaa = 0, vSync = 0, filtering = 0, width = 960, "
                           "height = 544, hint = 0\n",
                           "Begin Game\n", "Start CGame::InitializeGame\n", "End Game\n", "Delete Game\n",
                           "\tCleanup Archive\n", "Reset Locate\n", "Finish Application.\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(Qd2Program, Direct3DChoiceFallsBackToOpenGLWithOneLogLine) {
  EXPECT_EQ(Wait(Start(GameFolder("d3d_first", "GAME:exit()\nfunction main_thread() end\n"), {"render=1"})), 0);
  MakeLogFolder();
  const Child c = Start(GameFolder("d3d", "printf(string.format('opengl %s d3d %s\\n', tostring(DRIVER_OPENGL), "
                                          "tostring(DRIVER_DIRECT3D9)))\nGAME:exit()\nfunction main_thread() end\n"),
                        {"render=0", "debug=1"});
  EXPECT_EQ(Wait(c), 0) << c.Output();
  EXPECT_NE(c.Output().find("opengl true d3d false"), std::string::npos) << c.Output();
  const std::string log = LogText();
  const std::string line = "Direct3D 9 is not available: drawing with OpenGL.\n";
  const std::size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line";
}

TEST(Qd2Program, ScriptErrorsAreReportedAndEndTheProgramInOrder) {
  // A main script that does not compile, or none in script.zip: black frames
  // until the program is asked to quit, then a non-zero exit.
  const std::string noMain = qdtest::MakeTempDir("no_main");
  fs::copy_file(QD2_DATA, noMain + "/qd2_data_en_us.bin");
  qdtest::WriteFile(noMain + "/script.zip", qdtest::MakeStoredZip({{"script/other.lua", "x = 1"}}));
  const struct {
    std::string folder;
    const char* error;
  } starts[] = {
      {GameFolder("broken", "this is not lua"), "error = script/main.lua:1: '=' expected near 'is'\n"},
      {noMain, "error = cannot open script/main.lua\n"},
  };
  for (const auto& start : starts) {
    const Child broken = Start(start.folder, {"render=1"});
    ASSERT_TRUE(WaitForText(broken, "error = ")) << broken.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(broken.pid, SIGINT);
    EXPECT_EQ(Wait(broken), 1) << broken.Output();
    EXPECT_NE(broken.Output().find(start.error), std::string::npos) << broken.Output();
  }

  // An error in a frame: printed, then a non-zero exit.
  const Child failing =
      Start(GameFolder("failing", "local n = 0\nfunction main_thread() n = n + 1\n"
                                  "if n == 5 then error('frame five') end end\n"),
            {"render=1"});
  EXPECT_NE(Wait(failing), 0);
  EXPECT_NE(failing.Output().find("error = "), std::string::npos) << failing.Output();
  EXPECT_NE(failing.Output().find("frame five"), std::string::npos) << failing.Output();
}

// SIGINT ends a script that never returns in order: the running script
// gets an error ("interrupted!", as the stock interpreter raises it), which
// is printed as every script error is, and the program ends through its
// usual path with status 1, however the loop is wrapped.
TEST(Qd2Program, InterruptEndsAScriptStuckInALoop) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"main_thread", "local n = 0\nfunction main_thread() n = n + 1\n"
                      "if n == 3 then printf('looping\\n') while true do end end end\n"},
      {"a callback", "ULCD = Layer()\nULCD.self = {}\nULCD.onUpdate = function() printf('looping\\n') while true do end end\n"
                     "function main_thread() end\n"},
      {"a loop that catches errors", "function main_thread() printf('looping\\n')\n"
                                     "while true do pcall(function() while true do end end) end end\n"},
      {"a coroutine", "function main_thread()\n"
                      "local co = coroutine.create(function() printf('looping\\n') while true do end end)\n"
                      "assert(coroutine.resume(co)) end\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Child child = Start(GameFolder("interrupt", c.script), {"render=1"});
    ASSERT_TRUE(WaitForText(child, "looping\n")) << child.Output();
    kill(child.pid, SIGINT);
    EXPECT_EQ(Wait(child), 1) << child.Output();
    EXPECT_NE(child.Output().find("error = "), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find("interrupted!"), std::string::npos) << child.Output();
  }
}

TEST(Qd2Program, MissingDataArchiveIsReported) {
  const Child c = Start(GameFolder("nodata", "function main_thread() end", false), {"render=1"});
  EXPECT_EQ(Wait(c), 1);
  EXPECT_NE(c.Output().find("file read error!  ./qd2_data_en_us.bin"), std::string::npos) << c.Output();
  EXPECT_NE(c.Output().find("Data file open error."), std::string::npos) << c.Output();
}

TEST(Qd2Program, PreloadJobsLoadInTheProgram) {
  // An archive mounted by a job, and an image decoded by one and held by the
  // driver: the picture is gone from the disk before the script asks for it.
  const std::string dir = GameFolder("preload", R"(
ULCD = Layer()
arc = PreloadArchive()
started = arc:load('extra.zip', true)
pic = Preload()
pic:load('pic.png')
local frames = 0
function main_thread()
  frames = frames + 1
  local busy = arc:wait()
  if pic:wait() then busy = true end
  if busy and frames < 600 then return end
  os.remove('pic.dds')
  printf('started=' .. tostring(started) .. ' mounted=' .. tostring(arc:get() ~= nil) ..
         ' inside=' .. tostring(FS:existFile('inside.txt')) ..
         ' texture=' .. tostring(VIDEO:getTexture('pic.dds') ~= nil) .. '\n')
  GAME:exit()
end
)");
  qdtest::WriteFile(dir + "/extra.zip", qdtest::MakeStoredZip({{"inside.txt", "from the archive"}}));
  qdtest::WriteFile(dir + "/pic.dds", qdtest::WriteDxt1Dds(16, 8, 0xF800));
  const Child c = Start(dir, {"render=1"});
  EXPECT_EQ(Wait(c), 0) << c.Output();
  EXPECT_NE(c.Output().find("started=true mounted=true inside=true texture=true\n"), std::string::npos)
      << c.Output();
}

// Sizes and counts a script hands to the engine are checked where they
// enter: each refusal is a Lua error naming the call (caught here with
// pcall), and the program runs on.  A display tree reaches 1000 levels and
// is drawn.
TEST(Qd2Program, OversizedRequestsAreLuaErrors) {
  const Child c = Start(GameFolder("sizes", R"(
ULCD = Layer()
S = Scene()
ULCD:Add(S)
S:createCamera()
local function try(name, f)
  local ok, e = pcall(f)
  printf(name .. ': ' .. (ok and 'accepted' or tostring(e)) .. '\n')
end
local frames = 0
function main_thread()
  frames = frames + 1
  if frames == 1 then
    for _, size in ipairs({ {60000, 60000}, {65536, 65536}, {32768, 32769}, {-1, -1} }) do
      try('texture', function() VIDEO:addTexture(dimension2du(size[1], size[2]), 'big', COLOR_FORMAT.A8R8G8B8) end)
    end
    try('target', function() VIDEO:addRenderTargetTexture(dimension2du(65536, 65536), 'rt_big', COLOR_FORMAT.A8R8G8B8) end)
    try('sprite9', function() Sprite9():createTexture(1, 2147483647, 2) end)
    local g = S.sceneManager:getGeometryCreator()
    try('sphere', function() g:createSphereMesh(1, 2147483648, 2147483648) end)
    try('cylinder', function() g:createCylinderMesh(1, 1, -1, color(255, 255, 255, 255), false, 0) end)
    local one = dimension2d()
    one.Width, one.Height = 1, 1
    try('plane', function() g:createPlaneMesh(one, dimension2du(60000, 60000), Material(), one) end)
    local t = VIDEO:addTexture(dimension2du(16, 16), 'brush', COLOR_FORMAT.A8R8G8B8)
    try('line', function() line(t, -2000000000, 0, 2000000000, 1, 20000000, color(255, 255, 255, 255)) end)
    try('small line', function() line(t, 0, 0, 15, 15, 3, color(255, 255, 255, 255)) end)
    local p, levels = ULCD, 0
    try('tree', function()
      for i = 1, 60000 do
        local child = Layer()
        p:Add(child)
        p, levels = child, i
      end
    end)
    printf('levels ' .. levels .. '\n')
  end
  if frames == 4 then printf('survived\n') GAME:exit() end
end
)"),
                        {"render=1"}, {"MALLOC_PERTURB_=165", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"});
  EXPECT_EQ(Wait(c, 120), 0) << c.Output();
  const std::string out = c.Output();
  // luabind names the exception before the message.
  for (const char* line : {
           "texture: std::runtime_error: 'addTexture: size 60000 x 60000 is outside 1 x 1 to ",
           "texture: std::runtime_error: 'addTexture: size 65536 x 65536 is outside 1 x 1 to ",
           "texture: std::runtime_error: 'addTexture: size 32768 x 32769 is outside 1 x 1 to ",
           "texture: std::runtime_error: 'addTexture: size 4294967295 x 4294967295 is outside 1 x 1 to ",
           "target: std::runtime_error: 'addRenderTargetTexture: size 65536 x 65536 is outside 1 x 1 to ",
           "sprite9: std::runtime_error: 'createTexture: size 2147483647 x 2 is outside 1 x 1 to ",
           "sphere: std::runtime_error: 'createSphereMesh: polyCountX 2147483648 is outside 0 to 65535'\n",
           "cylinder: std::runtime_error: 'createCylinderMesh: tesselation 4294967295 is outside 1 to 16382'\n",
           "plane: std::runtime_error: 'createPlaneMesh: tile count vertices 3600120001 is outside 1 to 65536'\n",
           "line: std::runtime_error: 'line: radius 20000000 over a 16 x 16 texture paints ",
           "small line: accepted\n",
           "tree: std::runtime_error: 'Add: the display tree would be deeper than 1000 levels'\n",
           "levels 1000\n",
           "survived\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// A script that makes every missing global an error: the engine's reads of
// its globals (the display roots each frame) give that error as a script
// error, printed, and the program ends in order; so do memo pages beyond
// what the program makes.
TEST(Qd2Program, RaisingGlobalLookupsAndMemoPagesEndTheRunInOrder) {
  const struct {
    const char* name;
    const char* script;
    const char* printed;
  } cases[] = {
      {"strict globals", R"(
ULCD = Layer()
function main_thread() end
setmetatable(_G, { __index = function(t, k) error('no global ' .. tostring(k), 2) end })
)",
       "no global "},
      {"memo pages", R"(
LANG_JAPANESE = 1
LANG_ENGLISH_US = 2
MEMO_MAX_PAGE = 1e7
MEMO_SIZE = 16
GAME:start()
function main_thread() end
)",
       "MEMO_MAX_PAGE 10000000 is outside 0 to 1024 pages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Child child = Start(GameFolder("globals", c.script), {"render=1"});
    EXPECT_EQ(Wait(child, 60), 1) << child.Output();
    const std::string out = child.Output();
    EXPECT_NE(out.find("error = "), std::string::npos) << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
  }
}

// Scripts that remove what the engine still refers to, or hand it values
// it cannot use, run in the program to their end.  Freed memory is filled
// (and glibc's per-thread cache, which skips the filling, is off), so a read
// through a dangling pointer fails here too, not only under the address
// sanitizer.
// Each script fills STEPS (frame number -> function) and LAST; the frame
// after LAST prints "survived" and exits.  Garbage is collected every frame.
const char* const kStepPrelude = R"(
ULCD = Layer()
function registerNode(name, node) end
S = Scene()
ULCD:Add(S)
S:createCamera()
local frames = 0
function main_thread()
  frames = frames + 1
  local step = STEPS[frames]
  if step then step() end
  collectgarbage()
  if frames > LAST then printf('survived\n') GAME:exit() end
end
function node(name) return S.sceneManager:getSceneNodeFromName(name, S:getRootNode()) end
)";

struct StepScript {
  const char* name;
  const char* script;
  const char* printed;  // a line the script prints
};

// Runs each script as the game's main script, with freed memory filled (and
// glibc's per-thread cache, which skips the filling, off): it must print its
// line and survive.
void RunStepScripts(const std::vector<StepScript>& cases) {
  for (const StepScript& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = GameFolder("hostile", kStepPrelude + std::string(c.script));
    fs::create_directories(dir + "/model");
    fs::copy_file(QD2_FACE_MODEL, dir + "/model/face.xml");
    const Child child = Start(dir, {"render=1"}, {"MALLOC_PERTURB_=165", "GLIBC_TUNABLES=glibc.malloc.tcache_count=0"});
    EXPECT_EQ(Wait(child, 60), 0) << child.Output();
    EXPECT_NE(child.Output().find(std::string("] ") + c.printed), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find("] survived\n"), std::string::npos) << child.Output();
  }
}

TEST(Qd2Program, HostileScriptsLeaveItRunning) {
  RunStepScripts({
      {"second node from a cached skinned mesh after the first is gone", R"(
STEPS = {
  [1] = function() A = S:loadScene('model/face.xml') end,
  [3] = function() A:remove() A = nil end,
  [4] = function() B = S:loadScene('model/face.xml') end,
}
LAST = 8
)",
       ""},
      {"bone removed while its skin is drawn", R"(
STEPS = {
  [1] = function() A = S:loadScene('model/face.xml') end,
  [3] = function() node('headBone'):remove() end,
  [5] = function() A:setPosition(vector3(0, 1, 0)) end,
}
LAST = 8
)",
       ""},
      {"skinned node removed, its bone moved", R"(
STEPS = {
  [1] = function() A = S:loadScene('model/face.xml') end,
  [3] = function() node('faceNode'):remove() end,
  [4] = function() node('headBone'):setPosition(vector3(1, 0, 0)) end,
}
LAST = 8
)",
       ""},
      {"attached subtree removed, then the animation dropped", R"(
STEPS = {
  [1] = function()
    F = S:loadScene('model/character.xml')
    W = S:loadMotion('model/character.anim', false)
    W:attachSceneNode(F) W:controlSetLoopFlag(true) W:controlPlayStart()
  end,
  [3] = function() F:remove() F = nil end,
  [4] = function() S:detachMotion() W = nil end,
}
LAST = 8
)",
       ""},
      {"odd self values", R"(
STEPS = {
  [1] = function()
    C = S:createCube(S:getRootNode())
    for _, v in ipairs({ 5, true, false, 'text', function() end }) do
      local a = NodeAnimator() a.self = v C:addAnimator(a)
    end
  end,
}
LAST = 5
)",
       ""},
      {"far-off lines", R"(
STEPS = {
  [1] = function()
    T = VIDEO:addTexture(dimension2du(16, 16), 'hostile_lines', COLOR_FORMAT.A8R8G8B8)
    for i = 1, 40 do line(T, -2e9, 0, 2e9, 1, 1, color(255, 255, 255, 255)) end
    line(T, -2147483648, -2147483648, 2147483647, 2147483647, 3, color(255, 0, 255, 0))
  end,
}
LAST = 3
)",
       ""},
      {"loop start at the end of the range", R"(
STEPS = {
  [1] = function()
    F = S:loadScene('model/character.xml')
    W = S:loadMotion('model/character.anim', false)
    W:attachSceneNode(F) W:setTimeRange(0, 1) W:setLoopStartTime(1)
    W:controlSetLoopFlag(true) W:controlPlayStart()
  end,
  [2] = function() W:controlSetTimePos(3) end,
  [5] = function()
    local r, t = node('character_armL'):getRotation(), controlGetTimePos(W)
    printf((r.x == r.x and r.y == r.y and r.z == r.z and t == t) and 'finite\n' or 'not a number\n')
  end,
}
LAST = 6
)",
       "finite\n"},
  });
}

// Handles a script keeps on engine objects that are gone from the game
// (removed, cleared, dropped, their scene collected) refuse calls with a Lua
// error naming the call; objects that refer to others keep them; callbacks
// set inside a coroutine outlive it.
TEST(Qd2Program, ScriptHandlesOutliveTheirObjectsUse) {
  RunStepScripts({
      {"a node used after its removal", R"(
STEPS = {
  [1] = function() C = S:createCube(S:getRootNode()) C:remove() end,
  [2] = function() local ok, e = pcall(function() return C:getName() end) printf(tostring(e) .. '\n') end,
}
LAST = 3
)",
       "getName: argument 1 (Node) was removed from its scene\n"},
      {"a node used after its scene is cleared", R"(
STEPS = {
  [1] = function() C = S:createCube(S:getRootNode()) S:clear() S:createCamera() end,
  [2] = function() local ok, e = pcall(C.setPosition, C, vector3(1, 2, 3)) printf(tostring(e) .. '\n') end,
}
LAST = 3
)",
       "setPosition: argument 1 (Node) was removed from its scene\n"},
      {"a node of a collected scene", R"(
STEPS = {
  [1] = function() local s = Scene() D = s:createCube(s:getRootNode()) end,
  [3] = function() local ok, e = pcall(D.getPosition, D) printf(tostring(e) .. '\n') end,
}
LAST = 4
)",
       "getPosition: argument 1 (Node) was removed from its scene\n"},
      {"a node put below itself or its child", R"(
STEPS = {
  [1] = function()
    A = S:createCube(S:getRootNode()) B = S:createCube(A)
    local _, e1 = pcall(A.setParent, A, A)
    local _, e2 = pcall(A.setParent, A, B)
    printf(tostring(e1) .. '|' .. tostring(e1 == e2) .. '\n')
  end,
  [3] = function() A:setPosition(vector3(0, 1, 0)) B:setParent(S:getRootNode()) end,
}
LAST = 4
)",
       "std::runtime_error: 'setParent: a node cannot go below itself or one of its descendants'|true\n"},
      {"a render target removed while a layer and a scene draw into it", R"(
STEPS = {
  [1] = function()
    local t = VIDEO:addRenderTargetTexture(dimension2du(64, 64), 'rt_gone', COLOR_FORMAT.A8R8G8B8)
    local l = Layer() ULCD:Add(l) l.renderTexture0 = t
    local s = Scene() ULCD:Add(s) s:createCamera() s:createCube(s:getRootNode()) s.renderTexture = t
    VIDEO:removeTexture(t)
    printf('removed\n')
  end,
}
LAST = 5
)",
       "removed\n"},
      {"callbacks set inside a coroutine", R"(
STEPS = {
  [1] = function()
    local co = coroutine.create(function()
      P = Layer() ULCD:Add(P)
      P.self = { name = 'p' }
      P.onUpdate = function() N = (N or 0) + 1 end
    end)
    coroutine.resume(co)
  end,
  -- The ended coroutine was collected: its memory goes to new strings.
  [2] = function() JUNK = {} for i = 1, 4000 do JUNK[i] = string.rep('x', 40 + i % 400) end end,
  [4] = function() printf(tostring(N ~= nil and N > 1) .. ' ' .. P.self.name .. '\n') end,
  [5] = function() P:remove() P = nil end,
}
LAST = 6
)",
       "true p\n"},
      {"an animation of a collected scene", R"(
STEPS = {
  [1] = function() local s = Scene() W = s:createAnimation() end,
  [3] = function() W:controlSetLoopFlag(true) W:controlPlayStart() printf(W:getSceneNodeNameCount() .. '\n') end,
}
LAST = 4
)",
       "0\n"},
      {"an animator that clears its own scene", R"(
STEPS = {
  [1] = function()
    local c = S:createCube(S:getRootNode())
    local a = NodeAnimator()
    a.self = { animate = function() S:clear() printf('cleared\n') end }
    c:addAnimator(a)
    S:createCube(S:getRootNode())
  end,
  [3] = function() S:createCamera() end,
}
LAST = 5
)",
       "cleared\n"},
      {"a particle animator after its animation is detached", R"(
STEPS = {
  [1] = function()
    local c = S:createCube(S:getRootNode())
    local u = UtilityMotion()
    u:particle(S:createAnimation(), 0)
    c:addAnimator(u)
  end,
  [2] = function() S:detachMotion() printf('detached\n') end,
}
LAST = 5
)",
       "detached\n"},
      {"a file list dropped twice", R"(
STEPS = {
  [1] = function()
    local l = FS:createFileList()
    l:drop()
    local _, e = pcall(l.drop, l)
    printf(tostring(e) .. '\n')
  end,
}
LAST = 2
)",
       "drop: argument 1 (FileList) was dropped\n"},
      {"a skinned node moved below its own bone", R"(
STEPS = {
  [1] = function() A = S:loadScene('model/face.xml') end,
  [3] = function() node('faceNode'):setParent(node('headBone')) end,
  [4] = function() S:clear() S:createCamera() A = nil printf('cleared\n') end,
}
LAST = 6
)",
       "cleared\n"},
  });
}

bool WaitForWindow(bool up, int seconds = 30) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (compat::instance::IsWindowRunning("CIrrDeviceWin32", "Vexmoor: Calderine") == up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Qd2Program, SecondInstanceBringsTheFirstForwardAndEnds) {
  const Child first = Start(GameFolder("first", "ULCD = Layer()\nprintf('up\\n')\nfunction main_thread() end\n"),
                            {"render=1"});
  ASSERT_TRUE(WaitForText(first, "up"));
  ASSERT_TRUE(WaitForWindow(true));
  EXPECT_EQ(first.Output().find("asked to the front"), std::string::npos);
  const Child second = Start(GameFolder("second", "function main_thread() end"), {"render=1"});
  EXPECT_EQ(Wait(second), 0);
  EXPECT_EQ(second.Output().find("Create Game"), std::string::npos);
  EXPECT_TRUE(WaitForText(first, "The game window was asked to the front by another start.\n", 10))
      << first.Output();
  EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the first keeps running";
  kill(first.pid, SIGINT);
  EXPECT_EQ(Wait(first), 0) << first.Output();
}

TEST(Qd2Program, EndsWithOneLineWhenItsXServerDies) {
  constexpr const char* kXvfb = "/usr/bin/Xvfb";
  if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb";
  // A display number no other server holds (its lock file is absent).
  int number = 200 + getpid() % 500;
  while (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) ++number;
  const std::string display = ":" + std::to_string(number);
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  const Child server = Spawn(qdtest::MakeTempDir("xvfb"), kXvfb, {display, "-nolisten", "tcp"});
  ASSERT_GT(server.pid, 0);
  bool serverUp = false;
  for (int i = 0; i < 2000 && !(serverUp = access(socket.c_str(), F_OK) == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!serverUp) {
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    GTEST_SKIP() << "Xvfb did not start: " << server.Output();
  }
  const Child game = Start(GameFolder("xgone", "ULCD = Layer()\nlocal n = 0\n"
                                               "function main_thread() n = n + 1 if n == 10 then printf('up\\n') end end\n"),
                           {"render=1"}, {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY="});
  const bool up = WaitForWindow(true) && WaitForText(game, "up\n");
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  ASSERT_TRUE(up) << game.Output();
  EXPECT_EQ(Wait(game, 20), 3) << game.Output();
  const std::string out = game.Output();
  EXPECT_NE(out.find("The display connection was lost; the program ends.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("application error"), std::string::npos) << out;
  EXPECT_TRUE(WaitForWindow(false, 1)) << "the rendezvous went with it";
}

}  // namespace

/*
 * Runs the program from start-up to shutdown, both inside the test process and as a spawned copy.
 * In process, the fixture supplies a small archive, installs ProbeFrame as the pad update and
 * collects message boxes. RunMain then blocks until start-up fails or the quit event pushed by the
 * probe ends the loop, and the tests read what the probe left in g_probe. The spawned runs are
 * judged from outside, by exit status, printed text and the window rendezvous. The hooks are
 * process-wide, so TearDown takes them out again after each fixture test.
 */
#include "framework/app/real_main.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "d3d9/standin.h"
#include "win32/cursor.h"
#include "fiber/fiber.h"
#include "framework/display/display_settings.h"
#include "framework/fiber/frame_services.h"
#include "framework/fiber/game.h"
#include "framework/system/system.h"
#include "ruz/tagged_heap.h"
#include "qd1/src/framework/archive/Archive.h"
#include "steam/steam_testing.h"
#include "support/archive/archive_fixture.h"
#include "support/test_env.h"
#include "win32/instance.h"
#include "win32/message_box.h"
#include "win32/window.h"

extern char** environ;

namespace {

int RunMain(std::vector<const char*> args) {
  args.insert(args.begin(), "qd1");
  return RealMain(static_cast<int>(args.size()), args.data());
}

// Start-up ends early without a data file, so even runs that read nothing from it need this
// one-entry archive.
std::string TestArchive() {
  return qdtest::WriteTestArchive("arc", {{"etc/a.txt", "hello", true, false}}, Qd1ArchiveOptions());
}

// Starts the program at `program`, its standard output into the file
// `output` when one is named; answers its process id.
pid_t Spawn(std::vector<const char*> args, const std::string& program = QD1_PROGRAM, const std::string& output = "") {
  // The array borrows the characters of `program`, which live until the call returns, even when
  // the default argument made a temporary string.
  args.insert(args.begin(), program.c_str());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without a file the child writes to the standard output of this process.
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno, and `pid` counts only when that
  // number is 0.
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// Exit status of a finished child, or -1 when it did not exit normally
// within the time limit (it is then killed).
int WaitExit(pid_t pid, int seconds = 20) {
  int status = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    // Polls every 10 ms. A child ended by a signal also gives -1, so a caller that expects 0 sees
    // a crash as a failure.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Reaps the killed child, so no zombie outlives the test.
  waitpid(pid, &status, 0);
  return -1;
}

// Observations made on the main fiber between the game's yield and the
// present of each frame; the probe ends the run by pushing a quit event.
struct Probe {
  // Counts passes on the main fiber only. It being 0 also marks the first call of a run.
  int frames = 0;
  // The pass that pushes the quit event; that frame is still finished and counted.
  int quitAt = 3;
  unsigned char painted[4] = {};
  unsigned char cleared[4] = {};
  bool direct3d = false;
  int windowW = 0, windowH = 0;
  int drawnW = 0, drawnH = 0;  // the size the frames are drawn for
  // WaitExit never answers -2, so this value means that no second copy was started.
  int secondInstanceExit = -2;
  unsigned frontRequests = 0;
  bool startSecondInstance = false;
  // The window class's icon: its size and two pixels (ARGB).
  int iconW = 0, iconH = 0;
  uint32_t iconCorner = 0, iconInside = 0;
} g_probe;

void PushQuit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // SDL copies the event into its queue, so the local may go out of scope.
  SDL_PushEvent(&quit);
}

void ProbeFrame() {
  Probe& p = g_probe;
  // The pad is sampled on both fibers; observe only on the main one, which
  // samples first.
  static void* mainFiber = nullptr;
  // SetUp zeroes the count, so the main fiber is learned anew for each run. A handle kept from an
  // earlier run would not match, and the probe would then never push the quit event.
  if (p.frames == 0) mainFiber = GetCurrentFiber();
  if (GetCurrentFiber() != mainFiber) return;
  ++p.frames;
  const DisplaySettings& d = g_DisplaySettings;
  p.direct3d = d.direct3d != 0;
  // The window's real size and the size the frames are drawn for are kept apart, so a test can
  // show that they agree.
  SDL_GetWindowSize(d.window, &p.windowW, &p.windowH);
  p.drawnW = d.windowWidth;
  p.drawnH = d.windowHeight;
  if (!d.direct3d && p.frames == 1) {
    // Paint the back buffer; the game's next frame must clear it again.
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Reading the magenta back shows that the paint arrived. Without that, a black pixel in the
    // next frame would prove nothing about clearing.
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.painted);
  }
  // Nothing paints in frame 2 before this read, so magenta here would mean that the game had not
  // cleared.
  if (!d.direct3d && p.frames == 2) glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.cleared);
  if (p.startSecondInstance && p.frames == 1) {
    // Runs inside frame 1, while this copy's window is open, and holds the frame until the second
    // copy has exited.
    p.secondInstanceExit = WaitExit(Spawn({"render=1", "window=1"}));
  }
  // Asked in each frame while the window still exists; the last answer is what the test sees after
  // shutdown.
  p.frontRequests = compat::win32::FrontRequestsReceived(d.nativeWindow);
  if (const uint32_t* pixels = compat::win32::IconPixels(compat::win32::ClassIcon(d.nativeWindow), &p.iconW, &p.iconH)) {
    p.iconCorner = pixels[0];
    // Rows follow one another, so index width + 1 is the pixel one right and one down from the
    // corner: 17 for an icon 16 wide. The size check keeps the index inside smaller icons.
    if (p.iconW > 1 && p.iconH > 1) p.iconInside = pixels[p.iconW + 1];
  }
  // Equality, not >=, pushes the event once, even if more frames follow.
  if (p.frames == p.quitAt) PushQuit();
}

class RealMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, as a test changes single fields of the probe afterwards and the frame count
    // must start at 0.
    g_probe = Probe{};
    SetDataArchivePath(TestArchive());
    GetFrameServices().padUpdate = ProbeFrame;
    // The observer holds `this`, so TearDown has to remove it before the fixture is destroyed.
    // Each box is kept as "caption: text".
    compat::win32::SetMessageBoxObserver(
        [this](const char* text, const char* caption, UINT) { boxes_.push_back(std::string(caption) + ": " + text); });
  }
  void TearDown() override {
    GetFrameServices() = FrameServices{};
    SetDataArchivePath("");
    compat::win32::SetMessageBoxObserver(nullptr);
    // Leaves Direct3D unavailable, so a test that set up an adapter does not change the next one.
    d3d9standin::Configure(false);
  }
  std::vector<std::string> boxes_;
};

TEST_F(RealMainTest, OpenGLWindowRunsClearedFramesAndQuitsOnAQuitEvent) {
  g_probe.startSecondInstance = true;
  ::testing::internal::CaptureStdout();
  const int status = RunMain({"render=1", "window=1", "width=480", "height=270"});
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g_probe.frames, 3) << "the quit event ends the loop at the next pass";
  EXPECT_FALSE(g_probe.direct3d);
  EXPECT_EQ(g_probe.painted[0], 255);
  EXPECT_EQ(g_probe.painted[2], 255);
  EXPECT_EQ(g_probe.cleared[0], 0) << "the game's frame clears the screen";
  EXPECT_EQ(g_probe.cleared[1], 0);
  EXPECT_EQ(g_probe.cleared[2], 0);
  // Framed window: the requested outer size less the frame, which the
  // offscreen driver does not draw, so the client is the whole request; the
  // frames are drawn for it.
  EXPECT_EQ(g_probe.windowW, 480);
  EXPECT_EQ(g_probe.windowH, 270);
  EXPECT_EQ(g_probe.drawnW, 480);
  EXPECT_EQ(g_probe.drawnH, 270);
  EXPECT_EQ(g_probe.secondInstanceExit, 0) << "a second copy exits 0";
  EXPECT_EQ(g_probe.frontRequests, 1u) << "and asks the first to come to the front";
  // The program's icon, resource 101 (demo/qd1/resources/icon_101.txt): a
  // purple frame ('p') around a white edge ('.').
  EXPECT_EQ(g_probe.iconW, 16);
  EXPECT_EQ(g_probe.iconH, 16);
  EXPECT_EQ(g_probe.iconCorner, 0xFF8030B0u);
  EXPECT_EQ(g_probe.iconInside, 0xFFFFFFFFu);
  EXPECT_EQ(g_DisplaySettings.window, nullptr) << "torn down";
  // With a mask of 0, SDL_WasInit reports all initialised subsystems, so 0 means that SDL was shut
  // down completely.
  EXPECT_EQ(SDL_WasInit(0), 0u);
  EXPECT_EQ(log.find("Direct3D"), std::string::npos);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(RealMainTest, Direct3DRequestWithoutDirect3DSaysSoAndUsesOpenGL) {
  d3d9standin::Configure(false);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunMain({"render=0", "window=1", "width=320", "height=180"}), 0);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(g_probe.direct3d);
  EXPECT_EQ(g_probe.frames, 3);
  const std::string line = "Direct3D 9 is not available; drawing with OpenGL.\n";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  // The second search starts one character past the first hit, so finding nothing there means the
  // line was printed once.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "said once";
}

TEST_F(RealMainTest, Direct3DRunsOnTheStandIn) {
  d3d9standin::Adapter adapter;
  adapter.maxSamples = 2;
  d3d9standin::Configure(true, adapter);
  // Other than the default 3, so the counts below must follow the frames of this run.
  g_probe.quitAt = 4;
  EXPECT_EQ(RunMain({"render=0", "window=1", "msaa=2", "width=640", "height=360"}), 0);
  EXPECT_TRUE(g_probe.direct3d);
  EXPECT_EQ(g_probe.frames, 4);
  const d3d9standin::Stats s = d3d9standin::GetStats();
  EXPECT_EQ(s.devicesCreated, 1);
  EXPECT_EQ(s.parameters.MultiSampleType, static_cast<D3DMULTISAMPLE_TYPE>(2));
  // One clear, one scene and one present for each of the 4 frames. The probe sits before the
  // present, so the frame that pushes the quit event is still shown.
  EXPECT_EQ(s.clears, 4);
  EXPECT_EQ(s.beginScenes, 4);
  EXPECT_EQ(s.endScenes, 4);
  EXPECT_EQ(s.presents, 4);
  EXPECT_EQ(s.devicesAlive, 0) << "device released at the end";
  // Objects are counted apart from devices, so one left behind would show here even though the
  // device is gone.
  EXPECT_EQ(s.objectsAlive, 0);
}

TEST_F(RealMainTest, FailedDeviceEndsStartUpWithAMessageAndNonZeroStatus) {
  // Direct3D is reported as available here, so start-up passes the point where it would turn to
  // OpenGL and fails at the device itself.
  d3d9standin::Configure(true);
  d3d9standin::FailNextDeviceCreation(D3DERR_NOTAVAILABLE);
  ::testing::internal::CaptureStdout();
  EXPECT_NE(RunMain({"render=0", "window=1", "width=320", "height=180"}), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_probe.frames, 0) << "no frame without a device";
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "D3D_DEV ERR: Could not create Direct3D Device");
  EXPECT_EQ(g_DisplaySettings.window, nullptr);
  EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST_F(RealMainTest, AnyGameWindowOpenMeansThisCopyDoesNotStart) {
  for (const GameWindowName& name : kGameWindows) {
    SCOPED_TRACE(std::string(name.windowClass) + " " + name.title);
    // Declared before `other`, so the counter outlives the beacon whose callback refers to it.
    std::atomic<int> fronts{0};
    // A new beacon in each pass, so each window name must be enough by itself to stop this copy.
    auto other = compat::instance::Beacon::Open(name.windowClass, name.title, [&] { ++fronts; });
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(RunMain({"render=1", "window=1"}), 0);
    EXPECT_EQ(fronts.load(), 1);
    EXPECT_EQ(g_probe.frames, 0);
    EXPECT_EQ(SDL_WasInit(0), 0u) << "nothing started";
  }
}

// A copy of the program with a data archive beside it.
std::string InstallProgram() {
  const std::string dir = qdtest::MakeTempDir("install");
  std::filesystem::copy_file(QD1_PROGRAM, dir + "/qd1");
  // The archive keeps the name qd1_data.bin, under which the program finds it in its own
  // directory.
  std::filesystem::copy_file(TestArchive(), dir + "/qd1_data.bin");
  return dir + "/qd1";
}

// SIGTERM, and SIGINT (a terminal's Ctrl+C) even when the program was
// started with it ignored (as a script's background command is), end the
// run in a window through the quit event.
TEST(Program, RunsUntilAskedToQuitAndExitsCleanly) {
  const struct {
    int signal;
    bool ignoredAtStart;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGINT, true}};
  const std::string program = InstallProgram();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignoredAtStart ? ", ignored at start" : ""));
    // Ignored dispositions pass to the child through exec.
    void (*before)(int) = std::signal(c.signal, c.ignoredAtStart ? SIG_IGN : SIG_DFL);
    const pid_t pid = Spawn({"render=1", "window=1", "width=320", "height=180"}, program);
    std::signal(c.signal, before);
    ASSERT_GT(pid, 0);
    bool up = false;
    // Up to 1000 tries 10 ms apart, about 10 seconds, and it stops as soon as the window is known.
    for (int i = 0; i < 1000 && !up; ++i) {
      up = compat::instance::IsWindowRunning("SDL_app", kGameTitle);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(up) << "the window never showed";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // some frames
    kill(pid, c.signal);
    // A child killed by the signal's default action would give -1, so 0 shows that it handled the
    // signal and left by itself.
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_FALSE(compat::instance::IsWindowRunning("SDL_app", kGameTitle)) << "rendezvous closed";
  }
}

}  // namespace

namespace {

std::string ReadDatedLogs() {
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(qdtest::TempHome())) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 can match only at the start, which makes it a prefix test. Several
    // logs are joined in directory order, which is unspecified.
    if (name.rfind("qd1_", 0) == 0 && entry.path().extension() == ".log") text += qdtest::ReadFile(entry.path().string());
  }
  return text;
}

TEST_F(RealMainTest, DebugOptionLogsTheStartUpStepsInOrder) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunMain({"render=1", "window=1", "width=320", "height=180", "debug=1"}), 0);
  ::testing::internal::GetCapturedStdout();
  const std::string log = ReadDatedLogs();
  // Matched byte for byte, double spaces and spelling included, so a change to a logged text has
  // to be made here too.
  const char* const steps[] = {
      "---- qd1 start ----", "Start  IGame::Create()", "Start  CreateFiber(Main)", "Finish IGame::Create()",
      "Start  SDL_Init()", "Finish SDL_Init()", "Start  Iniitalize Window", "Start  OpenGL::Setup()",
      "Finish Iniitalize Window", "Start  Move Window", "Enter  Main Loop", "Start  GameStartUp()",
      "Start  GameMain()", "Exit   Main Loop",
  };
  std::size_t at = 0;
  for (const char* step : steps) {
    // Searching on from the previous hit is what checks the order: a step logged too early is not
    // found.
    const std::size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    at = found;
  }
}

}  // namespace

namespace {

TEST_F(RealMainTest, MissingDataArchiveEndsStartUpWithNonZeroStatus) {
  // A fresh directory that holds no file, so the path is valid but the open fails.
  SetDataArchivePath(qdtest::MakeTempDir("empty") + "/qd1_data.bin");
  ::testing::internal::CaptureStderr();
  EXPECT_NE(RunMain({"render=1", "window=1"}), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Data file open error."), std::string::npos);
  EXPECT_EQ(g_probe.frames, 0);
  EXPECT_EQ(SDL_WasInit(0), 0u) << "nothing started";
}

TEST_F(RealMainTest, AFailingSystemStartEndsWithNonZeroStatus) {
  compat::steam::testing::SetInitResult(false);
  const int status = RunMain({"render=1", "window=1"});
  // Put back before the checks, so that later runs start with a working Steam whatever happens
  // below.
  compat::steam::testing::SetInitResult(true);
  EXPECT_NE(status, 0);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Fatal Error: Steam could not be started.\n"}));
  EXPECT_EQ(g_probe.frames, 0);
  EXPECT_FALSE(ArchiveIsOpen()) << "the archive opened before is closed again";
}

TEST(Program, WithoutAUsableDataArchiveExitsWithNonZeroStatus) {
  // A start that fails tells the shell so: "file read error!" (no archive or
  // one shorter than its header) and "archive damaged!" (an index that does
  // not fit the file).
  struct Case {
    const char* name;
    const char* archive;  // nullptr: none beside the program
    const char* printed;
  } const cases[] = {
      {"missing", nullptr, "file read error!"},
      {"short", "QD", "file read error!"},
      {"damaged", "not an archive but long enough to hold a header of one, filled with text", "archive damaged!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = qdtest::MakeTempDir(std::string("bare_") + c.name);
    std::filesystem::copy_file(QD1_PROGRAM, dir + "/qd1");
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the program starts.
    if (c.archive) std::ofstream(dir + "/qd1_data.bin", std::ios::binary) << c.archive;
    const std::string out = dir + "/out.txt";
    const int status = WaitExit(Spawn({"render=1", "window=1"}, dir + "/qd1", out));
    EXPECT_NE(status, 0);
    // -1 would pass the check above, yet it stands for a crash or a time-out and not for a status
    // the program chose.
    EXPECT_NE(status, -1) << "exited by itself";
    std::ifstream printed(out);
    const std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.printed), std::string::npos) << text;
  }
}

}  // namespace

namespace {

TEST_F(RealMainTest, GameStartUpPreparesTheTaggedPool) {
  TaggedHeapStartUp();
  // Marks the pool before the run. The block is never freed here, as after the run it no longer
  // exists.
  void* stale = TaggedHeapAlloc(100, kTagWork, "before the run");
  ASSERT_EQ(TaggedHeapTagOf(stale), kTagWork);
  SetGameProgram(GameProgram{});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunMain({"render=1", "window=1", "width=320", "height=180"}), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(TaggedHeapTagOf(stale), -1) << "the game fiber's start-up made the arena one free block";
  bool intact = false;
  // A single block is the whole arena, so nothing allocated during the run is left in it either.
  EXPECT_EQ(TaggedHeapBlocks(&intact).size(), 1u);
  EXPECT_TRUE(intact);
}

}  // namespace

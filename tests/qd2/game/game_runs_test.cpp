/*
 * Drives the game object through whole script runs and checks it from outside. A test writes
 * main.lua, builds the game on the fake device, then either starts the run and steps frames itself
 * or lets the main loop go until the script, an error or the device stops it. Results are read
 * from three places: the text the scripts printed, Lua expressions evaluated in the live state,
 * and the counters and traces kept by the fake driver, timer and sound manager. Because the exit
 * request, save flags and current movie are process-wide, tests that run a game twice reset them
 * in between. The later groups use the real OpenGL driver, check the capture's turn, fonts and
 * events, and end a child process.
 */
#include <string>

#include <CImage.h>

#include "AppMain.h"
#include "CReleasePool.h"
#include "CurrentMovie.h"
#include "MovieManager.h"
#include "WriteCapture.h"
#include "support/video/gl_readback.h"
#include "game_fixture.h"
#include "support/qd2game/fake_game_device.h"
#include "support/qd2game/recording_2d_driver.h"
#include "support/qd2game/zip_writer.h"
#include "support/test_env.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

using qdtest::GameFixture;

using GameRuns = GameFixture;

// The expected values come out of tostring, so they tell nil from false and from an empty string.
// Concatenating a nil would give an error text instead of "", which is how the first row proves
// that all five names are set.
TEST_F(GameRuns, FirstRunPublishesTheGlobals) {
  WriteMain("ULCD = Layer()\nfunction main_thread() end\n");
  MakeGame(1920, 1080);
  game->InitializeGame();
  ASSERT_FALSE(g_ScriptErrorMode);
  // The capture width is 1080 * 960 / 544 = 1905.88235, which would print as 1905.8824 in double
  // precision. The expected 1905.8823 is the nearest single precision value, 1905.88232, so a
  // change of the number's type shows up here.
  struct {
    const char* expression;
    const char* value;
  } globals[] = {
      {"SAVE_DATAH .. SAVE_DATA0 .. SAVE_DATA1 .. SAVE_DATAF .. REGION", ""},
      {"type(SAVE_DATAF)", "string"},
      {"ACTIVE_TEXT_LANG .. ACTIVE_AUDIO_LANG .. SYSTEM_TEXT_LANG", "-1-1-1"},
      {"REBOOT", "0"},
      {"DRIVER_OPENGL", "true"},
      {"DRIVER_DIRECT3D9 or DRIVER_OGLES2", "false"},
      {"string.format('%.4f', CAPTURE_SCREEN_WIDTH)", "1905.8823"},
      {"CAPTURE_SCREEN_HEIGHT", "1080"},
      {"USE_SCREEN_WIDTH .. 'x' .. USE_SCREEN_HEIGHT", "960x544"},
      {"LCD_SCALE", "1"},
      {"MINIGAME_IMG_SCALE", "2.3"},
      {"SUPPORT_RESIZE and PLATFORM_STEAM and PLATFORM_WIN32 and PLATFORM_VITA", "true"},
      {"USE_HIO", "false"},
      {"type(USER)", "string"},
      {"STEAM_HINT_TYPE .. STEAM_PAD_TYPE", "0-1"},
      {"GAME == OPTION", "true"},
      {"GAME.first_f", "true"},
      {"type(VIDEO) .. type(VIDEO_EX) .. type(SOUND) .. type(FS) .. type(TIMER) .. type(INPUT)",
       "userdatauserdatauserdatauserdatauserdatauserdata"},
  };
  for (const auto& g : globals) EXPECT_EQ(Eval(g.expression), g.value) << g.expression;
  // Eval pops the value it read, so an empty stack here means that starting the run left nothing
  // behind either.
  EXPECT_EQ(lua_gettop(CScript::State()), 0);
}

// The script keeps a diary of each run in its output; what it does in a run
// depends on what the run was handed.
const char* kRestartScript = R"(
ULCD = Layer()
local frame = 0
function save_dataH() return "h" end
function save_data0() return "0" end
function save_data1() return "1" end
function save_dataF() return "f" end
function main_thread()
  frame = frame + 1
  if frame == 1 then
    printf(string.format("run REBOOT=%d H=%s 0=%s 1=%s F=%s FLOW=%s REGION=%s LANG=%d\n", REBOOT, SAVE_DATAH,
      SAVE_DATA0, SAVE_DATA1, SAVE_DATAF, tostring(GAME.FLOW), REGION, ACTIVE_TEXT_LANG))
    MEMO_MAX_PAGE = 2
    MEMO_SIZE = 8
    LANG_JAPANESE = 1
    LANG_ENGLISH_US = 2
    MEMO_MEM = {}
    GAME:start()
    printf(string.format("memo %d %s\n", MEMO_MEM[1]:get(0), tostring(MEMO_MEM[3])))
    MEMO_MEM[1]:set(0, MEMO_MEM[1]:get(0) + 1)
  end
  if REBOOT == 0 and SAVE_DATAH == "" and SAVE_DATAF == "" then
    REGION = "us"; ACTIVE_TEXT_LANG = 1
    GAME:save()
    GAME:reboot(3)
  elseif REBOOT == 3 then
    GAME:save()
    GAME:load()
  elseif SAVE_DATAH == "h" then
    GAME.FLOW = "chapter2"
    GAME.need_savef_f = 1
  elseif frame == 1 then
    GAME.FLOW = "elsewhere"  -- no flag: no jump
  elseif frame == 2 then
    GAME.FLOW = ""
    GAME.need_savef_f = 1
  else
    printf(string.format("end need_savef_f=%s key_lock=%s\n", tostring(GAME.need_savef_f), tostring(GAME.key_lock)))
    GAME:exit()
  end
end
)";

// Follows one script through four runs. Run 0 saves and reboots with 3: region and language carry
// over, save data does not. Run 1 saves and loads: H, 0 and 1 arrive, F stays empty. Run 2 sets
// FLOW with the flag: F and FLOW arrive, H, 0 and 1 are empty again. Run 3 stays for three frames,
// since FLOW without the flag and the flag with an empty FLOW both cause no jump.
TEST_F(GameRuns, RestartMatrixCarriesWhatEachRestartPromises) {
  WriteMain(kRestartScript);
  MakeGame();
  const std::string out = RunGame();
  // The bracketed number keeps counting across restarts: runs 0 to 2 last one frame each and run 3
  // covers 3, 4 and 5. The memo value rises by one per run because the pages outlive the Lua
  // state, and page 3 is nil because only two were asked for.
  EXPECT_EQ(out,
            "[0] run REBOOT=0 H= 0= 1= F= FLOW=nil REGION= LANG=-1\n"
            "[0] memo 0 nil\n"
            "[1] run REBOOT=3 H= 0= 1= F= FLOW=nil REGION=us LANG=1\n"
            "[1] memo 1 nil\n"
            "[2] run REBOOT=0 H=h 0=0 1=1 F= FLOW=nil REGION=us LANG=1\n"
            "[2] memo 2 nil\n"
            "[3] run REBOOT=0 H= 0= 1= F=f FLOW=chapter2 REGION=us LANG=1\n"
            "[3] memo 3 nil\n"
            "[5] end need_savef_f=false key_lock=false\n");
  // GAME:exit() leaves the loop without the script end action, which the tests on script errors
  // see called once.
  EXPECT_EQ(scriptEnds, 0);
  EXPECT_EQ(game->MemoPages.size(), 2u);
}

// With MEMO_SIZE 4 the cells are 0 to 3, so the 9 goes into the last cell of page 2. The second
// start asks for five pages but gets the same two back with their contents, so the 9 is still
// there and page 3 is nil.
TEST_F(GameRuns, MemoPagesAreHandedOutOnlyAsFarAsTheFirstStartMadeThem) {
  WriteMain(R"(
MEMO_SIZE = 4
MEMO_MAX_PAGE = 2
LANG_JAPANESE = 1
LANG_ENGLISH_US = 2
MEMO_MEM = {}
GAME:start()
MEMO_MEM[2]:set(3, 9)
MEMO_MAX_PAGE = 5
MEMO_MEM = {}
GAME:start()
function main_thread() end
)");
  MakeGame();
  game->InitializeGame();
  ASSERT_FALSE(g_ScriptErrorMode);
  EXPECT_EQ(Eval("MEMO_MEM[2]:get(3)"), "9");
  EXPECT_EQ(Eval("MEMO_MEM[3]"), "nil");
  EXPECT_EQ(game->MemoPages.size(), 2u);
}

TEST_F(GameRuns, NoDeviceMeansNoGame) {
  SetGraphicsDeviceFactory([](const irr::SIrrlichtCreationParameters&) { return nullptr; });
  game = new CGame(LaunchSettings{});
  EXPECT_FALSE(game->IsValid());
  delete game;  // and its end touches no device
  // TearDown deletes the game as well, so the pointer has to be cleared after an early delete.
  game = nullptr;
}

// Each thing the run can leave behind is created first, so that the zeros after FinalizeGame mean
// something was really released.
TEST_F(GameRuns, FinalizeReleasesWhatTheRunMade) {
  WriteMain("ULCD = Layer()\nfunction main_thread() end\n");
  MakeGame();
  game->InitializeGame();
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  driver->addTexture(irr::core::dimension2du(4, 4), "kept");
  // This texture has two holders, the driver's list and the graphics object's kept list, and both
  // must let go of it.
  game->GetGraphics()->KeepTexture(driver->addTexture(irr::core::dimension2du(4, 4), "kept2"));
  // Mounts the test's own folder, which guarantees at least one archive to unmount.
  device->getFileSystem()->addFileArchive(folder.string().c_str(), false, false, irr::io::EFAT_FOLDER);
  ASSERT_GT(device->getFileSystem()->getFileArchiveCount(), 0u);
  game->FinalizeGame();
  EXPECT_EQ(CScript::State(), nullptr);
  EXPECT_EQ(driver->getTextureCount(), 0u);
  EXPECT_EQ(game->GetGraphics()->KeptTextureCount(), 0u);
  EXPECT_EQ(device->getFileSystem()->getFileArchiveCount(), 0u);
  EXPECT_EQ(sound->releases, 1);
  EXPECT_EQ(game->UpperRoot(), nullptr);
}

// A kept texture that a script already removed from the driver is held by
// the keeping alone: it leaves the driver while that reference still holds
// it (a removal by a freed pointer could hit a new texture at its address).
TEST_F(GameRuns, KeptTexturesLeaveTheDriverBeforeTheirLastReference) {
  MakeGame();
  // Reports the moment of its destruction through a flag that outlives it, since the object itself
  // can't be asked once it is gone.
  struct Witness : qdtest::FakeTexture2D {
    explicit Witness(bool* gone)
        : FakeTexture2D("kept", irr::core::dimension2du(4, 4), irr::video::ECF_A8R8G8B8), gone(gone) {}
    ~Witness() override { *gone = true; }
    bool* gone;
  };
  struct Driver : qdtest::RecordingGameDriver {
    Driver() : RecordingGameDriver(nullptr, irr::core::dimension2du(64, 64)) {}
    // Notes for each removal whether the texture was still alive at that moment, before passing
    // the call on.
    void removeTexture(irr::video::ITexture* t) override {
      removedWhileAlive.push_back(!*watched);
      CNullDriver::removeTexture(t);
    }
    bool* watched = nullptr;
    std::vector<bool> removedWhileAlive;
  };
  bool gone = false;
  Witness* t = new Witness(&gone);
  game->GetGraphics()->KeepTexture(t);
  // Gives up the test's own reference, which leaves the one taken by KeepTexture as the last.
  t->drop();
  Driver driver;
  driver.watched = &gone;
  irr::video::IVideoDriver* saved = g_VideoDriver;
  // The release goes through the global driver, so swapping the global is enough to watch it.
  g_VideoDriver = &driver;
  game->GetGraphics()->ReleaseKeptTextures();
  // The local driver is destroyed at the end of the test body, before TearDown deletes the game,
  // so the global must point to the game's own driver again by then.
  g_VideoDriver = saved;
  // Exactly one removal, made while the texture was alive; the next check shows that the reference
  // was dropped after it.
  EXPECT_EQ(driver.removedWhileAlive, std::vector<bool>{true});
  EXPECT_TRUE(gone);
}

// Whether the game still had its graphics when the pool's last hold went.
bool g_PoolDropSawGraphics = false;

// Looks at the game from its destructor, which runs when the pool drops the last reference. That
// makes the order of the game's own teardown visible.
struct PoolDropWitness : irr::IReferenceCounted {
  ~PoolDropWitness() override {
    g_PoolDropSawGraphics = CGame::Instance() && CGame::Instance()->GetGraphics();
  }
};

TEST_F(GameRuns, ItsEndEmptiesTheReleasePoolBeforeTheDriverGoes) {
  MakeGame();
  g_PoolDropSawGraphics = false;
  PoolDropWitness* held = new PoolDropWitness;
  CReleasePool::Instance()->AddObject(held);
  held->drop();  // the pool holds it alone
  delete game;
  game = nullptr;
  EXPECT_TRUE(g_PoolDropSawGraphics);
  EXPECT_EQ(CReleasePool::Instance(), nullptr);
}

// The 960x544 picture is scaled to fit and centred. In 1920x1080 the height decides: the width
// becomes 1905.88, the margin (1920 - 1905.88) / 2 = 7.06, giving 7 to 1912. In 1280x800 the width
// decides: the height becomes 725.33 and the margin 37.33, giving 37 to 762. The frame in which
// the script asks to exit is still drawn, hence three scenes.
TEST_F(GameRuns, FramesDrawOpaqueBlackIntoTheLetterbox) {
  WriteMain("ULCD = Layer()\nlocal n = 0\nfunction main_thread() n = n + 1 if n == 3 then GAME:exit() end end\n");
  MakeGame(1920, 1080);
  RunGame();
  EXPECT_EQ(device->driver->scenes, 3);
  EXPECT_EQ(device->driver->ends, 3);
  for (irr::u32 c : device->driver->clearColors) EXPECT_EQ(c, 0xFF000000u);
  EXPECT_EQ(device->driver->screen2D, irr::core::dimension2di(960, 544));
  EXPECT_EQ(device->driver->viewports.back(), irr::core::rect<irr::s32>(7, 0, 1912, 1080));
  // The window grows: the next frame's check moves the viewport.
  device->driver->Resize(1280, 800);
  game->RunFrame();
  EXPECT_EQ(device->driver->viewports.back(), irr::core::rect<irr::s32>(0, 37, 1280, 762));
}

// The tree is drawn in the driver's 2D pass, begun after the logical screen
// size and the letterbox are set, for a frame and for a draw-only frame.
TEST_F(GameRuns, TheTreeIsDrawnInATwoDimensionalPass) {
  WriteMain("ULCD = Layer()\nfunction main_thread() end\n");
  MakeGame(1920, 1080);
  game->InitializeGame();
  std::vector<std::string> trace;
  device->driver->trace = &trace;
  game->RunFrame();
  game->DrawFrame();
  // The vector is local, so it is taken off the driver before the test body ends.
  device->driver->trace = nullptr;
  int passes = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    if (trace[i] != "2d pass 0.000000") continue;
    ++passes;
    // Keeps the two look-backs below from wrapping around on the unsigned index.
    ASSERT_GE(i, 2u);
    EXPECT_EQ(trace[i - 2], "2d 960x544");
    EXPECT_EQ(trace[i - 1], "viewport 7,0,1912,1080");
  }
  // One pass comes from RunFrame and one from DrawFrame; without this count an empty trace would
  // pass the loop unnoticed.
  EXPECT_EQ(passes, 2) << ::testing::PrintToString(trace);
}

TEST_F(GameRuns, BrokenMainScriptLeavesBlackFramesUntilClosed) {
  WriteMain("this is not lua\n");
  MakeGame();
  // No script is running that could call GAME:exit(), so the device has to end the loop, here
  // after four passes.
  device->passesLeft = 4;
  const std::string out = RunGame();
  EXPECT_NE(out.find("error = "), std::string::npos);
  EXPECT_TRUE(g_ScriptErrorMode);
  EXPECT_EQ(device->driver->scenes, 4);
  EXPECT_EQ(scriptEnds, 0) << "a failed start is not the end of the program";
  // Events are dropped: the trees never updated.
  EXPECT_EQ(game->TreesUpdated, 0);
}

TEST_F(GameRuns, ErrorInMainThreadEndsTheRun) {
  WriteMain("local n = 0\nfunction main_thread() n = n + 1 if n == 2 then error('bad frame') end end\n");
  MakeGame();
  const std::string out = RunGame();
  EXPECT_NE(out.find("error = "), std::string::npos);
  EXPECT_NE(out.find("bad frame"), std::string::npos);
  // The fixture's end action also sets the exit request, which is what stops the loop. The failing
  // second frame is still drawn, so two scenes are counted.
  EXPECT_EQ(scriptEnds, 1);
  EXPECT_EQ(device->driver->scenes, 2);
}

// The results of pcall are stored as globals so that Eval can read them after the start.
TEST_F(GameRuns, ScriptCannotMakeASecondGame) {
  WriteMain("ok, message = pcall(function() return Game() end)\nfunction main_thread() GAME:exit() end\n");
  MakeGame();
  game->InitializeGame();
  EXPECT_EQ(Eval("ok"), "false");
  EXPECT_EQ(CGame::Instance(), game);
}

// Only script.zip holds the scripts: the main script finds its modules with
// require, a precompiled one with dofile, and reads a text with Lua's io
// library, all through the mounted archive.
TEST_F(GameRuns, ScriptsReachTheMountedScriptArchiveThroughLua) {
  // Without the loose folder, a file that is found can only have come from the archive.
  std::filesystem::remove_all(folder / "script");
  // A separate state used only to compile the chunk; the game makes its own later.
  lua_State* L = luaL_newstate();
  ASSERT_EQ(luaL_loadstring(L, "return 'compiled'"), 0);
  std::string chunk;
  // lua_dump may hand over the chunk in several pieces, so the writer appends each one. Returning
  // 0 tells Lua to go on.
  lua_dump(L, [](lua_State*, const void* p, size_t n, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
    return 0;
  }, &chunk);
  lua_close(L);
  qdtest::WriteFile((folder / "script.zip").string(),
                    qdtest::MakeStoredZip({{"script/main.lua",
                                            "package.path = 'script/?.lua'\n"
                                            "HELPER = require('helper').name\n"
                                            "COMPILED = dofile('script/c.luac')\n"
                                            "local f = io.open('script/note.txt') NOTE = f:read('*a') f:close()\n"
                                            "function main_thread() end\n"},
                                           {"script/helper.lua", "return {name = 'helper'}\n"},
                                           {"script/c.luac", chunk},
                                           {"script/note.txt", "from the zip"}}));
  MakeGame();
  game->InitializeGame();
  ASSERT_FALSE(g_ScriptErrorMode);
  EXPECT_EQ(Eval("HELPER"), "helper");
  EXPECT_EQ(Eval("COMPILED"), "compiled");
  EXPECT_EQ(Eval("NOTE"), "from the zip");
}

// start2 makes no voice of its own: the single one the script created becomes the message voice.
// The global is a plain pointer to it, so it has to be cleared when the run's voices are released.
TEST_F(GameRuns, Start2TakesTheMessageVoiceUntilTheRunEnds) {
  WriteMain("VOICE = SOUND:createVoice(true)\nGAME:start2()\nfunction main_thread() end\n");
  MakeGame();
  game->InitializeGame();
  ASSERT_FALSE(g_ScriptErrorMode);
  ASSERT_EQ(sound->voices.size(), 1u);
  EXPECT_EQ(g_MessageVoice, sound->voices[0].get());
  game->FinalizeGame();
  EXPECT_EQ(g_MessageVoice, nullptr) << "the voices were released";
}

TEST_F(GameRuns, FocusLossPausesAndExcludesBackgroundTime) {
  WriteMain(R"(
ULCD = Layer()
local n = 0
function main_thread()
  n = n + 1
  printf(string.format("%d\n", System.getDeltaTime() * 1000 + 0.5))
  if n == 4 then GAME:exit() end
end
)");
  // Passes count from 1: passes 1 and 2 give frames 0 and 1, the four background passes yield once
  // each and run no script, and passes 7 and 8 give frames 2 and 3.
  MakeGame();
  // Passes 3 to 6 are in the background.
  device->focused = [](int pass) { return pass < 3 || pass > 6; };
  device->frameMs = 20;
  // A held left button and a held key when the window goes.
  game->GetInput()->touch = 1;
  game->GetInput()->codes[CInput::PAD_A].pressed = 1;
  const std::string out = RunGame();
  EXPECT_EQ(device->driver->scenes, 4 + 1) << "one draw-only frame";
  EXPECT_EQ(device->yields, 4);
  // The timer and the sound are switched once per change of focus, not once per background pass.
  EXPECT_EQ(device->timer->stops, 1);
  EXPECT_EQ(device->timer->starts, 1);
  EXPECT_EQ(sound->pauses, 1);
  EXPECT_EQ(sound->resumes, 1);
  EXPECT_EQ(game->GetInput()->touch, 0) << "the button was let go on leaving";
  EXPECT_EQ(game->GetInput()->codes[CInput::PAD_A].pressed, 0) << "the key was let go on the return";
  // The first frame after the return counts only the frame's own time; the
  // limiter, re-based after the stall, waits 1 ms in it (seen by the next).
  EXPECT_EQ(out, "[0] 20\n[1] 20\n[2] 20\n[3] 21\n");
}

// Frames last 10 ms, so the 5 ms timers fire in frame 0 and the 25 ms timer in frame 2, when 30 ms
// have gone by. In one frame an object's hook comes before its timer, and since the timer clears
// the hook, frame 3 prints nothing. Both callbacks receive the object's self, not the display
// object.
TEST_F(GameRuns, TimersAndUpdateHooksCallTheScriptsThroughTheProtectedCall) {
  WriteMain(R"(
ULCD = Layer()
local box = Layer()
local owner = {}
function owner:onTimer(a, b)
  printf(string.format("timer %d %d\n", a, b))
  box.onUpdate = false
end
box.self = owner
box:setTimer(25)
box.onUpdate = function(self, a, b) printf(string.format("hook %s %d %d\n", tostring(self == owner), a, b)) end
ULCD:Add(box)
-- An object whose timer takes it out of the tree and drops the last reference.
local gone = Layer()
gone.self = { onTimer = function() gone:_addTo(Layer()) gone = nil collectgarbage() printf("gone\n") end }
gone:setTimer(5)
ULCD:Add(gone)
-- A self without the method, and a self that is no object at all.
local quiet = Layer()
quiet.self = {}
quiet:setTimer(5)
ULCD:Add(quiet)
local odd = Layer()
odd.self = 42
odd:setTimer(5)
ULCD:Add(odd)
-- An update hook on an object without a self is never called.
local selfless = Layer()
selfless.onUpdate = function() printf("selfless\n") end
ULCD:Add(selfless)
GAME:setFPS(0)  -- frames of exactly 10 ms
local n = 0
function main_thread() n = n + 1 if n == 4 then GAME:exit() end end
)");
  MakeGame();
  device->frameMs = 10;
  const std::string out = RunGame();
  EXPECT_EQ(out, "[0] hook true 0 0\n[0] gone\n[1] hook true 0 0\n[2] hook true 0 0\n[2] timer 0 0\n");
  EXPECT_EQ(scriptEnds, 0);
}

TEST_F(GameRuns, ErrorInATimerEndsTheRunLikeAnyScriptError) {
  WriteMain(R"(
ULCD = Layer()
local box = Layer()
box.self = { onTimer = function() error("timer broke") end }
box:setTimer(1)
ULCD:Add(box)
function main_thread() end
)");
  MakeGame();
  // main_thread never exits here, so this bounds the loop should the error not end it.
  device->passesLeft = 5;
  const std::string out = RunGame();
  EXPECT_NE(out.find("error = "), std::string::npos) << out;
  EXPECT_NE(out.find("timer broke"), std::string::npos) << out;
  EXPECT_EQ(scriptEnds, 1);
  EXPECT_TRUE(g_ScriptErrorMode);
}

// A movie object whose manager notes the pauses it is asked for.
class FakeMovie : public IMovieOwner, public movie::IMovieManager {
 public:
  // Registers itself as the current movie, which is how the game finds it.
  explicit FakeMovie(int state) : state(state) { current_movie = this; }
  ~FakeMovie() override {
    // Clears the global only if it still names this movie, so a later one is not unhooked by
    // mistake.
    if (current_movie == this) current_movie = nullptr;
  }
  // The object is its own manager; the cast is needed because the getter is const while the
  // manager it returns is not.
  movie::IMovieManager* GetMovieManager() const override { return const_cast<FakeMovie*>(this); }
  const uint32_t* GetFrame() override { return nullptr; }
  bool Open(LPCWSTR, long) override { return false; }
  void Pause(bool pause) override { calls += pause ? "p" : "r"; }
  void Update() override {}
  int GetState() override { return state; }
  void Close() override {}
  bool CopyFrame(uint32_t*) override { return false; }

  int state;
  std::string calls;
};

TEST_F(GameRuns, CurrentMovieIsPausedInTheBackgroundUnlessStopped) {
  WriteMain("local n = 0\nfunction main_thread() n = n + 1 if n == 3 then GAME:exit() end end\n");
  MakeGame();
  device->focused = [](int pass) { return pass < 2 || pass > 4; };
  const struct {
    int state;
    const char* calls;
  } cases[] = {{0, "pr"}, {1, "pr"}, {2, ""}};
  for (const auto& c : cases) {
    FakeMovie movie(c.state);
    // Starts the focus schedule over, so each case loses and regains focus at the same passes.
    device->passes = 0;
    // The previous case ended with GAME:exit(), and a request left standing would carry over into
    // this run.
    g_GameExitRequest = 0;
    RunGame();
    // Closes the Lua state, so the next case loads main.lua afresh and its n counts from zero
    // again.
    game->FinalizeGame();
    EXPECT_EQ(movie.calls, c.calls) << "state " << c.state;
  }
  EXPECT_EQ(current_movie, nullptr);
}

// The lock and the exit request come in the second call. Calls 3, 4 and 5 then run with no frame
// around them, which is why the printed frame number stays at 2. The fifth call unlocks before it
// prints, so there are three lines.
TEST_F(GameRuns, ClosingWhileSavingRunsMainThreadUntilUnlocked) {
  WriteMain(R"(
local n = 0
function main_thread()
  n = n + 1
  if n == 2 then save_lock() GAME:exit() end
  if n == 5 then save_unlock() end
  if n > 2 then printf("wait\n") end
end
)");
  MakeGame();
  const std::string out = RunGame();
  EXPECT_EQ(out, "[2] wait\n[2] wait\n[2] wait\n");
  EXPECT_FALSE(IsSaving());
  EXPECT_EQ(device->driver->scenes, 2) << "nothing drawn while waiting";
}

TEST_F(GameRuns, SaveWaitHasAFrameCapAndIsSkippedAfterAnError) {
  WriteMain("local n = 0\nfunction main_thread() n = n + 1 if n == 1 then save_lock() GAME:exit() end end\n");
  MakeGame();
  // The script never unlocks, so only this cap lets the loop return, with the save flag still set.
  game->SaveWaitLimit = 10;
  RunGame();
  EXPECT_TRUE(IsSaving());
  ResetSaveFlags();

  WriteMain("function main_thread() save_lock() error('while saving') end\n");
  delete game;
  // Cleared before the new game is built, so that TearDown can't delete the old one twice if
  // building fails.
  game = nullptr;
  g_GameExitRequest = 0;
  MakeGame();
  const std::string out = RunGame();
  EXPECT_EQ(scriptEnds, 1);
  // Searching again from just past the first hit proves that main_thread was not called a second
  // time, although the save lock was still held.
  EXPECT_EQ(out.find("error = ", out.find("error = ") + 1), std::string::npos) << "no Lua after the error";
  ResetSaveFlags();
}

}  // namespace

namespace {

// The real window device and OpenGL driver (SDL offscreen, Mesa).
using GameOnOpenGL = qdtest::GameFixture;

TEST_F(GameOnOpenGL, FrameClearsToOpaqueBlackAndCaptureIsWrittenTurned) {
  SetGraphicsDeviceFactory(nullptr);
  WriteMain("ULCD = Layer()\nfunction main_thread() end\n");
  LaunchSettings s;
  s.render = 1;
  game = new CGame(s);
  ASSERT_TRUE(game->IsValid());
  game->InitializeGame();
  EXPECT_EQ(Eval("DRIVER_OPENGL"), "true");
  game->RunFrame();
  const qdtest::Picture picture = qdtest::ReadGLPixels(0, 0, 960, 544);
  EXPECT_EQ(qdtest::ComparePicture(picture, "game_frame", [](int, int) { return 0xFF000000u; }), "");

  ASSERT_TRUE(WriteCaptureToFile("capture.png"));
  // Images from a create call belong to the caller, hence the drop at the end.
  irr::video::IImage* written = g_VideoDriver->createImageFromFile("capture.png");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->getDimension(), irr::core::dimension2du(800, 480));
  // Columns from 256 on hold the window's 544 rows: the frame's opaque
  // black; the rest lies outside the window and stays transparent.
  EXPECT_EQ(written->getPixel(400, 100).color, 0xFF000000u);
  // A turned column c shows source row 799 - c. Column 799 is row 0 and column 400 is row 399,
  // both inside the 544 rows of the window; column 256 is row 543, the last one inside, and column
  // 100 is row 699, outside.
  EXPECT_EQ(written->getPixel(799, 479).color, 0xFF000000u);
  EXPECT_EQ(written->getPixel(100, 100).color, 0x00000000u);
  written->drop();
}

// Pixel (c, r) of the turned picture comes from (959 - r, 799 - c) of the source, so the 480 rows
// use only the source columns 959 down to 480. The two marks sit at opposite ends of that range,
// which catches a mirrored turn as well as an offset.
TEST(CaptureTurn, RowsComeFromColumnsRightToLeft) {
  irr::video::CImage source(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(960, 800));
  source.fill(irr::video::SColor(0xFF000000));
  source.setPixel(959, 799, irr::video::SColor(0xFF0000FF));  // lands at row 0, column 0
  source.setPixel(480, 0, irr::video::SColor(0xFF00FF00));    // lands at row 479, column 799
  irr::video::IImage* turned = TurnCapture(&source);
  EXPECT_EQ(turned->getDimension(), irr::core::dimension2du(800, 480));
  EXPECT_EQ(turned->getPixel(0, 0).color, 0xFF0000FFu);
  EXPECT_EQ(turned->getPixel(799, 479).color, 0xFF00FF00u);
  // The neighbour of the first mark is plain black, so a single source pixel fills a single target
  // pixel.
  EXPECT_EQ(turned->getPixel(1, 0).color, 0xFF000000u);
  turned->drop();
}

}  // namespace

namespace {

using GameObjects = qdtest::GameFixture;

struct CountedFont : public irr::IReferenceCounted {};

// Three loads make two fonts, because name and size together form the key. The first font is in
// use twice: one removal brings its count to 1, the second erases the record, and the other font
// moves up to index 0.
TEST_F(GameObjects, FontsAreSharedByNameAndSizeAndCounted) {
  int made = 0;
  SetFontFactory([&](irr::IrrlichtDevice*, const irr::core::stringc&, irr::s32) -> irr::IReferenceCounted* {
    ++made;
    return new CountedFont();
  });
  MakeGame();
  CGraphics* g = game->GetGraphics();
  irr::IReferenceCounted* a = g->LoadFont("font/main.ttf", 24);
  EXPECT_EQ(g->LoadFont("font/main.ttf", 24), a);
  irr::IReferenceCounted* other = g->LoadFont("font/main.ttf", 32);
  EXPECT_NE(other, a);
  EXPECT_EQ(made, 2);
  g->RemoveFont(a);
  ASSERT_EQ(g->Fonts().size(), 2u);
  EXPECT_EQ(g->Fonts()[0].useCount, 1);
  g->RemoveFont(a);
  ASSERT_EQ(g->Fonts().size(), 1u);
  EXPECT_EQ(g->Fonts()[0].font, other);
  // Without a font maker a record with no font is kept all the same.
  SetFontFactory(nullptr);
  EXPECT_EQ(g->LoadFont("font/none.ttf", 10), nullptr);
  EXPECT_EQ(g->Fonts().size(), 2u);
}

// A display object that notes the events it is offered.
class Target : public CDisplayObject {
 public:
  // Returning true marks the event as taken.
  bool OnEvent(const SGameEvent& e) override {
    seen.push_back(e.type);
    return true;
  }
  std::vector<std::int32_t> seen;
};

TEST_F(GameObjects, CapturedObjectGetsTheReleaseEvenWhenHidden) {
  WriteMain("ULCD = Layer()\nfunction main_thread() end\n");
  MakeGame();
  game->InitializeGame();
  game->PostEvent(SGameEvent{GAME_EVENT_POINTER_PRESS});  // before the first update: dropped
  // The first frame brings up the root that the target is added to; events posted before it are
  // dropped, so the first press never shows in the list.
  game->RunFrame();
  ASSERT_NE(game->UpperRoot(), nullptr);
  Target* t = new Target();
  game->UpperRoot()->Add(t);
  // The tree holds its own reference, so t stays usable for as long as it is in the tree.
  t->drop();
  game->PostEvent(SGameEvent{GAME_EVENT_POINTER_PRESS});
  // The first release goes straight to the captured object despite its being hidden, and ends the
  // capture. The second takes the normal way through the tree, where hidden objects are passed
  // over.
  game->SetCapture(t);
  t->visible = false;
  game->PostEvent(SGameEvent{GAME_EVENT_POINTER_RELEASE});
  game->PostEvent(SGameEvent{GAME_EVENT_POINTER_RELEASE});  // capture cleared: hidden, not offered
  EXPECT_EQ(t->seen, (std::vector<std::int32_t>{GAME_EVENT_POINTER_PRESS, GAME_EVENT_POINTER_RELEASE}));
  // Looking up by id ignores visibility: the target is still hidden here.
  EXPECT_EQ(game->FindDisplayObject(t->id), t);
  EXPECT_EQ(game->FindDisplayObject(0xFFFFFFu), nullptr);
}

}  // namespace

namespace {

// A sound manager that says so on standard error when the game lets it go.
class ReleasedSoundManager : public qdtest::FakeSoundManager {
 public:
  // The death test can observe only the exit code and standard error of its child, so the release
  // has to be reported there.
  ~ReleasedSoundManager() override { std::fputs("the game's sound manager was released\n", stderr); }
};

// A fatal error on the main thread ends the process with -1 through the C
// runtime's exit, whose clean-up deletes the game through its holder (the
// game then lets its sound manager go).
TEST_F(GameRuns, AFatalErrorEndsWithMinusOneAfterTheGameIsDeleted) {
  // The threadsafe style runs the test binary again for the child, so the child goes through SetUp
  // itself and gets a folder under its own process id.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exit status keeps only its low eight bits, so -1 is seen as 255.
  EXPECT_EXIT(
      {
        InstallCrashHandlers();
        SetSoundManagerFactory([] { return new ReleasedSoundManager(); });
        MakeGame();
        game = nullptr;  // owned by the process from here on
        ShowFatalError();
      },
      testing::ExitedWithCode(255), "the game's sound manager was released");
}

}  // namespace

// A headless run of the whole qd1 program inside a test: the program's own
// start-up (options, platform services, the fiber host, SDL's offscreen
// window, OpenAL's null device), its modules and its director, driven frame
// by frame by the test.
//
// What the harness fixes so that a run is the same every time:
//   - HOME and the XDG folders point into a fresh temporary folder (or the
//     one given, so a second run can read the first run's saves);
//   - the data archive is the one given (normally the sample archive);
//   - the window loop does not sleep;
//   - new movie graphs run on a stepped clock that moves 1/60 s per frame
//     (after each step the harness lets the decoders catch up);
//   - sound plays on an OpenAL loopback device that the harness mixes
//     1/60 s of before each frame, so voices and music keep the frames'
//     time, however fast or slow the frames run;
//   - the pad's clock is the frame count in milliseconds (1000/60 a frame);
//   - RandomBelow is seeded with 0 by the game fiber itself;
//   - what outlives the game's restarts (slot table, options, the title's
//     remembered row) starts as in a new process;
//   - the window is 960 x 544 and drawn with OpenGL; CaptureFrame reads a
//     frame back before it is presented (only such frames are rasterized:
//     see RasterizeOnlyIfRead);
//   - the pad is fed through SDL: a virtual game controller for the
//     buttons, mouse events (pushed through SDL's queue) for the pointer,
//     so the real pad module makes its pressed and repeat bits.
//
// Usage:
//   qdtest::GameHarness game({QD1_SAMPLE_ARCHIVE});
//   ASSERT_TRUE(game.Start());
//   ASSERT_TRUE(game.RunUntil([] { return ...; }, 600, "the title shows"));
//   game.Tap(kPadB);
//   EXPECT_EQ(game.RunToExit(300), 0);
//
// Pad scripts: Tap/Hold/Idle/Click append frames to a queue; each frame of
// the run takes the next entry (an empty queue is an idle pad).  RunUntil
// fails the test (ADD_FAILURE with the given description) when the cap is
// reached or the program ends first.  Predicates run on the main fiber
// between frames and may read any module of the game.
//
// Log: Printed() holds what LogPrint wrote during the run, LogText() the log
// file (the run has the debug option on, so LogFile lines are kept too).
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <alframework.h>

#include "dshow/baseclasses.h"
#include "dshow/clock.h"
#include "fiber/fiber.h"
#include "framework/app/real_main.h"
#include "framework/display/display_settings.h"
#include "framework/fiber/game.h"
#include "framework/input/pad.h"
#include "framework/sound/SoundManager.h"
#include "framework/system/log.h"
#include "framework/system/save_folder.h"
#include "framework/system/system.h"
#include "game/game/module_pointers.h"
#include "game/render/render.h"
#include "game/render/sprite.h"
#include "game/render/texture.h"
#include "game/save/save_slots.h"
#include "game/save/system_options.h"
#include "game/screen/option_rules.h"
#include "game/screen/start_rows.h"
#include "game/window/text_flow.h"
#include "ruz/tagged_heap.h"
#include "support/services/scoped_env.h"
#include "support/services/virtual_pad.h"
#include "support/test_env.h"

namespace qdtest {

// A frame's picture read back from the window before it was presented.
struct FramePicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows bottom to top, as OpenGL reads them
  // The pixel at (x, y) of the window, y from the top: r, g, b, a.
  const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4]; }
};

// One frame of the pad script.
struct PadFrame {
  std::uint32_t buttons = 0;  // PadState bits (kPadA ...) held this frame
  int x = -1, y = -1;         // pointer in window pixels; -1: not moved
  bool left = false;          // left mouse button held this frame
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;  // keyboard key held this frame
  SDL_Scancode tap = SDL_SCANCODE_UNKNOWN;  // a key pressed and released before this frame runs
  int wheel = 0;                            // mouse wheel notches (up > 0)
  bool click = false;  // a left press and release at (x, y) before this frame runs
};

class GameHarness {
 public:
  struct Options {
    std::string archive;                // the data archive
    std::string home;                   // "" = a fresh temporary folder
    std::vector<std::string> args = {}; // extra command-line options
  };

  explicit GameHarness(Options options) : options_(std::move(options)) {}
  ~GameHarness() {
    if (running_) Finish();
    ISoundManager::SetDefaultSetup(SoundManagerSetup{});
    SetFrameSleep(nullptr);
    SetDebugOutputObserver(nullptr);
    dshow::SetDefaultClock(nullptr);
    if (clock_) clock_->Release();
    SetDataArchivePath("");
    SetGameProgram(GameProgram{});
    PadContext pad = GetPadContext();
    pad.tickCount = nullptr;
    SetPadContext(pad);
    Current() = nullptr;
  }
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // The window is 960 x 544 pixels, so window pixels are the logical screen.
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 544;

  // Runs the start-up up to the window loop; false when it ended the run.
  bool Start() {
    home_ = options_.home.empty() ? MakeTempDir("game_home") : options_.home;
    env_.Set("HOME", home_);
    env_.Set("XDG_DOCUMENTS_DIR", home_ + "/Documents");
    env_.Set("XDG_DATA_HOME", home_ + "/data");
    env_.Set("XDG_CONFIG_HOME", home_ + "/config");
    env_.Set("XDG_RUNTIME_DIR", home_);
    SetDataArchivePath(options_.archive);
    // The offscreen window never has the input focus; the pad counts anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The window loop's sleep falls between the game's drawing and the
    // present: the place to read a frame back.
    SetFrameSleep([](std::uint32_t) {
      GameHarness* h = Current();
      if (!h || !h->captureNext_) return;
      h->captureNext_ = false;
      FramePicture& p = h->captured_;
      SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &p.width, &p.height);
      p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    });
    Current() = this;
    SetDebugOutputObserver([](const char* text) {
      if (GameHarness* h = Current()) {
        std::lock_guard<std::mutex> lock(h->printedLock_);
        h->printed_ += text;
      }
    });
    // Each sound manager the run makes (start-up, restarts) gets a new
    // loopback device; the newest is the one mixed.
    SoundManagerSetup sound;
    sound.openDevice = [] {
      GameHarness* h = Current();
      if (!h) return alframework::OpenedDevice{};
      h->loopback_ = std::make_unique<alframework::LoopbackDevice>(kMixRate, 2);
      return h->loopback_->opener()();
    };
    ISoundManager::SetDefaultSetup(sound);
    clock_ = new dshow::CSteppedClock;
    clock_->AddRef();
    dshow::SetDefaultClock(clock_);
    PadContext pad = GetPadContext();
    pad.tickCount = [] { return Current() ? static_cast<std::uint32_t>(Current()->frames_ * 1000LL / 60) : 0u; };
    SetPadContext(pad);
    // A fresh program table: the start-up installs the program's modules.
    SetGameProgram(GameProgram{});
    // What outlives restarts starts as in a new process.
    ResetSaveSlotsForTest();
    LiveOptions() = StoredOptions() = DefaultSystemOptions();
    ResetOptionFailureForTest();
    RememberedStartId() = 0;
    g_RestartAfterLoad = 0;  // a run ended between a continue and its restore

    std::vector<std::string> args = {"qd1", "render=1", "window=1", "width=960", "height=544", "debug=1"};
    args.insert(args.end(), options_.args.begin(), options_.args.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int started = StartProgram(static_cast<int>(argv.size()), argv.data());
    if (started != kProgramRunning) {
      exitCode_ = started;
      return false;
    }
    running_ = true;
    mainFiber_ = GetCurrentFiber();
    // Notes the fiber the teardown of the modules runs on.
    GameProgram program = GetGameProgram();
    shutdown_ = program.shutdownModules;
    program.shutdownModules = [] {
      GameHarness* h = Current();
      if (!h) return;
      h->shutdownFiber_ = GetCurrentFiber();
      if (h->shutdown_) h->shutdown_();
    };
    SetGameProgram(program);
    saveRoot_ = SaveFilePath("");  // the folder of the slot files, with its '/'

    logPath_ = LogFilePath();
    pad_ = VirtualDevice::Controller();
    // The offscreen display may not hold the requested size: the window is
    // made 960 x 544 so that window pixels are the logical screen's (the
    // window loop takes the new size at the first frame, as it does for any
    // resize).
    DisplaySettings& d = g_DisplaySettings;
    if (d.window) {
      SDL_SetWindowFullscreen(d.window, 0);
      SDL_SetWindowSize(d.window, kWidth, kHeight);
    }
    return true;
  }

  // --- Pad script ---------------------------------------------------------
  void Queue(const PadFrame& frame) { script_.push_back(frame); }
  // `buttons` held for `frames` frames, then released for one frame.
  void Tap(std::uint32_t buttons, int frames = 1) {
    for (int i = 0; i < frames; ++i) Queue(PadFrame{buttons});
    Idle(1);
  }
  void Hold(std::uint32_t buttons, int frames) {
    for (int i = 0; i < frames; ++i) Queue(PadFrame{buttons});
  }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) Queue(PadFrame{});
  }
  // Moves the pointer to (x, y), presses the left button for one frame and
  // releases it.
  void Click(int x, int y) {
    Queue(PadFrame{0, x, y, false});
    Queue(PadFrame{0, x, y, true});
    Queue(PadFrame{0, x, y, false});
  }
  // A keyboard key held for `frames` frames, then released for one frame.
  void TapKey(SDL_Scancode key, int frames = 1) {
    PadFrame f;
    f.key = key;
    for (int i = 0; i < frames; ++i) Queue(f);
    Idle(1);
  }
  // A keyboard key pressed and released before one frame runs (a tap
  // quicker than the frame), then one idle frame.
  void TapKeyWithinFrame(SDL_Scancode key) {
    PadFrame f;
    f.tap = key;
    Queue(f);
    Idle(1);
  }
  // Moves the pointer to (x, y), then a left press and release before one
  // frame runs (a touchpad's tap), then one idle frame.
  void QuickClick(int x, int y) {
    Queue(PadFrame{0, x, y, false});
    PadFrame f{0, x, y, false};
    f.click = true;
    Queue(f);
    Idle(1);
  }
  // The mouse wheel turned by `notches` (up > 0), then one idle frame.
  void Wheel(int notches) {
    PadFrame f;
    f.wheel = notches;
    Queue(f);
    Idle(1);
  }
  bool ScriptDone() const { return script_.empty(); }

  // --- Frames -------------------------------------------------------------
  // One pass of the window loop; false once the program has ended.
  bool Frame() {
    if (!running_) return false;
    Apply(script_.empty() ? PadFrame{} : script_.front());
    if (!script_.empty()) script_.pop_front();
    ++frames_;
    const REFERENCE_TIME due = frames_ * 10000000LL / 60;
    clock_->Advance(due - clock_->Now());
    SettleMovies();
    SettlePictures();
    RasterizeOnlyIfRead();
    MixSound();
    if (!ProgramFrame()) {
      ended_ = true;
      return false;
    }
    return true;
  }
  // Runs one frame and answers its picture (empty when the program ended).
  FramePicture CaptureFrame() {
    captured_ = FramePicture{};
    captureNext_ = true;
    Frame();
    captureNext_ = false;
    return captured_;
  }
  void RunFrames(int n) {
    for (int i = 0; i < n && Frame(); ++i) {
    }
  }
  // Runs frames until `done` holds (checked before each frame); a failure
  // of the test when `maxFrames` pass or the program ends first.
  bool RunUntil(const std::function<bool()>& done, int maxFrames, const std::string& what) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      if (!Frame()) {
        if (done()) return true;
        ADD_FAILURE() << "the program ended before: " << what << " (frame " << frames_ << ")";
        return false;
      }
    }
    if (done()) return true;
    const std::string log = LogText();
    ADD_FAILURE() << "not within " << maxFrames << " frames: " << what << " (frame " << frames_
                  << "); the log ends:\n"
                  << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    return false;
  }
  // Runs until the program ends by itself and tears it down; its exit code,
  // or -1 (and a failure) when it is still running after `maxFrames`.
  int RunToExit(int maxFrames) {
    for (int i = 0; i < maxFrames && !ended_; ++i) Frame();
    if (!ended_) {
      ADD_FAILURE() << "the program did not end within " << maxFrames << " frames";
      Finish();
      return -1;
    }
    return Finish();
  }
  // Ends the run wherever it is (the teardown of a window close).
  int Finish() {
    if (!running_) return exitCode_;
    pad_.Detach();
    running_ = false;
    exitCode_ = EndProgram();
    return exitCode_;
  }

  // --- What the run left --------------------------------------------------
  bool Running() const { return running_ && !ended_; }
  int FrameCount() const { return static_cast<int>(frames_); }
  const std::string& Home() const { return home_; }
  // The folder of the run's save files, ending in '/' (kept after the
  // teardown), and a file in it.
  const std::string& SaveFolder() const { return saveRoot_; }
  std::string SavePath(const std::string& name) const { return saveRoot_ + name; }
  std::string Printed() {
    std::lock_guard<std::mutex> lock(printedLock_);
    return printed_;
  }
  std::string LogText() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Whether the modules' teardown ran, and on the main fiber.
  bool ShutdownRanOnMainFiber() const { return shutdownFiber_ != nullptr && shutdownFiber_ == mainFiber_; }
  // Blocks of the tagged pool in use.
  static size_t PoolBlocksInUse() {
    size_t used = 0;
    for (const TaggedHeapBlockInfo& b : TaggedHeapBlocks())
      if (b.used) ++used;
    return used;
  }

 private:
  static GameHarness*& Current() {
    static GameHarness* current = nullptr;
    return current;
  }

  void Apply(const PadFrame& f) {
    static const struct {
      std::uint32_t bit;
      SDL_GameControllerButton button;
    } kButtons[] = {
        {kPadA, SDL_CONTROLLER_BUTTON_A},
        {kPadB, SDL_CONTROLLER_BUTTON_B},
        {kPadX, SDL_CONTROLLER_BUTTON_X},
        {kPadY, SDL_CONTROLLER_BUTTON_Y},
        {kPadL, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
        {kPadR, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        {kPadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {kPadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {kPadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {kPadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
        {kPadStart, SDL_CONTROLLER_BUTTON_START},
        {kPadSelect, SDL_CONTROLLER_BUTTON_BACK},
    };
    if (pad_.joystick) {
      for (const auto& b : kButtons)
        SDL_JoystickSetVirtualButton(pad_.joystick, b.button, (f.buttons & b.bit) ? 1 : 0);
      SDL_JoystickUpdate();
    }
    const bool moved = f.x >= 0 && f.y >= 0 && (f.x != mouseX_ || f.y != mouseY_);
    if (moved) {
      mouseX_ = f.x;
      mouseY_ = f.y;
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.x = mouseX_;
      e.motion.y = mouseY_;
      e.motion.state = mouseDown_ ? SDL_BUTTON_LMASK : 0;
      SDL_PushEvent(&e);
    }
    if (f.key != key_) {
      for (const SDL_Scancode k : {key_, f.key}) {
        if (k == SDL_SCANCODE_UNKNOWN) continue;
        SDL_Event e{};
        e.type = k == f.key ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = k == f.key ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = k;
        e.key.keysym.sym = SDL_GetKeyFromScancode(k);
        SDL_PushEvent(&e);
      }
      key_ = f.key;
    }
    if (f.tap != SDL_SCANCODE_UNKNOWN) {
      for (const bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = f.tap;
        e.key.keysym.sym = SDL_GetKeyFromScancode(f.tap);
        SDL_PushEvent(&e);
      }
    }
    if (f.wheel != 0) {
      SDL_Event e{};
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = f.wheel;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      SDL_PushEvent(&e);
    }
    if (f.click && !mouseDown_) {
      for (const bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = mouseX_;
        e.button.y = mouseY_;
        SDL_PushEvent(&e);
      }
    }
    if (f.left != mouseDown_) {
      mouseDown_ = f.left;
      SDL_Event e{};
      e.type = f.left ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = f.left ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = mouseX_;
      e.button.y = mouseY_;
      SDL_PushEvent(&e);
    }
  }

  // Lets the movie decoders render what the clock has made due (a real-time
  // budget ends only a hang).
  static void SettleMovies() {
    for (int i = 0; i < 20000 && !dshow::RenderersCaughtUp(); ++i) SDL_Delay(1);
  }
  // Mixes 1/60 s on the loopback device of the sound manager in use (none
  // while the program has no sound manager or opened another device).
  static constexpr int kMixRate = 44100;
  void MixSound() {
    if (!loopback_) return;
    ALCcontext* context = alcGetCurrentContext();
    if (!context || alcGetContextsDevice(context) != loopback_->device()) return;
    loopback_->Render(kMixRate / 60);
  }

  // Only the frames a test reads back are rasterized: every other frame's
  // clear and draws still reach the driver (state, uploads, draw calls) but
  // fall outside an empty scissor box, which saves the software rasterizer
  // nearly all of its work.  The program itself never uses the scissor test,
  // reads no pixels and clears every frame, so a read frame is drawn exactly
  // as it would be after fully drawn ones.
  void RasterizeOnlyIfRead() {
    if (!SDL_GL_GetCurrentContext()) return;
    if (captureNext_) {
      glDisable(GL_SCISSOR_TEST);
    } else {
      glScissor(0, 0, 0, 0);
      glEnable(GL_SCISSOR_TEST);
    }
  }

  // Lets the scene pictures decoding in the background finish: the game
  // polls them once a frame, and a busy machine must not turn decode time
  // into frames (a real-time budget ends only a hang).
  static void SettlePictures() {
    RenderNodes& n = GetRenderNodes();
    for (CSprite1* s : {n.currentPicture, n.previousPicture}) {
      for (int i = 0; i < 20000 && s && s->pendingTexture && s->pendingTexture->IsDecoding(); ++i) SDL_Delay(1);
    }
  }

  Options options_;
  ScopedEnv env_;
  std::string home_, saveRoot_, logPath_;
  dshow::CSteppedClock* clock_ = nullptr;
  void* mainFiber_ = nullptr;
  void* shutdownFiber_ = nullptr;
  void (*shutdown_)() = nullptr;
  VirtualDevice pad_;
  std::deque<PadFrame> script_;
  long long frames_ = 0;
  int mouseX_ = -1, mouseY_ = -1;
  bool mouseDown_ = false;
  SDL_Scancode key_ = SDL_SCANCODE_UNKNOWN;
  bool captureNext_ = false;
  std::unique_ptr<alframework::LoopbackDevice> loopback_;
  FramePicture captured_;
  bool running_ = false;
  bool ended_ = false;
  int exitCode_ = 0;
  std::mutex printedLock_;
  std::string printed_;
};

}  // namespace qdtest

/*
 * Runs the whole program inside a test and plays a list of steps against it. Run starts AppMain
 * with a frame hook; on each frame OnFrame sets the engine clock, mixes sound, sends input that
 * has come due and asks the current step whether it is ready, then acts and moves on. Time is
 * counted in frames at 60 a second, so waits and releases do not depend on the machine's speed.
 * Steps see the program through a Lua global and the window's pixels, and answer with SDL events.
 */
#include "support/qd2game/replay.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "AppMain.h"
#include "CGame.h"
#include "CGraphics.h"
#include "CScript.h"
#include "alframework.h"
#include "sound_file_layer.h"
#include "sound_manager.h"

namespace qdtest {

// Waits one frame beyond the one in which the name first shows, as the count since the change is 0
// there.
std::function<bool(Replay&)> Announced(const std::string& step) {
  return [step](Replay& r) { return r.Step() == step && r.FramesSinceChange() >= 1; };
}

// Counts the frames on which this step was asked and was not ready: After(3) is asked at 0, 1 and
// 2 and fires at 3. The step's frameCap must be at least that number, or the replay aborts first.
std::function<bool(Replay&)> After(int frames) {
  return [frames](Replay& r) { return r.FramesInStep() >= frames; };
}

namespace {
constexpr int kMixRate = 44100;
}

Replay::Replay(int width, int height) : width_(width), height_(height) {}
Replay::~Replay() = default;

int Replay::Run(const std::string& folder, std::vector<ReplayStep> steps, std::vector<std::string> args) {
  steps_ = std::move(steps);
  next_ = 0;
  frames_ = framesInStep_ = 0;
  aborted_ = haveFrame_ = false;
  later_.clear();
  lastStep_.clear();
  sinceChange_ = 0;
  std::vector<std::string> argv = {"qd2", "render=1", "debug=1", "width=" + std::to_string(width_),
                                   "height=" + std::to_string(height_)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers refer into argv's strings, so argv must not change from here until AppMain
  // returns.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  SetFrameSeam([this] { OnFrame(); });
  // The program's sound manager, on a loopback device and the frames' time.
  if (alframework::LoopbackDevice::Supported()) {
    // The factory and the frame hook capture this, so both are taken back once AppMain has
    // returned.
    SetSoundManagerFactory([this] {
      sound::SoundSetup setup;
      setup.files = sound::FileLayerSoundFiles();
      setup.openDevice = [this] {
        loopback_ = std::make_unique<alframework::LoopbackDevice>(kMixRate, 2);
        return loopback_->opener()();
      };
      // Follows the frame count, not the wall clock: frame 1 gives 16 ms, frame 3 gives 50. The
      // long long constant keeps the product from overflowing an int.
      setup.realTimeMs = [this] { return static_cast<std::uint32_t>(frames_ * 1000LL / 60); };
      setup.frameSeconds = [] { return 1.0f / 60; };
      return sound::CreateSoundManager(std::move(setup));
    });
  }
  testing::internal::CaptureStdout();
  const int status = AppMain(static_cast<int>(argv.size()), cargv.data());
  printed_ = testing::internal::GetCapturedStdout();
  SetSoundManagerFactory(nullptr);
  loopback_.reset();
  // Failures of the steps were printed into the capture, with the program's
  // lines: show them.
  if (testing::Test::HasFailure()) std::fputs(printed_.c_str(), stderr);
  SetFrameSeam(nullptr);
  std::filesystem::current_path(old);
  // An aborted replay has already reported its failure; this catches a program that ended by
  // itself with steps left.
  if (!aborted_ && !Finished())
    ADD_FAILURE() << "the program ended at step " << next_ << " (" << steps_[next_].name << ") after " << frames_
                  << " frames, with the scripts at \"" << Step() << "\"";
  return status;
}

std::string Replay::Step() const {
  std::string step;
  // Before the script state exists the name is empty.
  if (CScript::State()) CScript::GetGlobalText("DEMO_STEP", step);
  return step;
}

const Picture& Replay::Frame() {
  // Pixels are read back at most once a frame, and only if a step asks; OnFrame clears the flag. A
  // later frame's read overwrites the picture behind the returned reference.
  if (!haveFrame_) {
    frame_ = ReadGLPixels(0, 0, width_, height_);
    haveFrame_ = true;
  }
  return frame_;
}

void Replay::ToWindow(double x, double y, int& wx, int& wy) const {
  // Maps the 960 x 544 game area, scaled evenly and centred, to window pixels. In a 1920 x 1200
  // window the scale is 2 and the top bar 56, so (100, 50) becomes (200, 156).
  const double scale = std::min(width_ / 960.0, height_ / 544.0);
  const double left = (width_ - 960.0 * scale) / 2, top = (height_ - 544.0 * scale) / 2;
  wx = static_cast<int>(left + x * scale);
  wy = static_cast<int>(top + y * scale);
}

std::uint32_t Replay::At(double x, double y) {
  int wx = 0, wy = 0;
  ToWindow(x, y, wx, wy);
  // Clamping keeps a point on the far edge readable: x = 960 in a 1920-wide window maps to 1920
  // and reads column 1919.
  return Frame().at(std::clamp(wx, 0, width_ - 1), std::clamp(wy, 0, height_ - 1));
}

namespace {

void PushMouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

void PushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

}  // namespace

void Replay::Click(double x, double y) {
  int wx = 0, wy = 0;
  ToWindow(x, y, wx, wy);
  PushMouse(SDL_MOUSEMOTION, wx, wy);
  PushMouse(SDL_MOUSEBUTTONDOWN, wx, wy);
  // OnFrame has already counted the current frame when a step acts: a click made in frame 10 sees
  // 11, and its release goes out in frame 12, leaving frame 11 with the button held.
  later_.emplace_back(frames_ + 1, [wx, wy] { PushMouse(SDL_MOUSEBUTTONUP, wx, wy); });
}

void Replay::PressReturn() {
  PushKey(SDL_KEYDOWN, SDLK_RETURN);
  later_.emplace_back(frames_ + 2, [] { PushKey(SDL_KEYUP, SDLK_RETURN); });
}

void Replay::Quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// Mixes 1/60 s on the loopback device of the sound manager in use (none
// while the program has no sound manager or opened another device).
void Replay::MixSound() {
  if (!loopback_) return;
  // The current context may belong to another device, which must not be rendered through this one.
  ALCcontext* context = alcGetCurrentContext();
  if (!context || alcGetContextsDevice(context) != loopback_->device()) return;
  loopback_->Render(kMixRate / 60);
}

void Replay::OnFrame() {
  // The engine clock stands and moves by 1/60 s a frame.
  if (frames_ == 0) {
    g_Timer->stop();
    clockBase_ = g_Timer->getTime();
    const irr::core::dimension2du screen = g_VideoDriver->getScreenSize();
    EXPECT_EQ(screen, irr::core::dimension2du(width_, height_)) << "the window's drawing area";
  }
  // Rounded from the total, so errors do not add up: frames 1, 2 and 3 stand at 17, 33 and 50 ms
  // past the base.
  g_Timer->setTime(clockBase_ + static_cast<irr::u32>(std::llround(frames_ * 1000.0 / 60.0)));
  MixSound();
  haveFrame_ = false;
  for (auto it = later_.begin(); it != later_.end();) {
    if (it->first <= frames_) {
      it->second();
      it = later_.erase(it);
    } else {
      ++it;
    }
  }
  const std::string now = Step();
  if (now != lastStep_) {
    lastStep_ = now;
    sinceChange_ = 0;
  } else {
    ++sinceChange_;
  }
  ++frames_;
  if (aborted_ || Finished()) return;
  ReplayStep& step = steps_[next_];
  // At most one step is completed a frame; the next is first asked a frame later, when the program
  // has had a chance to handle the input.
  if (step.ready(*this)) {
    if (step.act) step.act(*this);
    ++next_;
    framesInStep_ = 0;
    if (testing::Test::HasFatalFailure()) {
      aborted_ = true;
      Quit();
    }
    return;
  }
  if (step.waiting) step.waiting(*this);
  // With a cap of 100 the step is asked 101 times, at counts 0 to 100, before the replay gives up.
  if (++framesInStep_ > step.frameCap) {
    ADD_FAILURE() << "step " << next_ << " (" << step.name << ") not ready after " << step.frameCap
                  << " frames; the scripts are at \"" << Step() << "\"; "
                  << DumpPng(Frame(), "replay_" + std::to_string(next_));
    aborted_ = true;
    Quit();
  }
}

}  // namespace qdtest

// An input replay of the qd2 program: the application main runs in this
// process in a folder holding build/bin's sample files, and a per-frame
// seam of the main loop advances the engine clock by 1/60 s, mixes 1/60 s
// of sound on an OpenAL loopback device (so voices keep the frames' clock,
// however slowly the frames come), runs a table of steps and pushes SDL
// events.  A step waits (with a frame cap) until it
// is ready, mostly for a state the scripts announce in DEMO_STEP, then acts:
// pushes clicks at logical points (mapped through the letterbox) or Return,
// and reads the frame back.  A step that is never ready fails the test and
// quits the program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/video/gl_readback.h"

namespace alframework {
class LoopbackDevice;
}

namespace qdtest {

class Replay;

struct ReplayStep {
  std::string name;                     // for failure messages
  std::function<bool(Replay&)> ready;   // checked once per frame
  int frameCap = 600;                   // frames to wait at most
  std::function<void(Replay&)> act;     // once, in the frame it is ready
  std::function<void(Replay&)> waiting; // each frame it is not ready yet
};

// Ready when the scripts announce `step`.
std::function<bool(Replay&)> Announced(const std::string& step);
// Ready `frames` frames after the previous step acted.
std::function<bool(Replay&)> After(int frames);

// One run of the program with one table of steps.
class Replay {
 public:
  Replay(int width, int height);
  ~Replay();

  // Runs the program's main in `folder` with `args`; returns its exit
  // status.  What it printed is in Printed().
  int Run(const std::string& folder, std::vector<ReplayStep> steps, std::vector<std::string> args = {});

  // What the scripts announce now ("" before the first script runs).
  std::string Step() const;
  // The window's picture as last drawn.
  const Picture& Frame();
  // The colour at a point of the 960 x 544 logical screen.
  std::uint32_t At(double x, double y);
  // A logical point in window coordinates.
  void ToWindow(double x, double y, int& wx, int& wy) const;

  // A press of the left button at a logical point now, its release in the
  // next frame.
  void Click(double x, double y);
  // Return down now, up two frames later.
  void PressReturn();
  // SDL's quit event.
  void Quit();

  int FramesInStep() const { return framesInStep_; }
  // Frames drawn since DEMO_STEP last changed (0 in the first frame that
  // sees a new value, whose drawing has not happened yet).
  int FramesSinceChange() const { return sinceChange_; }
  int Frames() const { return frames_; }
  const std::string& Printed() const { return printed_; }
  bool Finished() const { return next_ >= steps_.size(); }

 private:
  void OnFrame();
  void MixSound();

  int width_, height_;
  std::vector<ReplayStep> steps_;
  std::size_t next_ = 0;
  int frames_ = 0, framesInStep_ = 0;
  std::uint32_t clockBase_ = 0;
  std::string lastStep_;
  int sinceChange_ = 0;
  bool aborted_ = false;
  bool haveFrame_ = false;
  Picture frame_;
  std::vector<std::pair<int, std::function<void()>>> later_;  // (frame, action)
  std::string printed_;
  // The sound manager's device: sound advances only as frames are mixed.
  std::unique_ptr<alframework::LoopbackDevice> loopback_;
};

// Colour helpers: channels of ARGB and a per-channel comparison.
inline int Red(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int Green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
inline bool Near(std::uint32_t c, int r, int g, int b, int tolerance) {
  return std::abs(Red(c) - r) <= tolerance && std::abs(Green(c) - g) <= tolerance &&
         std::abs(Blue(c) - b) <= tolerance;
}

}  // namespace qdtest

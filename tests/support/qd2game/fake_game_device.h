// A headless engine device for the game object: the null device with a
// recording driver (scenes, clear colours, viewports, 2D screen sizes,
// render targets), a fake timer that only the test and the device's sleeps
// advance, and scripted run/yield/sleep/isWindowFocused.  Needs the engine's
// internal headers (irrlicht_internal).
#pragma once

#include <irrlicht.h>

#include <CIrrDeviceNull.h>
#include <CNullDriver.h>

#include <functional>
#include <string>
#include <vector>

namespace qdtest {

class FakeTimer : public irr::ITimer {
 public:
  irr::u32 getRealTime() const override { return real; }
  RealTimeDate getRealTimeAndDate() const override { return RealTimeDate(); }
  irr::u32 getTime() const override { return virt; }
  void setTime(irr::u32 time) override { virt = time; }
  void stop() override {
    if (!stopped) ++stops;
    stopped = true;
  }
  void start() override {
    if (stopped) ++starts;
    stopped = false;
  }
  void setSpeed(irr::f32) override {}
  irr::f32 getSpeed() const override { return 1.0f; }
  bool isStopped() const override { return stopped; }
  void tick() override {}
  // Time passes: the virtual time only while the timer runs.
  void Advance(irr::u32 ms) {
    real += ms;
    if (!stopped) virt += ms;
  }

  irr::u32 real = 1000, virt = 1000;
  bool stopped = false;
  int stops = 0, starts = 0;
};

class RecordingGameDriver : public irr::video::CNullDriver {
 public:
  RecordingGameDriver(irr::io::IFileSystem* fs, irr::core::dimension2du size) : CNullDriver(fs, size) {}
  bool beginScene(bool back, bool z, irr::video::SColor color, const irr::video::SExposedVideoData& data,
                  irr::core::rect<irr::s32>* source) override {
    ++scenes;
    clearColors.push_back(color.color);
    return CNullDriver::beginScene(back, z, color, data, source);
  }
  bool endScene() override {
    ++ends;
    return CNullDriver::endScene();
  }
  void set2DScreenSize(irr::s32 w, irr::s32 h) override {
    screen2D = irr::core::dimension2di(w, h);
    Trace("2d " + std::to_string(w) + "x" + std::to_string(h));
  }
  void setViewPort(const irr::core::rect<irr::s32>& area) override {
    viewports.push_back(area);
    Trace("viewport " + std::to_string(area.UpperLeftCorner.X) + "," + std::to_string(area.UpperLeftCorner.Y) + "," +
          std::to_string(area.LowerRightCorner.X) + "," + std::to_string(area.LowerRightCorner.Y));
    CNullDriver::setViewPort(area);
  }
  using CNullDriver::setRenderTarget;
  bool setRenderTarget(irr::video::ITexture* texture, bool clearBack, bool clearZ, irr::video::SColor color) override {
    Trace(texture ? "target " + std::string(texture->getName().getPath().c_str()) + (clearBack ? " cleared" : "")
                  : std::string("target screen"));
    return CNullDriver::setRenderTarget(texture, clearBack, clearZ, color);
  }
  void drawStereoPlane(irr::f32) override { Trace("stereo plane"); }
  void beginPass2D(irr::f32 offset) override { Trace("2d pass " + std::to_string(offset)); }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return irr::video::EDT_OPENGL; }
  void Resize(irr::u32 w, irr::u32 h) { ScreenSize.set(w, h); }

  int scenes = 0, ends = 0;
  std::vector<irr::u32> clearColors;
  std::vector<irr::core::rect<irr::s32>> viewports;
  irr::core::dimension2di screen2D{0, 0};
  // When set, render targets, 2D screen sizes, viewports, 2D passes and
  // stereo planes are written here in call order.
  std::vector<std::string>* trace = nullptr;

 private:
  void Trace(const std::string& line) {
    if (trace) trace->push_back(line);
  }
};

class FakeGameDevice : public irr::CIrrDeviceNull {
 public:
  explicit FakeGameDevice(const irr::SIrrlichtCreationParameters& params) : CIrrDeviceNull(params) {
    // The recording driver replaces the null one; the scene manager is
    // made again for it.
    if (SceneManager) SceneManager->drop();
    SceneManager = nullptr;
    if (GUIEnvironment) GUIEnvironment->drop();
    GUIEnvironment = nullptr;
    VideoDriver->drop();
    driver = new RecordingGameDriver(FileSystem, params.WindowSize);
    VideoDriver = driver;
    createGUIAndScene();
    timer = new FakeTimer();
  }
  ~FakeGameDevice() override { timer->drop(); }

  bool run() override {
    ++passes;
    if (Close) return false;
    if (passesLeft == 0) return false;
    if (passesLeft > 0) --passesLeft;
    timer->Advance(frameMs);
    return true;
  }
  void yield() override { ++yields; }
  void sleep(irr::u32 ms, bool) override {
    ++sleeps;
    timer->Advance(ms);
  }
  bool isWindowFocused() const override { return focused ? focused(passes) : true; }
  irr::ITimer* getTimer() override { return timer; }

  RecordingGameDriver* driver;
  FakeTimer* timer;
  int passesLeft = -1;  // -1: until closed
  irr::u32 frameMs = 5;
  int passes = 0, yields = 0, sleeps = 0;
  std::function<bool(int pass)> focused;
};

}  // namespace qdtest

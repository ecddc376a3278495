// An engine device with the game's engine globals (scene manager, driver,
// file system, timer, letterbox) pointed at it; the globals it found come
// back when it goes.  By default a null device of 960 x 544, for code that
// runs the game's scene side without a window (tests, benchmarks and fuzz
// targets); given creation parameters and a folder, the device those ask
// for, created while the folder is the working folder (the OpenGL driver
// reads its shader files from there), with the letterbox of its window.
#pragma once

#include <irrlicht.h>

#include "CGraphics.h"
#include "Letterbox.h"
#include "support/video/device_in_folder.h"

namespace qdtest {

class NullEngine {
 public:
  NullEngine() : NullEngine(NullParameters(), nullptr) {}
  NullEngine(const irr::SIrrlichtCreationParameters& p, const char* folder)
      : scene_(g_SceneManager), driver_(g_VideoDriver), files_(g_FileSystem), timer_(g_Timer), box_(g_Letterbox) {
    device = folder ? video::CreateDeviceIn(folder, p) : irr::createDeviceEx(p);
    if (!device) return;
    g_SceneManager = device->getSceneManager();
    g_VideoDriver = device->getVideoDriver();
    g_FileSystem = device->getFileSystem();
    g_Timer = device->getTimer();
    g_Letterbox = ComputeLetterbox(p.WindowSize.Width, p.WindowSize.Height);
  }
  ~NullEngine() {
    g_SceneManager = scene_;
    g_VideoDriver = driver_;
    g_FileSystem = files_;
    g_Timer = timer_;
    g_Letterbox = box_;
    if (device) device->drop();
  }
  NullEngine(const NullEngine&) = delete;
  NullEngine& operator=(const NullEngine&) = delete;

  irr::IrrlichtDevice* device = nullptr;

 private:
  static irr::SIrrlichtCreationParameters NullParameters() {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.WindowSize.set(960, 544);
    p.LoggingLevel = irr::ELL_NONE;
    return p;
  }

  irr::scene::ISceneManager* scene_;
  irr::video::IVideoDriver* driver_;
  irr::io::IFileSystem* files_;
  irr::ITimer* timer_;
  decltype(g_Letterbox) box_;
};

}  // namespace qdtest

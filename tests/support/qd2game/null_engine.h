// A null engine device of 960 x 544 with the game's engine globals (scene
// manager, driver, file system, timer, letterbox) pointed at it; the
// globals it found come back when it goes.  For code that runs the game's
// scene side without a window: tests, benchmarks and fuzz targets.
#pragma once

#include <irrlicht.h>

#include "CGraphics.h"
#include "Letterbox.h"

namespace qdtest {

class NullEngine {
 public:
  NullEngine()
      : scene_(g_SceneManager), driver_(g_VideoDriver), files_(g_FileSystem), timer_(g_Timer), box_(g_Letterbox) {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.WindowSize.set(960, 544);
    p.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(p);
    if (!device) return;
    g_SceneManager = device->getSceneManager();
    g_VideoDriver = device->getVideoDriver();
    g_FileSystem = device->getFileSystem();
    g_Timer = device->getTimer();
    g_Letterbox = ComputeLetterbox(960, 544);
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
  irr::scene::ISceneManager* scene_;
  irr::video::IVideoDriver* driver_;
  irr::io::IFileSystem* files_;
  irr::ITimer* timer_;
  decltype(g_Letterbox) box_;
};

}  // namespace qdtest

// Creates an engine device while the working folder is `folder` (the drivers
// read their shader files relative to it when they are created), then goes
// back to the folder it came from.  Null when either change of folder or the
// device fails.
#pragma once

#include <unistd.h>

#include <irrlicht.h>

namespace qdtest::video {

inline irr::IrrlichtDevice* CreateDeviceIn(const char* folder, const irr::SIrrlichtCreationParameters& params) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(folder) != 0) return nullptr;
  irr::IrrlichtDevice* device = irr::createDeviceEx(params);
  if (chdir(cwd) != 0) {
    if (device) device->drop();
    return nullptr;
  }
  return device;
}

}  // namespace qdtest::video

// The engine on its null video driver, quiet: for tests and fuzz targets of
// the engine's own readers.  The caller drops the device.
#pragma once

#include <irrlicht.h>

namespace qdtest {

inline irr::IrrlichtDevice* CreateNullDevice() {
  irr::SIrrlichtCreationParameters p;
  p.DriverType = irr::video::EDT_NULL;
  p.LoggingLevel = irr::ELL_NONE;
  return irr::createDeviceEx(p);
}

}  // namespace qdtest

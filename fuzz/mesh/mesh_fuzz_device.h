// One null device for the mesh-file fuzz targets, which opens no file of the
// disk, and the input as a memory file of its file system.
#pragma once

#include <irrlicht.h>

#include <cstddef>
#include <cstdint>

inline irr::IrrlichtDevice* FuzzDevice() {
  static irr::IrrlichtDevice* device = [] {
    irr::IrrlichtDevice* d = irr::createDevice(irr::video::EDT_NULL);
    d->getLogger()->setLogLevel(irr::ELL_NONE);
    // names in the input (a scene node's mesh) never reach the disk
    irr::io::setFileHooks([](const irr::io::path&) -> irr::io::IReadFile* { return 0; },
                          [](const irr::io::path&) { return false; });
    return d;
  }();
  return device;
}

inline irr::io::IReadFile* FuzzFile(const uint8_t* data, size_t size, const char* name) {
  static uint8_t none = 0;  // an empty input still needs an address
  return FuzzDevice()->getFileSystem()->createMemoryReadFile(const_cast<uint8_t*>(size ? data : &none), irr::s32(size), name);
}

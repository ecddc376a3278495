// A recording video driver over the engine's null driver: every
// drawMeshBuffer is kept with the world matrix and joint palette that the
// mesh scene nodes published for it (g_WorldMatrixPointer, g_SkinPalette) and
// the material set for it.  Like the drivers' shaders it takes the palette
// for one draw and sets the pointer back to 0.  One material type can be
// declared transparent.  Needs the engine's own headers (irrlicht_internal).
#pragma once

#include <irrlicht.h>
#include <irrRenderGlobals.h>

#include <CNullDriver.h>
#include <CSceneManager.h>

#include <vector>

namespace qdtest {

struct RecordedDraw {
  const irr::scene::IMeshBuffer* buffer;
  const irr::core::array<irr::f32>* palette;
  irr::f32 world[16];
  irr::video::E_MATERIAL_TYPE material;
};

class RecordingDriver : public irr::video::CNullDriver {
 public:
  explicit RecordingDriver(irr::io::IFileSystem* fs)
      : CNullDriver(fs, irr::core::dimension2d<irr::u32>(64, 64)) {}

  void drawMeshBuffer(const irr::scene::IMeshBuffer* mb) override {
    RecordedDraw d;
    d.buffer = mb;
    d.palette = g_SkinPalette;
    for (int i = 0; i < 16; ++i) d.world[i] = g_WorldMatrixPointer ? g_WorldMatrixPointer[i] : -1.f;
    d.material = LastMaterial.MaterialType;
    draws.push_back(d);
    g_SkinPalette = 0;
  }
  void setMaterial(const irr::video::SMaterial& material) override {
    LastMaterial = material;
    CNullDriver::setMaterial(material);
  }
  irr::video::E_DRIVER_TYPE getDriverType() const override { return type; }
  irr::video::IMaterialRenderer* getMaterialRenderer(irr::u32 idx) override {
    if (idx == (irr::u32)transparentType) return &transparent;
    return CNullDriver::getMaterialRenderer(idx);
  }

  struct TransparentRenderer : public irr::video::IMaterialRenderer {
    bool isTransparent() const override { return true; }
  };

  std::vector<RecordedDraw> draws;
  irr::video::E_DRIVER_TYPE type = irr::video::EDT_OPENGL;
  irr::video::E_MATERIAL_TYPE transparentType = irr::video::EMT_TRANSPARENT_ADD_COLOR;
  TransparentRenderer transparent;
  irr::video::SMaterial LastMaterial;
};

// A scene manager drawing through a recording driver; file system and mesh
// cache of their own.
class RecordingScene {
 public:
  RecordingScene() {
    device = irr::createDevice(irr::video::EDT_NULL);
    driver = new RecordingDriver(device->getFileSystem());
    smgr = new irr::scene::CSceneManager(driver, device->getFileSystem(), 0);
  }
  ~RecordingScene() {
    smgr->drop();
    driver->drop();
    device->drop();
  }
  RecordingScene(const RecordingScene&) = delete;
  RecordingScene& operator=(const RecordingScene&) = delete;

  irr::IrrlichtDevice* device;
  RecordingDriver* driver;
  irr::scene::ISceneManager* smgr;
};

}  // namespace qdtest

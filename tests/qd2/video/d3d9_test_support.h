// A Direct3D 9 driver on the headless stand-ins for tests: the window
// device made with driver type 4, shader files from a folder (the sample
// data's by default), the engine log captured, and the stand-in's view of
// what the driver did.  Every test ends with no stand-in object alive.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "CD3D9Driver.h"
#include "CD3D9Shaders.h"
#include "CVideoEx.h"
#include "D3DXAccess.h"
#include "d3d9/standin.h"
#include "d3dx9/standin.h"
#include "irrRenderGlobals.h"
#include "irrlicht.h"
#include "support/video/log_capture.h"

namespace qdtest {

constexpr int kD3DW = 64, kD3DH = 48;

inline d3d9standin::Adapter TestAdapter() {
  d3d9standin::Adapter a;
  a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5,
                      D3DFMT_A8,       D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5};
  a.windowWidth = kD3DW;
  a.windowHeight = kD3DH;
  return a;
}

class D3D9Test : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d9standin::Configure(true, adapter);
    d3dx9standin::InstallLibrary();
    qd2video::ResetD3DXAccess();
  }
  void TearDown() override {
    qd2video::VideoEx().reset();
    g_SkinPalette = nullptr;
    g_WorldMatrixPointer = nullptr;
    close();
    EXPECT_EQ(d3d9standin::GetStats().comAlive, 0) << "stand-in objects left alive";
    d3dx9standin::InstallLibrary();
    qd2video::ResetD3DXAccess();
    d3d9standin::Configure(false);
  }

  // Opens the device; `dir` holds shaders/ (the sample data by default).
  irr::IrrlichtDevice* open(const std::string& dir = QD2_DEMO_DIR, bool expectDriver = true) {
    d3d9standin::Configure(true, adapter);
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    params.DriverType = irr::video::EDT_DIRECT3D9;
    params.EventReceiver = &log;
    params.LoggingLevel = irr::ELL_DEBUG;
    device = irr::createDeviceEx(params);
    EXPECT_EQ(chdir(cwd), 0);
    if (expectDriver) {
      EXPECT_NE(device, nullptr) << log.all();
    }
    if (device) {
      driver = static_cast<irr::video::CD3D9Driver*>(device->getVideoDriver());
      driver->SleepMs = [this](irr::u32 ms) { slept += ms; };
    }
    return device;
  }
  void close() {
    if (device) device->drop();
    device = nullptr;
    driver = nullptr;
  }

  // The register a name of a shader's vertex table got (-1: none).
  static int registerOf(irr::video::CD3D9HLSLMaterialRenderer* s, const char* name, bool pixel = false) {
    ID3DXConstantTable* t = pixel ? s->getPixelConstants() : s->getVertexConstants();
    if (!t) return -1;
    D3DXHANDLE h = t->GetConstantByName(nullptr, name);
    D3DXCONSTANT_DESC d;
    UINT n = 1;
    if (!h || t->GetConstantDesc(h, &d, &n) < 0) return -1;
    return static_cast<int>(d.RegisterIndex);
  }
  static std::array<float, 4> vsF(int reg) { return d3d9standin::GetStats().vertexRegisters.f[reg]; }
  static std::array<float, 4> psF(int reg) { return d3d9standin::GetStats().pixelRegisters.f[reg]; }

  d3d9standin::Adapter adapter = TestAdapter();
  irr::SIrrlichtCreationParameters params = [] {
    irr::SIrrlichtCreationParameters p;
    p.WindowSize = irr::core::dimension2du(kD3DW, kD3DH);
    p.ZBufferBits = 24;
    return p;
  }();
  LogCapture log;
  irr::IrrlichtDevice* device = nullptr;
  irr::video::CD3D9Driver* driver = nullptr;
  irr::u32 slept = 0;
};

}  // namespace qdtest

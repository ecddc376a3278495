#include "CGraphics.h"

#include <cstdio>

#include "CLzoReader.h"
#include "EngineFiles.h"
#include "IrrFile.h"
#include "JobEngine.h"
#include "Letterbox.h"
#include "font/CGUITTFont.h"
#include "d3d9/d3d9.h"
#include "qd2/collada/CColladaFileLoader.h"
#include "steam/Log.h"
#include "win32/cursor.h"

irr::IrrlichtDevice* g_Device = nullptr;
irr::video::IVideoDriver* g_VideoDriver = nullptr;
irr::scene::ISceneManager* g_SceneManager = nullptr;
irr::io::IFileSystem* g_FileSystem = nullptr;
irr::ITimer* g_Timer = nullptr;

const char* const kNoDirect3D9Line = "Direct3D 9 is not available: drawing with OpenGL.";

namespace {

GraphicsDeviceFactory& DeviceFactory() {
  static GraphicsDeviceFactory factory;
  return factory;
}

// The program's icon, resource 103: a yellow moon over a green moor.
constexpr int kWindowIconResource = 103;
const char* const kWindowIconRows[] = {
    "                ", "          yy    ", "         yyyy   ", "        yyy     ", "        yy      ",
    "        yyy     ", "         yyyy   ", "          yy    ", "                ", "  ggg           ",
    " ggggggg    ggg ", "gggggggggggggggg", "gggggggggggggggg", "gggggggggggggggg", "gggggggggggggggg",
    "gggggggggggggggg"};

// Loaded once: the window class keeps its icon for the whole run.
HICON WindowIcon() {
  static const HICON icon = [] {
    compat::win32::RegisterIconResource({kWindowIconResource, kWindowIconRows, 16});
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kWindowIconResource),
                                         IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  }();
  return icon;
}

FontFactory& FontMaker() {
  static FontFactory factory = CreateGlyphPageFont;
  return factory;
}

}  // namespace

void SetGraphicsDeviceFactory(GraphicsDeviceFactory factory) { DeviceFactory() = std::move(factory); }

void SetFontFactory(FontFactory factory) { FontMaker() = std::move(factory); }

irr::SIrrlichtCreationParameters MakeCreationParameters(const LaunchSettings& s) {
  irr::SIrrlichtCreationParameters p;
  p.DriverType = irr::video::EDT_OPENGL;
  if (s.render == 0) {
    // Direct3D 9 first; without it (the usual case on this system) OpenGL.
    if (IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION)) {
      d3d->Release();
      p.DriverType = irr::video::EDT_DIRECT3D9;
    } else {
      std::fprintf(stderr, "%s\n", kNoDirect3D9Line);
      Steam::LogPrintf("%s\n", kNoDirect3D9Line);
    }
  }
  p.WindowSize.set(static_cast<irr::u32>(s.width), static_cast<irr::u32>(s.height));
  p.WindowedSize = p.WindowSize;
  p.Bits = 32;
  p.ZBufferBits = 24;
  p.Fullscreen = s.window == 0;
  p.Vsync = s.vsync != 0;
  p.AntiAlias = static_cast<irr::u8>(s.msaa & 0xFF);
  p.LoggingLevel = irr::ELL_ERROR;
  p.Reserved = 1;
  p.WindowCaption = "Vexmoor: Calderine";
  p.WindowIcon = WindowIcon();
  p.WindowCaptionJapanese = nullptr;
  p.AnisotropicLevel = s.filtering > 0 ? 8 : 0;
  p.BorderlessWindow = s.window == 2;
  // Image decoding runs on worker threads: the Direct3D 9 device is made
  // for use from several threads.
  p.DriverMultithreaded = true;
  return p;
}

CGraphics::CGraphics(const LaunchSettings& settings) {
  const irr::SIrrlichtCreationParameters params = MakeCreationParameters(settings);
  InstallColladaLoader();
  // The engine opens files through the file layer (the data archive by name,
  // then the disk), from the shader files the driver reads on creation on.
  irr::io::installFileLayerHooks();
  Device = DeviceFactory() ? DeviceFactory()(params) : irr::createDeviceEx(params);
  if (!Device) return;
  g_Device = Device;
  g_VideoDriver = Device->getVideoDriver();
  g_SceneManager = Device->getSceneManager();
  g_FileSystem = Device->getFileSystem();
  g_Timer = Device->getTimer();
  // The preload jobs load through the same driver and file system.
  SetJobEngine(g_VideoDriver, g_FileSystem);
  // Scripts read through the same layer: Lua's io library, its chunk loader
  // and require's searcher find files in mounted archives (script.zip).
  SysInstallFileLayer(g_FileSystem);
  irr::io::CArchiveLoaderLZO* loader = new irr::io::CArchiveLoaderLZO(g_FileSystem);
  g_FileSystem->addArchiveLoader(loader);
  loader->drop();
  const irr::core::dimension2du size = g_VideoDriver->getScreenSize();
  g_Letterbox = ComputeLetterbox(size.Width, size.Height);
}

CGraphics::~CGraphics() {
  ClearFonts();
  for (irr::video::ITexture* t : KeptTextures) t->drop();
  KeptTextures.clear();
  if (Device) {
    if (SysGetFileSystem() == g_FileSystem) SysSetFileSystem(nullptr);
    SetJobEngine(nullptr, nullptr);
    g_Device = nullptr;
    g_VideoDriver = nullptr;
    g_SceneManager = nullptr;
    g_FileSystem = nullptr;
    g_Timer = nullptr;
    Device->drop();
  }
  irr::io::setFileHooks(nullptr, nullptr);
}

irr::IReferenceCounted* CGraphics::LoadFont(const irr::core::stringc& name, irr::s32 size) {
  for (FontRecord& r : FontList) {
    if (r.size == size && r.name == name) {
      ++r.useCount;
      return r.font;
    }
  }
  irr::IReferenceCounted* font = FontMaker() ? FontMaker()(Device, name, size) : nullptr;
  FontList.push_back(FontRecord{1, size, name, font});
  return font;
}

void CGraphics::RemoveFont(irr::IReferenceCounted* font) {
  for (std::size_t i = 0; i < FontList.size(); ++i) {
    FontRecord& r = FontList[i];
    if (r.font != font) continue;
    if (--r.useCount == 0) {
      if (r.font) r.font->drop();
      FontList.erase(FontList.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void CGraphics::ResetFontImages() {
  for (FontRecord& r : FontList)
    if (CGUITTFont* font = dynamic_cast<CGUITTFont*>(r.font)) font->reset_images();
}

void CGraphics::ClearFonts() {
  for (FontRecord& r : FontList)
    if (r.font) r.font->drop();
  FontList.clear();
}

void CGraphics::KeepTexture(irr::video::ITexture* texture) {
  if (!texture) return;
  texture->grab();
  KeptTextures.push_back(texture);
}

void CGraphics::ReleaseKeptTextures() {
  // Out of the driver's cache first, while the kept reference still holds
  // the texture (a script may have removed it from the cache already).
  for (irr::video::ITexture* t : KeptTextures) {
    if (g_VideoDriver) g_VideoDriver->removeTexture(t);
    t->drop();
  }
  KeptTextures.clear();
}

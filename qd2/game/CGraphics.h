// The graphics object: the engine device made from the launch settings,
// the engine objects published process-wide, the letterbox, the kept
// textures and the loaded fonts.
#pragma once

#include <irrlicht.h>

#include <functional>
#include <vector>

#include "LaunchSettings.h"

// Engine objects of the live device (null while there is none).
extern irr::IrrlichtDevice* g_Device;
extern irr::video::IVideoDriver* g_VideoDriver;
extern irr::scene::ISceneManager* g_SceneManager;
extern irr::io::IFileSystem* g_FileSystem;
extern irr::ITimer* g_Timer;

// Makes the device from the creation parameters; the default is the
// engine's createDeviceEx.  Tests install their own.
using GraphicsDeviceFactory = std::function<irr::IrrlichtDevice*(const irr::SIrrlichtCreationParameters&)>;
void SetGraphicsDeviceFactory(GraphicsDeviceFactory factory);

// Makes a font (name, pixel size) for the device; the fonts code installs
// it.  Without one no font can be made.
using FontFactory = std::function<irr::IReferenceCounted*(irr::IrrlichtDevice*, const irr::core::stringc&, irr::s32)>;
void SetFontFactory(FontFactory factory);

// The creation parameters for a set of launch settings.  render=0 asks for
// Direct3D 9; where it does not exist, kNoDirect3D9Line is logged once and
// OpenGL is used.
irr::SIrrlichtCreationParameters MakeCreationParameters(const LaunchSettings& settings);
extern const char* const kNoDirect3D9Line;

class CGraphics {
 public:
  struct FontRecord {
    irr::s32 useCount;
    irr::s32 size;
    irr::core::stringc name;
    irr::IReferenceCounted* font;  // one reference, or null
  };

  // Makes the device; IsValid tells whether that worked.
  explicit CGraphics(const LaunchSettings& settings);
  ~CGraphics();
  CGraphics(const CGraphics&) = delete;
  CGraphics& operator=(const CGraphics&) = delete;

  bool IsValid() const { return Device != nullptr; }
  irr::IrrlichtDevice* GetDevice() const { return Device; }

  irr::IReferenceCounted* LoadFont(const irr::core::stringc& name, irr::s32 size);
  void RemoveFont(irr::IReferenceCounted* font);
  const std::vector<FontRecord>& Fonts() const { return FontList; }
  void ClearFonts();
  // Unloads the glyphs and pages of every loaded font.
  void ResetFontImages();

  // Keeps a texture (one reference) until ReleaseKeptTextures.
  void KeepTexture(irr::video::ITexture* texture);
  // Drops every kept texture and removes it from the driver.
  void ReleaseKeptTextures();
  std::size_t KeptTextureCount() const { return KeptTextures.size(); }

 private:
  std::vector<FontRecord> FontList;
  std::vector<irr::video::ITexture*> KeptTextures;
  irr::IrrlichtDevice* Device = nullptr;
};

// Image preloading: the worker thread opens and decodes an image through the
// file layer; the first `wait` after the thread ended adds the texture to
// the video driver on the main thread.
#pragma once

#include <irrlicht.h>

#include <string>

#include "IPreload.h"

class CPreload : public IPreload {
 public:
  // Null objects fall back to those of SetJobEngine.
  explicit CPreload(irr::video::IVideoDriver* driver = nullptr,
                    irr::io::IFileSystem* fileSystem = nullptr);
  // Waits for a running thread, then drops an image not yet handed over.
  ~CPreload() override;

  // Starts decoding the image of `name` (".png" and ".etc" names become
  // ".dds"), unless the driver holds that texture already.
  void load(const std::string& name);
  bool wait() override;

  // The name the texture is (or will be) held under.
  const std::string& textureName() const { return TextureName; }

  // The rewrite of `load`: when ".etc" occurs past position 0, or else
  // ".png" does, every ".etc" and ".png" is removed and ".dds" appended.
  static std::string TextureNameFor(const std::string& name);

 protected:
  void run() override;

 private:
  irr::video::IVideoDriver* Driver;
  irr::io::IFileSystem* FileSystem;
  std::string TextureName;
  irr::video::IImage* Image = nullptr;
  bool Done = false;
};

// The texture cache: one shared texture per picture name (the name exactly as
// given, ordered byte by byte), loaded with its device texture on first use.
// A texture that failed to load is cached all the same.  EvictOne drops at
// most one texture that only the cache still holds.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "game/render/texture.h"

using TexturePtr = std::shared_ptr<CTexture>;

class ITextureManager {
 public:
  virtual ~ITextureManager() = default;
  virtual TexturePtr Get(const char* name) = 0;
  // Erases the first entry in name order that no sprite holds; false when
  // there is none.
  virtual bool EvictOne() = 0;

  // Makes the manager in the tagged pool (label "CTextureManager").
  static ITextureManager* Create();
  static void Destroy(ITextureManager*& manager);
};

class CTextureManager final : public ITextureManager {
 public:
  ~CTextureManager() override = default;
  TexturePtr Get(const char* name) override;
  bool EvictOne() override;

  std::size_t size() const { return textures_.size(); }

 private:
  std::map<std::string, TexturePtr> textures_;
};

// The module global of the texture cache (null before start-up).
extern ITextureManager* g_pTextureManager;

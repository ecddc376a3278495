/*
 * Serves pictures by name from a map, creating and loading an entry on the first miss, and gives
 * up an entry once nobody outside the map shares it.
 */
#include "game/render/texture_manager.h"

#include "ruz/tagged_heap.h"

ITextureManager* g_pTextureManager = nullptr;

ITextureManager* ITextureManager::Create() { return TaggedHeapCreate<CTextureManager>("CTextureManager"); }

void ITextureManager::Destroy(ITextureManager*& manager) { TaggedHeapDestroy(manager, "CTextureManager"); }

TexturePtr CTextureManager::Get(const char* name) {
  auto found = textures_.find(name);
  if (found != textures_.end()) return found->second;
  auto texture = std::make_shared<CTexture>();
  texture->LoadAndCreate(name, true);
  textures_.emplace(name, texture);
  return texture;
}

bool CTextureManager::EvictOne() {
  for (auto it = textures_.begin(); it != textures_.end(); ++it) {
    // A count of 1 means the map holds the only reference, so erasing the entry destroys the
    // texture too.
    if (it->second.use_count() == 1) {
      textures_.erase(it);
      return true;
    }
  }
  return false;
}

#include "game/render/sprite_pool.h"

#include "ruz/tagged_heap.h"

ISpriteBase* g_pSprite = nullptr;
ISpriteBase* g_pSpriteSub = nullptr;
ISpriteH* g_pSpriteH = nullptr;

void CSprite::Init() {
  CSpriteBase::Init();
  for (auto& p : placements) {
    p[0] = 0;
    p[1] = 192;
  }
}

ISpriteBase* CSprite::Create() { return TaggedHeapCreate<CSprite>("CSprite"); }
ISpriteBase* CSpriteSub::Create() { return TaggedHeapCreate<CSpriteSub>("CSpriteSub"); }
ISpriteH* ISpriteH::Create() { return TaggedHeapCreate<CSpriteH>("CSpriteH"); }

void CSpriteH::Update() {
  // No animation is ever started on the pools, so an entry only counts its
  // frames while it is in use.
  for (Entry& e : entries_) {
    if (e.used) ++e.frame;
  }
}

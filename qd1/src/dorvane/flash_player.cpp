// The player's life: the factory, construction and teardown, and loading
// the scene file.
#include "dorvane/flash_player.h"

#include <cstdio>
#include <cstring>

#include "dorvane/flash_scene.h"
#include "framework/system/log.h"
#include "game/anime/sprite_manager.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/render/render.h"
#include "ruz/tagged_heap.h"

IFlash* g_pFlash = nullptr;

// A local static exists from the first call on, so a maker can be installed during static
// initialization of another source file.
FlashMaker& GetFlashMaker() {
  static FlashMaker maker;
  return maker;
}

IFlash* IFlash::Create() {
  if (GetFlashMaker().create) return GetFlashMaker().create();
  return TaggedHeapCreate<CFlash>("CFlash");
}

void IFlash::Destroy(IFlash*& flash) {
  if (!flash) return;
  // The two hooks are tested separately. A maker that supplies `create` must supply `destroy` as
  // well, or its object goes to the tagged heap.
  if (GetFlashMaker().destroy) {
    GetFlashMaker().destroy(flash);
    flash = nullptr;
    return;
  }
  TaggedHeapDestroy(flash, "CFlash");
}

// The link looks up g_pFlash on every call, so the pointer returned here stays usable while
// players come and go. With no player, reads give the number 0 and writes are dropped.
IEpuTimeline* FlashTimelineLink() {
  static struct Link final : IEpuTimeline {
    EpuValue ReadMember(SymbolId object, SymbolId member) override {
      return g_pFlash ? g_pFlash->ReadMember(object, member) : EpuValue::Number(0);
    }
    void WriteNumber(SymbolId object, SymbolId member, std::int32_t value) override {
      if (g_pFlash) g_pFlash->WriteNumber(object, member, value);
    }
    void WriteText(SymbolId object, SymbolId member, SymbolId textSymbol, SymbolId textMember) override {
      if (g_pFlash) g_pFlash->WriteText(object, member, textSymbol, textMember);
    }
    void WriteWide(SymbolId object, SymbolId member, std::int64_t value) override {
      if (g_pFlash) g_pFlash->WriteWide(object, member, value);
    }
  } link;
  return &link;
}

CFlash::CFlash() {
  // The render trees get pointers to nodes that are members of this object, so the player must
  // stay at one address while it is attached.
  nodes_[0].player = nodes_[1].player = this;
  nodes_[0].screen = 1;
  nodes_[1].screen = 0;
  const RenderNodes& roots = GetRenderNodes();
  if (roots.mainRoot) roots.mainRoot->AddChild(&nodes_[0]);
  if (roots.subRoot) roots.subRoot->AddChild(&nodes_[1]);
  current_ = &root_;
}

CFlash::~CFlash() {
  if (g_pSpriteManager[0]) g_pSpriteManager[0]->Clear();
  keyWarp_.Release();
  for (GlyphSlot& g : glyphs_) g.icon.sprite.Release();
  sceneFile_.Release();
  // The nodes must leave their trees before they die with the player, or the trees would keep
  // pointers into freed memory.
  for (CSpriteFlash& n : nodes_)
    if (n.parent()) n.parent()->RemoveChild(&n);
}

bool CFlash::LoadScene(GlobalStringId scene) {
  rebuild_ = 1;
  sceneName_ = scene;
  // Cleared first and set again only after the check, so every failure below leaves the player
  // without a scene.
  sceneRoot_ = nullptr;
  const char* text = GlobalStringIds::Str(scene);
  // Names lose their first character in paths, as "~calculator" becomes "calculator"; an empty
  // name stays empty.
  sceneText_ = *text ? text + 1 : text;
  const char* place = g_pMeta ? GlobalStringIds::Str(static_cast<CMeta*>(g_pMeta)->place) : "";
  char path[256];
  const int n = std::snprintf(path, sizeof path, "bg/%s/%s/action.fld", *place ? place + 1 : place, sceneText_.c_str());
  // snprintf returns the length the whole path needs, so 256 or more means it was cut and could
  // name a different file.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) {
    LogFile("\tTimeline scene name too long: %s\n", text);
    return false;
  }
  void* root = sceneFile_.Load(path);
  if (!root) {
    LogPrint("Timeline scene %s cannot be read\n", path);
    return false;
  }
  // The check gets the bounds of the whole block, not just the root, so that it can test the
  // records' pointers against them.
  const char* block = static_cast<const char*>(sceneFile_.Block());
  const FlashCheck check = CheckFlashScene(root, block, block + sceneFile_.Capacity());
  if (!check.ok) {
    LogPrint("Timeline scene %s refused: %s\n", path, check.fault);
    sceneFile_.Release();
    return false;
  }
  sceneRoot_ = static_cast<FlashSceneRoot*>(root);
  return true;
}

// The name is taken over even when the scene is refused. sceneName_ and sceneFile_ are left alone,
// so a block loaded earlier stays held.
bool CFlash::UseScene(void* root, const void* block, std::size_t size, const char* sceneName) {
  rebuild_ = 1;
  sceneRoot_ = nullptr;
  sceneText_ = sceneName && *sceneName ? sceneName + 1 : "";
  const FlashCheck check = CheckFlashScene(root, block, static_cast<const char*>(block) + size);
  if (!check.ok) {
    LogPrint("Timeline scene refused: %s\n", check.fault);
    return false;
  }
  sceneRoot_ = static_cast<FlashSceneRoot*>(root);
  return true;
}

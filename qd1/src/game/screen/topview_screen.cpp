/*
 * Shows the top view for the current script and room view until the player leaves. Main looks up
 * the entry, sets up picture, caption, icon and return button, and only then sets active_, which
 * lets Draw update the parts. Without an entry the screen still opens, with the return button but
 * no picture or caption text. The entry's texts point into table_, so the table stays loaded while
 * they are in use.
 */
#include "game/screen/topview_screen.h"

#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/bg/bg.h"
#include "game/game/global_string.h"
#include "game/game/meta.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/render/render.h"
#include "game/screen/screen_builtins.h"
#include "game/screen/screen_sound.h"
#include "game/window/kanji.h"
#include "ruz/tagged_heap.h"

CTopViewScreen::~CTopViewScreen() {
  if (caption_) IText::Destroy(caption_);
  // These sprites are members of the screen, so they must leave the render tree before their
  // memory goes, or the parent would keep dead children.
  for (CNode* n : {static_cast<CNode*>(&icon_.sprite), static_cast<CNode*>(&return_.sprite),
                   static_cast<CNode*>(&return_.icon.sprite)})
    if (n->parent()) n->parent()->RemoveChild(n);
}

std::int32_t CTopViewScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  drawStep_.Open();
  PartDefaults& d = GetPartDefaults();
  d.group = "topview";
  d.layer = 8;
  d.layoutSpace = 0;
  table_.Load("etc/camera.dat");
  const CMeta* meta = static_cast<const CMeta*>(g_pMeta);
  // Without the meta or room set the names are empty, and the lookup still runs.
  const char* script = meta ? GlobalStringIds::Str(meta->place) : "";
  const char* view = g_pRoomSet1 && g_pEPU ? g_pEPU->SymbolName(g_pRoomSet1->GetView()) : "";
  found_ = FindTopViewEntry(table_.View(), table_.Root(), script, view ? view : "", &entry_);
  if (!found_) LogFile("\tTop view: no entry for %s %s\n", script, view ? view : "");
  if (found_ && g_pBG) {
    char name[160];
    std::snprintf(name, sizeof name, "topview/%s", entry_.picture);
    g_pBG->Picture(8, name, 1, 0, 0, 0);
  }
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  if (IKanji* font = FontByName("kanji_big")) {
    caption_ = IText::Create();
    if (caption_) {
      const std::int32_t box[4] = {0, 480, 960, font->LineHeight()};
      caption_->Init(box, this, font, 0);
      if (CNode* root = GetRenderNodes().mainRoot) root->AddChild(caption_->GetNode());
      caption_->Clear();
      if (found_) {
        // Centers the caption in the 960 wide box: a text 200 wide starts at x = 380.
        const std::int32_t xy[2] = {(960 - font->TextWidth(entry_.caption)) / 2, 4};
        caption_->SetPosition(xy);
        caption_->SetText(entry_.caption, 0, -1, 1, 0);
      }
    }
  }
  if (found_) {
    char part[32];
    std::snprintf(part, sizeof part, "camera_icon_%02d", entry_.icon);
    // Scales layout units by 544/192, multiplying first to keep precision. The 256 wide space
    // becomes 725, and 117 centers it in 960: the point (96, 96) lands at (389, 272).
    icon_.SetNameAt(part, entry_.x * 544 / 192 + 117, entry_.y * 544 / 192, false);
  }
  return_.SetName("return", false);
  return_.icon.Set("key_b", 16, 64);
  if (CNode* root = GetRenderNodes().mainRoot) {
    root->AddChild(&icon_.sprite);
    root->AddChild(&return_.sprite);
    root->AddChild(&return_.icon.sprite);
  }
  if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
  active_ = 1;
  for (;;) {
    if (return_.HitTest((PadState.triggered & (kPadA | kPadB)) != 0, false)) {
      return_.flash = 10;
      // A disabled button only plays the refusal sound, and the loop goes on.
      if (!return_.disabled) break;
      ScreenSound("SE_SYS_NO_SELECT");
    }
    if (g_DebugAutoMode && g_DebugAutoMode()) break;
    WaitFrame(hook, 16);
  }
  active_ = 0;
  ScreenSound("SE_SYS_CANCEL");
  LayerFadeOut(8, 15);
  if (caption_) caption_->Reset(0);
  // Released after the caption is reset, as entry_ points to texts in this block.
  table_.Release();
  return 0;
}

void CTopViewScreen::Draw() {
  if (!active_) return;
  icon_.Sync();
  return_.Tick();
}

IGameScreen* CTopViewScreen::Create() { return TaggedHeapCreate<CTopViewScreen>("CTopViewScreen"); }

void CTopViewScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CTopViewScreen"); }

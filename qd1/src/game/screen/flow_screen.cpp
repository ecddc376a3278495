/*
 * Runs the flowchart screen as one blocking loop. Main loads the tables, and BuildChart turns them
 * into pieces_ and, at the same indices, views_ with the sprites and texts. Each pass of the loop
 * reads the pad and the pointer into view_, lets Decide step from overview to node to scene list,
 * and then has UpdateView place the whole chart from view_. The zooms run their own frame loops,
 * so no input is handled while they play. A chosen row ends in g_FlowJump, either for a restart of
 * the story or for Replay, which runs the scene and comes back to the chart.
 */
#include "game/screen/flow_screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dorvane/epu.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/game/flag.h"
#include "game/game/item.h"
#include "game/game/module_pointers.h"
#include "game/game/room_set.h"
#include "game/game/scene.h"
#include "game/guide/iguide.h"
#include "game/novel/debug.h"
#include "game/novel/question.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/save/save_slots.h"
#include "game/screen/logo_screen.h"
#include "game/screen/screen_sound.h"
#include "game/window/kanji.h"
#include "ruz/tagged_heap.h"

namespace {

constexpr char kResource[] = "bg/MiniGame/flow/resource/";
// Chart units per grid step: the wide value holds in the overview, the close one once a node is
// zoomed in. ZoomNode blends between the two.
constexpr float kCloseSpacing = 300.0f;
constexpr float kWideSpacing = 150.0f;

// Null and empty names count as not set, as does a missing flag store, so table fields can be
// passed in unchecked. Its address also serves as the flag test for BuildFlowChart and the icon
// functions.
bool FlagSet(const char* name) { return g_pFlag && name && *name && g_pFlag->Get(name, 0) != 0; }

float Lerp(float a, float b, float w) { return a + (b - a) * w; }

void FlowDefaults() {
  PartDefaults& d = GetPartDefaults();
  d.group = "Flow";
  d.layer = 8;
  d.layoutSpace = 0;
}

std::int32_t PlayMode() { return g_pRuredGame ? g_pRuredGame->GetPlayMode() : 0; }

// "~" + name, or the label, into a 96-byte field with bounds.
void CopyField(char (&out)[96], const char* prefix, const char* text) {
  // snprintf cuts the result to 95 characters and terminates it. A null text leaves just the
  // prefix.
  std::snprintf(out, sizeof out, "%s%s", prefix, text ? text : "");
}

}  // namespace

void ApplyFlowSettings(const CFlowTables& tables, const char* label) {
  tables.Settings(label, [](const char* flag, std::int32_t value) {
    // The debug line is written even without a flag store. ChooseRow passes a node name as the
    // label, Replay a scene label.
    LogFile("%s %d\n", flag, value);
    if (g_pFlag) g_pFlag->SetGlobal(flag, value);
  });
}

CFlowScreen::PieceView::~PieceView() {
  // Slots for which no text was made are still null and are skipped.
  for (IText*& t : texts)
    if (t) {
      IText::Destroy(t);
      t = nullptr;
    }
}

CFlowScreen::CFlowScreen() {
  if (CNode* root = GetRenderNodes().mainRoot) {
    root->AddChild(&screenNode_);
    root->AddChild(&secondNode_);
  }
}

CFlowScreen::~CFlowScreen() {
  // The views go while chartRoot_, the parent of their nodes, still exists. The two root nodes
  // then leave the render tree before the members themselves are destroyed. Without a main root in
  // the constructor they have no parent, hence the check.
  views_.clear();
  tables_.Release();
  for (CNode* n : {&screenNode_, &secondNode_})
    if (n->parent()) n->parent()->RemoveChild(n);
}

void CFlowScreen::SetPicture(std::size_t i, const char* name) {
  PieceView& v = *views_[i];
  char path[160];
  std::snprintf(path, sizeof path, "%s%s.dat", kResource, name);
  // The last name is kept per piece, so the refresh functions can run over the whole chart and
  // load just the pictures that changed. A new view holds "", so its first real name loads.
  if (std::strcmp(v.pictureName, name) == 0) return;
  std::snprintf(v.pictureName, sizeof v.pictureName, "%s", name);
  v.picture->Load(path, true, false);
}

// Lines and corners show their lit or unlit picture by the flag of their piece; nodes and icons
// are left alone. BuildChart relies on this for the first picture of lines and corners.
void CFlowScreen::RefreshLights() {
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const FlowPiece& p = pieces_[i];
    const bool on = FlagSet(p.lightFlag);
    if (p.kind == kFlowLine) SetPicture(i, on ? "line_tate_on" : "line_tate_off");
    if (p.kind == kFlowCorner) SetPicture(i, on ? "line_kado_on" : "line_kado_off");
  }
}

void CFlowScreen::RefreshIcons() {
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const FlowPiece& p = pieces_[i];
    // This needs the icon kinds to stay at the end of the kind order, from kFlowKey1 up.
    // BuildChart splits icons from nodes with the same comparison.
    if (p.kind < kFlowKey1) continue;
    views_[i]->picture->visible = FlowIconVisible(p, &FlagSet) ? 1 : 0;
    SetPicture(i, FlowIconPicture(p, &FlagSet));
  }
}

// Rebuilds pieces_ and views_ together, since the rest of the class uses one index for both. The
// flags are read here: whether a node is open stays fixed until the next build, while lights and
// icons can be refreshed later.
void CFlowScreen::BuildChart() {
  views_.clear();
  std::int32_t cursor = -1;
  const char* point = g_pRuredGame ? g_pRuredGame->GetFlowPoint() : "";
  pieces_ = BuildFlowChart(tables_, &FlagSet, point, &cursor);
  if (cursor >= 0) {
    view_.cursor = cursor;
    view_.cursorX = pieces_[cursor].x;
    view_.cursorY = pieces_[cursor].y;
  } else {
    // No node at the flow point: the cursor stays at (5, 1) on the first
    // piece, when that is a node (a line or corner cannot be chosen).
    view_.cursor = !pieces_.empty() && pieces_[0].kind == kFlowNode ? 0 : -1;
  }
  IKanji* font = FontByName("kanji");
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const FlowPiece& p = pieces_[i];
    auto v = std::make_unique<PieceView>();
    if (p.kind == kFlowCorner) v->picture = std::make_unique<CSprite91>();
    else v->picture = std::make_unique<CSprite1>();
    chartRoot_.AddChild(v->picture.get());
    // The view is stored before its pictures are set because SetPicture looks it up as views_[i].
    // Views live on the heap so that the node addresses given to AddChild stay valid when the
    // vector grows.
    views_.push_back(std::move(v));
    PieceView& view = *views_.back();
    if (p.kind == kFlowLine || p.kind == kFlowCorner) continue;
    if (p.kind >= kFlowKey1) {
      view.picture->drawOrder = 252;
      continue;
    }
    chartRoot_.AddChild(&view.group);
    view.group.AddChild(&view.window);
    view.group.AddChild(&view.rowMarker);
    view.window.Load("bg/MiniGame/flow/resource/window.dat", true, false);
    view.rowMarker.Load("bg/sprite/left.dat", true, false);
    view.picture->drawOrder = 251;
    view.group.drawOrder = 251;
    const FlowDescription* d = p.description;
    view.group.visible = p.open ? 1 : 0;
    // A closed node, or one without a description, gets the "hanena" picture in place of its own.
    SetPicture(i, p.open && d ? d->picture : "hanena");
    if (!d || !font) continue;
    const std::int32_t box[4] = {0, 0, 400, font->LineHeight()};
    auto makeText = [&](int slot, const char* text) {
      IText* t = IText::Create();
      if (!t) return;
      t->Init(box, this, font, 0);
      view.group.AddChild(t->GetNode());
      t->SetText(text, 0, -1, 1, 0);
      view.texts[slot] = t;
    };
    // Slot 0 is the title and slot k + 1 belongs to scene k. A scene labelled "none" leaves its
    // slot null, as does a failed Create, and UpdateView passes over null slots.
    makeText(0, d->title);
    for (std::size_t k = 0; k < d->scenes.size(); ++k)
      if (std::strcmp(d->scenes[k].label, "none") != 0) makeText(static_cast<int>(k) + 1, d->scenes[k].text);
  }
  RefreshLights();
  RefreshIcons();
}

// Keeps the index and the grid position of the cursor in step. The index must be a valid one. The
// camera is not touched here; UpdateView picks up the new position as its target.
void CFlowScreen::MoveTo(std::int32_t index) {
  view_.cursor = index;
  view_.cursorX = pieces_[index].x;
  view_.cursorY = pieces_[index].y;
}

// Derives the positions of the chart sprites from view_ and the pieces, so callers change view_
// and then call this. With easing it also moves the camera; the zoom loops pass false because they
// set the camera themselves.
void CFlowScreen::UpdateView(bool easing) {
  const bool described = FlagSet("$NOVEL_ED_AD1") || FlagSet("$NOVEL_ED_A1") || FlagSet("$NOVEL_ED_B1") ||
                         FlagSet("$NOVEL_ED_BD1");
  description_.enabled = described ? 1 : 0;
  description_.sprite.visible = described ? 1 : 0;
  FlowView& v = view_;
  const float s = v.spacing;
  const float x = static_cast<float>(v.cursorX), y = static_cast<float>(v.cursorY);
  cursor_.x = x * s - 74;
  cursor_.y = y * s - 76;
  marker_.x = x * s - 40;
  marker_.y = y * s - 100;
  if (easing) {
    // Zoomed in, the camera is tied to the cursor node. At column 5 and spacing 300 the target x
    // is 5.5 * 300 = 1650, the same end point ZoomNode uses, so there is no jump after the zoom.
    // Each frame covers 0.3 of the distance: 100 units become 70, then 49.
    if (v.zoomState != 0) {
      v.freeScroll = false;
      v.targetX = (x + 0.5f) * s;
      v.targetY = y * s;
      v.cameraX += 0.3f * (v.targetX - v.cameraX);
      v.cameraY += 0.3f * (v.targetY - v.cameraY);
    } else {
      // In the overview just y moves. The target follows the cursor until the player scrolls
      // freely; then Main sets it.
      if (!v.freeScroll) v.targetY = y * s;
      v.cameraY += 0.3f * (v.targetY - v.cameraY);
    }
  }
  const float cx = v.cameraX + v.offsetX, cy = v.cameraY;
  // The half extents shrink as the zoom grows: 1200 by 680 units at zoom 0.8, 640 wide at 1.5. The
  // larger y comes first because y grows downward on the chart.
  chartRoot_.SetView(cx - 960 / v.zoom, cx + 960 / v.zoom, cy + 544 / v.zoom, cy - 544 / v.zoom);
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const FlowPiece& p = pieces_[i];
    PieceView& pv = *views_[i];
    CSprite1& pic = *pv.picture;
    const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
    switch (p.kind) {
      case kFlowNode: {
        pic.x = px * s - 60;
        pic.y = py * s - 60;
        const bool list = v.zoomState == 2;
        // Each row adds 30 units, so three texts give 30 * 3 + 80 = 170. Without the list the
        // window is just high enough for the title.
        const float height = list && p.textCount > 1 ? 30.0f * p.textCount + 80 : 80.0f;
        // The window follows displayState, not zoomState, so that it disappears at the start of a
        // zoom out and not at its end.
        pv.group.visible = (v.displayState == 1 || v.displayState == 2) && p.open &&
                           static_cast<std::int32_t>(i) == v.cursor;
        pv.window.x = (px + 0.5f) * s - 60;
        pv.window.y = py * s - 60;
        pv.window.SetSizeF(400, height);
        // Row offsets in grid units: the title, then up to four scenes. At spacing 300 a step of
        // 0.1 is the 30 units by which the window grows per text.
        static const float kRows[5] = {0.1f, 0.3f, 0.4f, 0.5f, 0.6f};
        for (int k = 0; k < 5; ++k) {
          if (!pv.texts[k]) continue;
          pv.texts[k]->SetVisible(k == 0 || list ? 1 : 0);
          pv.texts[k]->SetLayerPosition((px + 0.65f) * s - 60, (py + kRows[k]) * s - 60);
        }
        pv.rowMarker.visible = list ? 1 : 0;
        // The marker follows the text rows with a small shift: row 1 gives 0.305 and row 2 gives
        // 0.405, against 0.3 and 0.4 for the texts.
        const float r = v.row == 0 ? 0.104f : (v.row - 1) * 0.1f + 0.305f;
        pv.rowMarker.x = (px + 0.6f) * s - 70;
        pv.rowMarker.y = (py + r) * s - 60;
        break;
      }
      case kFlowLine:
        pic.x = px * s - 16;
        // A line may run up or down, so the smaller y is the top and the height is the absolute
        // difference. From y 4 to y2 2 at spacing 150 it starts at 300 and is 300 high.
        pic.y = std::fmin(py, static_cast<float>(p.y2)) * s;
        pic.SetSizeF(32, std::fabs(static_cast<float>(p.y2) - py) * s);
        break;
      case kFlowCorner:
        // The sprite overlaps the grid a little at both ends. For x 5, length 2 and spacing 150 it
        // starts at 446 and is 312 wide. Bit 0 mirrors it sideways; bit 1 mirrors it vertically
        // and also raises it by 28 units.
        pic.x = (px - static_cast<float>(p.length)) * s - 4;
        pic.y = (p.bits & 2) ? py * s - 20 : py * s + 8;
        pic.flipHorizontal = (p.bits & 1) ? 1 : 0;
        pic.flipVertical = (p.bits & 2) ? 1 : 0;
        pic.SetSizeF(std::fabs(static_cast<float>(p.length)) * s + 12, s);
        break;
      default: {
        // The remaining kinds are the icons, placed around their node: the two keys on the right,
        // the others on the left, and the second of each pair lower.
        const bool right = p.kind == kFlowKey1 || p.kind == kFlowKey2;
        const bool lower = p.kind == kFlowKey2 || p.kind == kFlowLock2;
        pic.x = px * s + (right ? 32 : -110);
        pic.y = py * s + (lower ? 0 : -100);
        break;
      }
    }
  }
}

void CFlowScreen::ZoomNode(FrameFunction hook, bool in) {
  ScreenSound(":SE_COM_GAME_TRADE");
  FlowView& v = view_;
  if (!in) v.displayState = 0;
  const float fromX = v.cameraX, fromY = v.cameraY;
  // Zooming out returns to x = 750, the middle column at which Main starts the camera, while y
  // stays with the cursor.
  const float toX = in ? (v.cursorX + 0.5f) * kCloseSpacing : kWideSpacing * 5;
  const float toY = in ? v.cursorY * kCloseSpacing : v.cursorY * kWideSpacing;
  for (int i = 0; i <= 15; ++i) {
    // Two weights are needed. Zoom and spacing run between fixed ends, so w goes backward on the
    // way out, while the camera starts from wherever it is and m runs forward both times.
    const float w = in ? i / 15.0f : 1.0f - i / 15.0f;
    const float m = i / 15.0f;
    v.zoom = Lerp(0.8f, 1.5f, w);
    v.spacing = Lerp(kWideSpacing, kCloseSpacing, w);
    v.offsetX = Lerp(0.0f, 0.5f, w);
    v.k1 = Lerp(0.065f, 0.035f, w);
    v.k2 = Lerp(0.06f, 0.03f, w);
    v.cameraX = Lerp(fromX, toX, m);
    v.cameraY = Lerp(fromY, toY, m);
    UpdateView(false);
    WaitFrame(hook, 16);
  }
  if (in) {
    v.zoomState = 1;
    v.displayState = 1;
    SetStickDirections(true);
  } else {
    v.zoomState = 0;
  }
}

void CFlowScreen::ZoomList(FrameFunction hook, bool open) {
  ScreenSound(":SE_COM_GAME_TRADE");
  FlowView& v = view_;
  // displayState changes before the animation and zoomState after it. The scene rows depend on
  // zoomState, so they appear once the list is fully open and stay until it is fully closed.
  v.displayState = open ? 2 : 1;
  for (int i = 0; i <= 10; ++i) {
    // The cube makes the zoom start slowly: halfway through, w is 0.125 and an opening list is
    // just at zoom 1.6.
    const float w = static_cast<float>(std::pow(i / 10.0, 3.0));
    v.zoom = open ? Lerp(1.5f, 2.3f, w) : Lerp(2.3f, 1.5f, w);
    UpdateView(false);
    WaitFrame(hook, 16);
  }
  v.zoomState = open ? 2 : 1;
  if (open) v.row = 0;
}

// Goes one level deeper per press. A closed node can be zoomed in on, but its list does not open.
void CFlowScreen::Decide(FrameFunction hook) {
  switch (view_.zoomState) {
    case 0:
      ZoomNode(hook, true);
      break;
    case 1:
      if (view_.cursor >= 0 && pieces_[view_.cursor].open) ZoomList(hook, true);
      else ScreenSound("SE_SYS_NO_SELECT");
      break;
    default:
      ChooseRow(hook);
      break;
  }
}

void CFlowScreen::ChooseRow(FrameFunction hook) {
  if (view_.cursor < 0) return;
  const FlowPiece& node = pieces_[view_.cursor];
  const FlowDescription* d = node.description;
  if (!d) return;
  if (g_pSound) {
    g_pSound->StopStream(290);
    g_pSound->StopBGM(290);
  }
  WaitFrames(hook, 30, 16);
  // The list was opened on an open node, but a press of the pointer can move the cursor to a
  // closed one while the list state lasts, so the node is tested again.
  if (!node.open) return;
  // The scene of the row: row k >= 1 is the k-th scene with a text.
  const FlowScene* scene = nullptr;
  if (view_.row > 0) {
    std::int32_t k = 0;
    // Counting skips scenes labelled "none". With the labels a, none, b, row 2 is b.
    for (const FlowScene& s : d->scenes)
      if (std::strcmp(s.label, "none") != 0 && ++k == view_.row) {
        scene = &s;
        break;
      }
    if (!scene) return;
  }
  views_[view_.cursor]->rowMarker.Load("bg/sprite/left_p.dat", true, false);
  LayerFadeOut(10, 15);
  if (g_pRuredGame) g_pRuredGame->SetScriptByteA(1);
  g_ReadMode = 0;
  if (!scene) {
    g_FlowChartBytes[0] = 1;
    // The order matters: the node's settings go into the flags first, so that the snapshot taken
    // below already contains them, and the jump request is complete before the restart.
    ApplyFlowSettings(tables_, node.name);
    CopyField(g_FlowJump.script, "~", d->script);
    CopyField(g_FlowJump.label, "", d->startLabel[0] ? d->startLabel : "START");
    g_FlowJump.playMode = static_cast<std::uint8_t>(g_pRuredGame ? g_pRuredGame->GetEffectivePlayMode() : 0);
    LogFile("## %s %s\n", d->debugText, g_FlowJump.label);
    if (g_pFlag) g_pFlag->Snapshot();
    StoreCurrent();
    RestartFromChart();
  }
  Replay(hook, *d, *scene);
}

// Plays one scene on top of the suspended chart. The script context and the layer state are saved,
// the room is emptied, the chart nodes are hidden, and after the run all of this is put back in
// turn. A change to one half needs its partner in the other.
void CFlowScreen::Replay(FrameFunction hook, const FlowDescription&, const FlowScene& scene) {
  DirectorLinks& links = GetDirectorLinks();
  if (g_pGuide) g_pGuide->CloseMenu();
  if (g_pSound) {
    g_pSound->StopBGM(0);
    g_pSound->StopStream(0);
    g_pSound->FadeOutEffects(0);
  }
  if (g_pEPU) g_pEPU->WaitIdle(hook);
  WaitFrame(hook, 16);
  ApplyFlowSettings(tables_, scene.label);
  CopyField(g_FlowJump.script, "~", scene.script);
  CopyField(g_FlowJump.label, "", scene.startLabel);
  g_FlowJump.playMode = static_cast<std::uint8_t>(g_pRuredGame ? g_pRuredGame->GetEffectivePlayMode() : 0);
  char script[5] = {};
  // Takes the first four characters, the "~" included, so "~abcde" becomes "~abc". The zeroed
  // fifth byte terminates it, and strnlen stops at the end of a shorter name.
  std::memcpy(script, g_FlowJump.script, strnlen(g_FlowJump.script, 4));
  if (g_pRender) g_pRender->SaveLayerState(1);
  if (g_pRuredGame) g_pRuredGame->SetNoise(0, 0, 0);
  if (g_pEPU) {
    g_pEPU->SuspendContext();
    g_pEPU->LoadScriptByName(script);
  }
  if (g_pFlag) g_pFlag->ClearLocal();
  if (g_pRoomSet1) g_pRoomSet1->Reset(0);
  if (g_pRoomSet2) g_pRoomSet2->Reset(1);
  if (g_ClearRoomCharacters) g_ClearRoomCharacters();
  if (g_pScene) g_pScene->Clear();
  if (g_pCarryItem) g_pCarryItem->Clear();
  if (g_pPalette) {
    g_pPalette->SetEnabled(8, 1);
    g_pPalette->SetEnabled(9, 1);
  }
  ClearBothSpriteManagers();
  if (links.charactersHideWindows) links.charactersHideWindows(0, 1);
  if (g_pQuestion) g_pQuestion->HideMenu();
  if (PlayMode() == 0 && links.charactersMode) links.charactersMode(true);
  if (g_pRoomSet1) g_pRoomSet1->RaiseLevel();
  if (g_pRoomSet2) g_pRoomSet2->RaiseLevelAny();
  if (g_pRuredGame) g_pRuredGame->LeaveEscape(0);
  screenNode_.visible = 0;
  secondNode_.visible = 0;
  // Both bytes are 1 while the scene runs. Byte 1 falls as soon as the script returns, byte 2 only
  // after the room and the sprites are cleaned up.
  g_FlowChartBytes[2] = 1;
  g_FlowChartBytes[1] = 1;
  if (g_pEPU) {
    char label[160];
    // The script prefix and the scene label are joined with a dot, as in "~abc.S1". The call
    // requested next uses the start label from g_FlowJump instead.
    std::snprintf(label, sizeof label, "%s.%s", script, scene.label);
    g_pEPU->Run(label, 2, 0, hook);
    g_pEPU->RequestCall(g_FlowJump.script, g_FlowJump.label);
    g_pEPU->Resume(hook);
    g_pEPU->PopScriptFrame();
    g_pEPU->RestoreContext();
  }
  g_FlowChartBytes[1] = 0;
  screenNode_.visible = 1;
  secondNode_.visible = 1;
  if (g_pRender) g_pRender->RestoreLayerState(1);
  // Nothing in this class sets backAllowed_ to 1 again, so the one place in Main that sets leave_
  // is out of reach from here on.
  back_.disabled = 1;
  back_.Show(false);
  backAllowed_ = 0;
  // The scene left the two picture sprites in its own order: the back one
  // goes under the front one again.
  RenderNodes& pictures = GetRenderNodes();
  if (pictures.previousPicture) pictures.previousPicture->drawOrder = 30;
  if (pictures.currentPicture) pictures.currentPicture->drawOrder = 40;
  ClearBothSpriteManagers();
  for (IRoomSet* set : {g_pRoomSet1, g_pRoomSet2})
    if (set) set->SetBright(0);
  if (g_pRoomSet1) {
    g_pRoomSet1->ResetColor();
    g_pRoomSet1->RaiseLevel();
  }
  g_FlowChartBytes[2] = 0;
  if (links.charactersMode) links.charactersMode(false);
  // The scene's settings changed flags, so icons and lights are read again. The chart itself is
  // not rebuilt.
  RefreshIcons();
  RefreshLights();
  if (g_pRender) g_pRender->ResetPictureLayers();
}

// Takes a chart y in grid units and gives the row there, or -1. Row k covers the span above (k -
// 1) * 0.1 + 0.09, up to and including 0.1 more, so neighbours do not overlap: 0.2 below the node
// is row 2. The gap between title and first scene hits nothing.
std::int32_t CFlowScreen::HitRow(float cy, const FlowPiece& node) const {
  const float d = cy - static_cast<float>(node.y);
  if (d > -0.09f && d <= -0.03f) return 0;
  for (std::int32_t k = 1; k < node.textCount; ++k)
    if (d > (k - 1) * 0.1f + 0.09f && d <= (k - 1) * 0.1f + 0.19f) return k;
  return -1;
}

// Returns true when the press should act like A. rowPressed tells Main to ignore dragging and the
// A and B buttons in this frame. The first press on another row or node just selects it; a press
// on the selected one confirms.
bool CFlowScreen::PointerStep(FrameFunction, bool* rowPressed) {
  const PadStateRecord& pad = PadState;
  *rowPressed = false;
  if (pad.pressX < 0 || pad.pressY < 0) return false;
  FlowView& v = view_;
  const float s = v.spacing;
  // Turns screen pixels into grid units: distance from the screen centre, doubled and divided by
  // the zoom, plus camera and offsets, over the spacing. In the overview a press at x 480 with the
  // camera at 750 gives (750 + 9.75) / 150 = 5.065.
  const float cx = ((pad.pressX - 480) * 2 / v.zoom + v.offsetX + v.cameraX + v.k1 * s) / s;
  const float cy = ((pad.pressY - 272) * 2 / v.zoom + v.k2 * s + v.cameraY) / s;
  if (v.zoomState == 2 && v.cursor >= 0) {
    const FlowPiece& node = pieces_[v.cursor];
    const float dx = cx - static_cast<float>(node.x);
    const std::int32_t row = dx >= 0 && dx <= 1 ? HitRow(cy, node) : -1;
    if (row >= 0) {
      *rowPressed = true;
      if (row == v.row) return true;
      v.row = row;
      return false;
    }
  }
  // The reach is a fixed 51 chart units, which is 0.34 of a grid step in the overview and 0.17
  // when zoomed in.
  const float reach = 0.17f * kCloseSpacing / s;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const FlowPiece& p = pieces_[i];
    if (p.kind != kFlowNode) continue;
    if (std::fabs(cx - p.x) >= reach || std::fabs(cy - p.y) >= reach) continue;
    if (static_cast<std::int32_t>(i) != v.cursor) {
      MoveTo(static_cast<std::int32_t>(i));
      return false;
    }
    return true;
  }
  *rowPressed = true;  // a press on empty chart: no dragging this frame
  return false;
}

std::int32_t CFlowScreen::Main(FrameFunction hook, std::int32_t, std::int32_t, std::int32_t) {
  drawStep_.Open();
  // The play mode is remembered here and given back after the loop, since a replay may change it.
  const std::int32_t playMode = PlayMode();
  tables_.Load();
  FlowDefaults();
  if (g_pCarryItem) g_pCarryItem->SetEnabled(0);
  screenNode_.AddChild(&chartRoot_);
  BuildChart();
  result_ = 0;
  if (g_pRender) {
    g_pRender->ResetBackgroundLayers();
    const std::int32_t origin[2] = {0, 0};
    ClearBothSpriteManagers();
    g_pRender->SetLayerPoint(8, 3, origin);
  }
  background_.SetName("bg", false);
  description_.SetName("icon_description", false);
  chartRoot_.AddChild(&cursor_);
  chartRoot_.AddChild(&marker_);
  cursor_.Load("bg/MiniGame/flow/resource/cursor.dat", true, false);
  marker_.Load("bg/MiniGame/flow/resource/genzaiti.dat", true, false);
  marker_.drawOrder = 252;
  back_.SetName("back", false);
  back_.icon.Set("key_b", 928, 457);
  RaiseRoomLevels(10);
  FlowView& v = view_;
  // Camera and target start equal, so the chart does not glide into place on the first frames.
  v.cameraX = v.targetX = 5 * v.spacing;
  v.cameraY = v.targetY = v.cursorY * v.spacing;
  const bool secondPart = FlagSet("$FLAG_FLOW_OPEN1");
  leave_ = 0;
  while (!leave_) {
    const PadStateRecord& pad = PadState;
    // In the node state the stick works as direction buttons. Elsewhere it has to stay analog,
    // because its value drives the scrolling below.
    SetStickDirections(v.zoomState == 1);
    if (!v.freeScroll) {
      if (v.zoomState != 1 && (pad.leftY != 0 || pad.rightY != 0)) {
        v.freeScroll = true;
      } else if (v.displayState == 2) {
        const std::int32_t texts = v.cursor >= 0 ? pieces_[v.cursor].textCount : 1;
        if ((pad.repeat & kPadUp) && v.row > 0) --v.row;
        else if ((pad.repeat & kPadDown) && v.row < texts - 1) ++v.row;
      } else {
        // Right wins over left and down over up when both are held. Down is +1, as y grows
        // downward.
        const std::int32_t dx = (pad.repeat & kPadRight) ? 1 : (pad.repeat & kPadLeft) ? -1 : 0;
        const std::int32_t dy = (pad.repeat & kPadDown) ? 1 : (pad.repeat & kPadUp) ? -1 : 0;
        if (dx != 0 || dy != 0) {
          const std::int32_t found = FindFlowNode(pieces_, v.cursorX, v.cursorY, dx, dy);
          if (found >= 0) {
            MoveTo(found);
            ScreenSound(":SE_SYS_CLICK");
          }
        }
      }
    }
    if (v.freeScroll) {
      const float stick = pad.leftY != 0 ? pad.leftY : pad.rightY;
      v.targetY = ClampFlowCameraY(v.targetY + 60 * stick, secondPart);
      // A direction press ends free scrolling and does nothing else in this frame; the camera then
      // eases back to the cursor.
      if (pad.repeat & kPadDirections) v.freeScroll = false;
    }
    bool rowPressed = false;
    const bool pressed = PointerStep(hook, &rowPressed);
    if (v.zoomState == 0 && !rowPressed) {
      if (pad.pointerY >= 0 && pad.pointerX >= 0) {
        v.freeScroll = true;
        if (v.previousPointerY >= 0)
          v.targetY = ClampFlowCameraY(v.targetY + 6.0f * (v.previousPointerY - pad.pointerY), secondPart);
        v.previousPointerY = pad.pointerY;
      } else {
        v.previousPointerY = -1;
      }
    }
    if (pressed || (!rowPressed && (pad.triggered & kPadA))) {
      if (!pressed) v.freeScroll = false;
      Decide(hook);
    } else if (!rowPressed && (PadState.triggered & kPadB)) {
      if (v.zoomState == 1) ZoomNode(hook, false);
      else if (v.zoomState == 2) ZoomList(hook, false);
    }
    // The zooms above let frames pass, so this reads the pad state of a later frame, and the B
    // press that zoomed out does not also leave the screen.
    if (backAllowed_ && back_.HitTest((PadState.triggered & kPadB) != 0, false)) {
      back_.flash = 10;
      if (back_.disabled) {
        ScreenSound("SE_SYS_NO_SELECT");
      } else {
        SetStickDirections(true);
        leave_ = 1;
        break;
      }
    }
    UpdateView(true);
    WaitFrame(hook, 16);
  }
  ScreenSound("SE_SYS_CANCEL");
  LayerFadeOut(10, 15);
  if (g_pRuredGame) g_pRuredGame->SetPlayMode(playMode, 0, 0, 1);
  ClearBothSpriteManagers();
  return result_;
}

void CFlowScreen::Draw() {
  background_.Sync();
  description_.Sync();
  // The flash set to 10 by Main is counted down once per draw.
  if (back_.flash > 0) --back_.flash;
  back_.Sync();
}

// The tag has to match the one Destroy hands to the heap.
IGameScreen* CFlowScreen::Create() { return TaggedHeapCreate<CFlowScreen>("CFlowScreen"); }

void CFlowScreen::Destroy(IGameScreen* screen) { TaggedHeapDestroy(screen, "CFlowScreen"); }

/*
 * Changes and moves the background pictures of two layers. The CBG commands only store what is
 * wanted in a CRenderBG; its Update then runs the change frame by frame through waiting, loading
 * and transition, and steps any slide. On the main layer the new and old pictures are the render
 * nodes' currentPicture and previousPicture, swapped at each change. Picture, Fill and Slide also
 * write what they do into the background records. Init must run before the commands, since it
 * gives the layers their channels.
 */
#include "game/bg/bg.h"

#include <cstdio>
#include <cstring>

#include "framework/system/log.h"
#include "game/bg/interpolate_step.h"
#include "game/render/render.h"
#include "ruz/tagged_heap.h"

IBG* g_pBG = nullptr;

namespace {

// A change need not spend a frame in each step: kStart falls into kWaitScript, and only a named
// picture on a main channel passes through kLoading.
enum Step : std::int16_t { kStart = 0, kWaitScript = 1, kLoading = 2, kTransition = 3 };

// The draw order a change gives the new picture; the previous picture goes
// one below when it has the same order.  Unknown orders change nothing.
void ApplyOrder(std::int32_t order) {
  static const std::int32_t kOrders[3] = {40, 210, 310};
  if (order < 0 || order > 2) return;
  RenderNodes& n = GetRenderNodes();
  if (!n.currentPicture || !n.previousPicture) return;
  n.currentPicture->drawOrder = kOrders[order];
  if (n.previousPicture->drawOrder == kOrders[order]) n.previousPicture->drawOrder = kOrders[order] - 1;
}

// Red sits in the lowest five bits. Each part moves to the top of its byte, so 31 becomes 248, and
// alpha is set to 255: 0x7FFF gives 0xFFF8F8F8.
std::uint32_t ExpandRgb555(std::uint16_t c) {
  const std::uint32_t r = (c & 0x1Fu) << 3, g = ((c >> 5) & 0x1Fu) << 3, b = ((c >> 10) & 0x1Fu) << 3;
  return r | (g << 8) | (b << 16) | 0xFF000000u;
}

bool EndingExists() {
  IFlowLinks* f = GetGameLinks().flow;
  return f && f->EndingExists();
}

}  // namespace

// ---- layers ----

bool CRenderBG::MainChannel() const { return ChannelInMainLayer(channel); }

void CRenderBG::Update() {
  if (running() && RunChange()) {
    SetRunning(false);
    SetStep(kStart);
  }
  if (mover.active) StepMover();
  // While loading is set the pictures keep their last coordinates. Otherwise the old picture would
  // jump, because the start of a change has already zeroed the scroll.
  if (!loading && ChannelInMainLayer(homeChannel)) PlacePictures();
}

// Advances the change as far as it can go in this frame. False means call again next frame; true
// means the change is over and Update may reset the step.
bool CRenderBG::RunChange() {
  RenderNodes& n = GetRenderNodes();
  switch (step()) {
    case kStart:
      orderStart = order;
      started = 1;
      loading = 1;
      slideDirection = 0;
      endingPresent = EndingExists() ? 1 : 0;
      scroll[0] = scroll[1] = 0;
      roomView = 0;
      SetStep(kWaitScript);
      // fall through
    case kWaitScript: {
      // Holds the change back until the message count saved by StartChange has passed, so the old
      // picture stays until then.
      if (!gamelinks::StepPassed(scriptStep)) return false;
      if (g_pRender) g_pRender->ClearLayerMode(channel);
      if (MainChannel()) {
        // The visible picture becomes the previous one and remains on screen, while the sprite
        // that takes its place is made transparent below and then filled or loaded.
        std::swap(n.currentPicture, n.previousPicture);
        sprite = n.currentPicture;
      }
      if (channel == 8 || channel == 10) ApplyOrder(order);
      CSprite1* current = MainChannel() ? n.currentPicture : nullptr;
      if (current) current->alpha = 0.0f;
      if (fill) {
        if (current) {
          current->AttachScreen(ExpandRgb555(fillColour));
          current->alpha = 0.0f;
        }
      } else if (pictureName[1] == '#') {
        // A '#' as second character asks for a room view instead of a picture. The view's name
        // starts at the seventh character: "a#bcdeRoom" is shown as "@Room".
        if (IFlowLinks* f = GetGameLinks().flow) {
          char view[kPictureNameSize + 1];
          std::snprintf(view, sizeof view, "@%s", std::strlen(pictureName) > 6 ? pictureName + 6 : "");
          f->ShowRoomView(view);
        }
        roomView = 1;
      } else if (current) {
        current->StartBackgroundLoad(pictureName);
        SetStep(kLoading);
        // Runs the loading step at once, so a load that is already complete costs no extra frame.
        return RunChange();
      }
      break;
    }
    case kLoading: {
      // Needs no null check: this step is entered only after the load was started on a current
      // picture.
      CSprite1* current = n.currentPicture;
      if (current->IsLoading()) return false;
      current->SwapInLoaded();
      // A scene picture has no definition: the placement a room view's
      // definition left in this sprite (its x of 117) must not shift it.
      current->offsetX = current->offsetY = 0.0f;
      current->alpha = 0.0f;
      current->monochromeEffect = g_pRender && g_pRender->IsMonochrome() ? 1 : 0;
      // A picture wider than it is high slides along x, any other along y, square ones included.
      // slideStart is the first offset on that axis.
      if (current->width > current->height) {
        scroll[0] = slideStart;
        scroll[1] = 0;
        slideDirection = 1;
      } else {
        scroll[0] = 0;
        scroll[1] = slideStart;
        slideDirection = 2;
      }
      break;
    }
    case kTransition:
      if (!RunTransition()) return false;
      return FinishChange(), true;
    default:
      return true;
  }
  loading = 0;
  // Keeps PlacePictures from moving the old picture to the new one's scroll while both are
  // visible.
  keepPrevious = 1;
  if (transition != 0) {
    transitionStep = 0;
    SetStep(kTransition);
    // The first transition frame is drawn now. With a frame count of 0 or less the transition is
    // over at once and the change finishes here.
    if (!RunTransition()) return false;
  }
  FinishChange();
  return true;
}

// Brings the layer to its final state, whichever way the change ended: the new picture opaque, the
// old one released and the draw order applied again.
void CRenderBG::FinishChange() {
  RenderNodes& n = GetRenderNodes();
  if (channel == 8 || channel == 10) ApplyOrder(order);
  if (MainChannel()) {
    if (n.currentPicture) n.currentPicture->alpha = 1.0f;
    if (n.previousPicture) n.previousPicture->Release();
  }
  keepPrevious = 0;
  orderCurrent = order;
  // Transition 2 is left out because Picture2 has set the layer's scroll itself, and fills and
  // room views have no picture to line up.
  if (!fill && !roomView && transition != 2 && g_pRender) {
    const std::int32_t zero[2] = {0, 0};
    g_pRender->SetLayerPoint(channel, 2, zero);
    g_pRender->SetLayerPoint(channel, 3, zero);
  }
  // Channel 10 stands for both screens during the change. Once done, the main layer's state is
  // copied to the sub layer and the layer goes back to plain channel 8.
  if (channel == 10) {
    if (g_pBG) g_pBG->CopyMainToSub();
    channel = 8;
  }
}

// Shows frames 0 to frames - 1 and returns true on the call after the last one. That early return
// also keeps the division below from seeing a zero count.
bool CRenderBG::RunTransition() {
  if (transitionStep == 0) {
    frame = 0;
    transitionStep = 1;
  } else {
    ++frame;
  }
  if (frame >= frames) return true;
  // Skipping jumps to the last frame, so the transition ends on the next call.
  if (gamelinks::Skipping()) frame = frames - 1;
  RenderNodes& n = GetRenderNodes();
  const bool main = MainChannel() && n.currentPicture && n.previousPicture;
  if (transition == 1 || transition == 2) {
    if (main) {
      const float t = static_cast<float>(frame) / static_cast<float>(frames);
      // Only the upper picture may fade. If the old one lies on top, it fades out over the opaque
      // new one; otherwise the new one fades in over the old. At frame 15 of 30, t is 0.5 either
      // way.
      if (n.previousPicture->drawOrder > n.currentPicture->drawOrder) {
        n.currentPicture->alpha = 1.0f;
        n.previousPicture->alpha = 1.0f - t;
      } else {
        n.currentPicture->alpha = t;
      }
    }
  } else if (transition == 3) {
    // The level rises from 0 to 255 for patterns up to 2 and to 128 for higher ones.
    wipeLevel = InterpolateStep(0, wipePattern <= 2 ? 255 : 128, frames, frame);
    if (main) n.currentPicture->alpha = 1.0f;
  }
  return false;
}

void CRenderBG::Slide(std::int32_t target, std::int32_t count) {
  // A count of 0 or less becomes 1, since StepMover divides by the duration.
  mover.duration = count > 0 ? count : 1;
  mover.counter = 0;
  mover.startX = scroll[0] * 256;
  mover.startY = scroll[1] * 256;
  // The target is a single number and applies to the axis chosen when the picture was loaded; the
  // other axis returns to 0.
  if (slideDirection == 1) {
    mover.targetX = target * 256;
    mover.targetY = 0;
  } else if (slideDirection == 2) {
    mover.targetX = 0;
    mover.targetY = target * 256;
  }
  mover.startW = mover.targetW = 256 * 256;
  mover.startH = mover.targetH = 192 * 256;
  mover.active = 1;
}

void CRenderBG::Move(const std::int32_t to[4], std::int32_t count) {
  mover.duration = count > 0 ? count : 1;
  mover.counter = 0;
  // Starts from the placement stored by Picture2, not from the current scroll as Slide does.
  mover.startX = placement[0] * 256;
  mover.startY = placement[1] * 256;
  mover.targetX = to[0] * 256;
  mover.targetY = to[1] * 256;
  mover.startW = placement[2] * 256;
  mover.startH = placement[3] * 256;
  mover.targetW = to[2] * 256;
  mover.targetH = to[3] * 256;
  mover.active = 1;
}

void CRenderBG::StepMover() {
  if (gamelinks::Skipping() && mover.counter < mover.duration - 1) mover.counter = mover.duration - 1;
  // Progress in 1/256 units: counter 15 of 60 gives 64. A move from 0 to 100 pixels is then at
  // 25600 * 64 / 256 = 6400, which rounds to 25 pixels.
  const std::int64_t t = std::int64_t{mover.counter} * 65536 / (std::int64_t{mover.duration} * 256);
  auto at = [t](std::int64_t from, std::int64_t to) {
    const std::int64_t v = ((from * (256 - t)) >> 8) + ((to * t) >> 8);
    return static_cast<std::int32_t>((v + 128) >> 8);
  };
  const std::int32_t x = at(mover.startX, mover.targetX);
  const std::int32_t y = at(mover.startY, mover.targetY);
  // Tested before the counter is raised, so the step with counter equal to duration still runs.
  // There t is 256 and the target is met exactly.
  if (mover.counter >= mover.duration) mover.active = 0;
  ++mover.counter;
  scroll[0] = x;
  scroll[1] = y;
  if (!g_pRender) return;
  if (slideDirection == 1) {
    // The two points stay 256 apart along the slide axis: x = 100 gives -156 and 100.
    const std::int32_t a[2] = {x - 256, 0}, b[2] = {x, 0};
    g_pRender->SetLayerPoint(homeChannel, 2, a);
    g_pRender->SetLayerPoint(homeChannel, 3, b);
  } else if (slideDirection == 2) {
    const std::int32_t a[2] = {0, y - 256}, b[2] = {0, y};
    g_pRender->SetLayerPoint(homeChannel, 2, a);
    g_pRender->SetLayerPoint(homeChannel, 3, b);
  } else {
    const std::int32_t p[2] = {x, y};
    g_pRender->SetLayerScroll(homeChannel, p);
  }
}

void CRenderBG::PlacePictures() {
  RenderNodes& n = GetRenderNodes();
  std::int32_t origin[2] = {0, 0};
  // LayerOrigin is reached through the concrete CRender; without one the origin stays 0.
  if (auto* render = dynamic_cast<CRender*>(g_pRender)) {
    origin[0] = render->LayerOrigin(0)[0];
    origin[1] = render->LayerOrigin(0)[1];
  }
  auto place = [&](CSprite1* s) {
    if (!s) return;
    const std::int32_t ox = s->fill ? 0 : origin[0], oy = s->fill ? 0 : origin[1];
    // Scrolling moves the view, so the picture goes the other way: a scroll of 40 puts it at -40.
    // Fills ignore the layer's origin.
    s->x = static_cast<float>(-(scroll[0] + ox));
    s->y = static_cast<float>(-(scroll[1] + oy));
  };
  if (!keepPrevious) place(n.previousPicture);
  place(n.currentPicture);
}

// ---- the module ----

IBG* IBG::Create() {
  CBG* bg = TaggedHeapCreate<CBG>("CBG");
  return bg;
}

void IBG::Destroy(IBG*& bg) { TaggedHeapDestroy(bg, "CBG"); }

CBG::CBG() {
  g_pBG = this;
  GetFrameModules().background = this;
}

CBG::~CBG() {
  // Clears the registration only if it is still this object's, so a module made later keeps its
  // own.
  if (GetFrameModules().background == static_cast<IBackgroundFrame*>(this)) GetFrameModules().background = nullptr;
  if (g_pBG == this) g_pBG = nullptr;
}

void CBG::Init() {
  layers_[0].homeChannel = layers_[0].channel = 8;
  // Reads the render nodes, so the current picture must already exist there for the layer to get
  // it.
  layers_[0].sprite = GetRenderNodes().currentPicture;
  layers_[1].homeChannel = layers_[1].channel = 9;
  layers_[1].sprite = nullptr;
}

CRenderBG* CBG::LayerFor(std::int32_t channel) {
  // Channels 4 to 7 and 9 belong to the sub layer; all others, 10 included, go to the main layer.
  const bool sub = (channel >= 4 && channel <= 7) || channel == 9;
  return &layers_[sub ? 1 : 0];
}

// Prepares a layer for a new change and returns it, or null if none was started. Callers must fill
// in transition, frames and order afterwards, before the next Update. A null name means a fill, so
// callers wanting a picture pass "" instead.
CRenderBG* CBG::StartChange(std::int32_t channel, const char* name) {
  CRenderBG* l = LayerFor(channel);
  // Init gives the sub layer channel 9, so commands aimed at it stop here and have no effect
  // beyond their record.
  if (l->channel == 9) return nullptr;
  char resolved[kPictureNameSize] = {};
  if (name) {
    if (!g_pFileManager) {
      LogPrint("No file manager: the picture %.64s is not shown.\n", name);
      return nullptr;
    }
    // Resolved into a local buffer, so a name that fails leaves the layer's picture name and step
    // untouched.
    if (!g_pFileManager->Resolve(name, resolved, &l->nameFlag)) return nullptr;
  }
  l->scriptStep = gamelinks::MessageCounter();
  std::memcpy(l->pictureName, resolved, sizeof resolved);
  l->channel = channel;
  // Resets fill and wipe from the last change; Fill, Wipe and WipeFill must therefore set theirs
  // after this call.
  l->fill = 0;
  l->wipe = 0;
  l->transitionStep = 0;
  l->SetStep(kStart);
  l->SetRunning(true);
  return l;
}

bool RecordBackgroundCommand(BackgroundRecord records[2], std::int32_t channel, BgRecordKind kind,
                             const BackgroundRecord& command) {
  // Other channels are not recorded, which still counts as success.
  if (channel != 8 && channel != 9 && channel != 10) return true;
  if (kind == BgRecordKind::kPicture && !std::memchr(command.name, 0, sizeof command.name)) {
    LogPrint("Picture name too long for the place data: %.32s...\n", command.name);
    return false;
  }
  // The shared record is about to be overwritten for the main screen alone, so the sub screen
  // first gets its own copy under channel 9.
  if (channel == 8 && records[0].channel == 10) {
    records[1] = records[0];
    records[1].channel = 9;
  }
  // The reverse case: the sub screen gets its own picture, so the shared record now holds for the
  // main screen only.
  if (channel == 9 && records[0].channel == 10) records[0].channel = 8;
  auto write = [&](BackgroundRecord& r) {
    // A slide changes only the offset; the picture or fill recorded before it must survive.
    if (kind == BgRecordKind::kSlide) {
      r.slide = command.slide;
      return;
    }
    r.fill = kind == BgRecordKind::kFill ? 1 : 0;
    r.channel = channel;
    r.fade = command.fade;
    r.order = command.order;
    if (kind == BgRecordKind::kPicture) {
      std::memcpy(r.name, command.name, sizeof r.name);
      r.slide = command.slide;
    } else {
      r.colour = command.colour;
    }
  };
  if (channel == 9) {
    write(records[1]);
  } else {
    write(records[0]);
    if (channel == 10) {
      if (kind == BgRecordKind::kSlide) {
        write(records[1]);
      } else {
        // For both screens the full record is kept in records[0] alone, until a later command for
        // channel 8 copies it over. A slide, in contrast, is written to both.
        records[1].channel = 24;
      }
    }
  }
  return true;
}

void CBG::Picture2(std::int32_t channel, const char* name, std::int32_t count, const std::int32_t where[4]) {
  CRenderBG* l = StartChange(channel, name);
  if (!l) return;
  l->transition = 2;
  l->frames = count;
  l->order = 0;
  l->slideStart = 0;
  if (g_pRender) g_pRender->SetLayerScroll(channel, where);
  // Kept as the starting point for a later Picture2Move.
  std::memcpy(l->placement, where, sizeof l->placement);
}

void CBG::Picture(std::int32_t channel, const char* name, std::int32_t fade, std::int32_t count,
                  std::int32_t slideStart, std::int32_t order) {
  BackgroundRecord command{};
  // snprintf returns the length the whole name needs, so a name that would be cut is refused
  // before anything is changed or recorded.
  if (std::snprintf(command.name, sizeof command.name, "%s", name ? name : "") >=
      static_cast<int>(sizeof command.name)) {
    LogPrint("Picture name too long for the place data: %.32s...\n", name);
    return;
  }
  CRenderBG* l = StartChange(channel, name ? name : "");
  command.fade = fade;
  command.slide = slideStart;
  command.order = order;
  // Recorded even when StartChange returned null, so the sub screen's pictures still reach the
  // records.
  RecordBackgroundCommand(gamelinks::Records(), channel, BgRecordKind::kPicture, command);
  if (!l) return;
  // With a count of 1 or less there is nothing to blend, and transition 0 switches the picture at
  // once.
  l->transition = count > 1 ? fade : 0;
  l->frames = count;
  l->slideStart = slideStart;
  l->order = order;
}

void CBG::Fill(std::int32_t channel, std::uint16_t colour, std::int32_t fade, std::int32_t count,
               std::int32_t order) {
  BackgroundRecord command{};
  command.colour = colour;
  command.fade = fade;
  command.order = order;
  RecordBackgroundCommand(gamelinks::Records(), channel, BgRecordKind::kFill, command);
  CRenderBG* l = StartChange(channel, nullptr);
  if (!l) return;
  l->fill = 1;
  l->fillColour = colour;
  l->transition = count > 1 ? fade : 0;
  l->frames = count;
  l->order = order;
}

void CBG::Slide(std::int32_t channel, std::int32_t target, std::int32_t count) {
  BackgroundRecord command{};
  command.slide = target;
  RecordBackgroundCommand(gamelinks::Records(), channel, BgRecordKind::kSlide, command);
  // Channel 10 slides both layers, while LayerFor would pick only the main one.
  if (channel == 10) {
    for (CRenderBG& l : layers_) l.Slide(target, count);
    return;
  }
  LayerFor(channel)->Slide(target, count);
}

void CBG::Picture2Move(std::int32_t channel, const std::int32_t where[4], std::int32_t count) {
  LayerFor(channel)->Move(where, count);
}

// Unlike Picture, this writes no record, and neither does WipeFill.
void CBG::Wipe(std::int32_t channel, const char* name, std::int32_t pattern, std::int32_t count, std::int32_t order) {
  CRenderBG* l = StartChange(channel, name ? name : "");
  if (!l) return;
  l->wipe = 1;
  l->wipePattern = pattern;
  l->transition = 3;
  l->frames = count;
  l->order = order;
}

void CBG::WipeFill(std::int32_t channel, std::uint16_t colour, std::int32_t pattern, std::int32_t count,
                   std::int32_t order) {
  CRenderBG* l = StartChange(channel, nullptr);
  if (!l) return;
  l->fill = 1;
  l->fillColour = colour;
  l->wipe = 1;
  l->wipePattern = pattern;
  l->transition = 3;
  l->frames = count;
  l->order = order;
}

bool CBG::IsBusy() {
  for (CRenderBG& l : layers_) {
    if (l.running() || l.MoverActive()) return true;
  }
  return false;
}

bool CBG::IsChangePending() {
  for (CRenderBG& l : layers_) {
    // A change is pending from the command until its first step sets started; IsBusy stays true
    // until the change and any movement are done.
    if (l.running() && !l.started) return true;
  }
  return false;
}

void CBG::Update() {
  // The main layer goes first, so a channel 10 change that finishes here has copied its scroll
  // before the sub layer updates in the same frame.
  layers_[0].Update();
  layers_[1].Update();
}

void CBG::CopyMainToSub() {
  CRenderBG& a = layers_[0];
  CRenderBG& b = layers_[1];
  std::memcpy(b.scroll, a.scroll, sizeof a.scroll);
  std::memcpy(b.placement, a.placement, sizeof a.placement);
  b.slideStart = a.slideStart;
  b.orderCurrent = a.orderCurrent;
  b.orderStart = a.orderStart;
}

// Returns the layer's live scroll, so writing through the pointer moves the pictures. Only the
// lowest bit of the index counts: 3 means layer 1.
std::int32_t* CBG::GetPlacement(std::int32_t layer) { return layers_[layer & 1].scroll; }

#include "game/novel/ending.h"

#include <chrono>
#include <cstring>

#include "framework/fiber/frame_services.h"
#include "framework/input/pad.h"
#include "framework/system/log.h"
#include "game/game/flag.h"
#include "game/game/room_set.h"
#include "game/novel/novel_view.h"
#include "game/render/palette.h"
#include "game/render/render.h"
#include "game/sound/sound.h"
#include "game/window/kanji.h"
#include "ruz/tagged_heap.h"

IEnding* g_pEnding = nullptr;

namespace {

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void StopMusic(std::int32_t fadeMs) {
  if (!g_pSound) return;
  g_pSound->StopStream(fadeMs);
  g_pSound->StopBGM(fadeMs);
}

bool FlagSet(const char* name) { return g_pFlag && g_pFlag->Get(name, 0) != 0; }

IKanji* Font(bool small) { return FontByName(small ? "kanji_small" : "kanji"); }

}  // namespace

double (*g_EndingClock)() = &SteadySeconds;
bool (*g_EndingFlag)(const char* name) = &FlagSet;
void (*g_EndingStopMusic)(std::int32_t fadeMs) = &StopMusic;

IEnding* IEnding::Create() {
  CEnding* e = TaggedHeapCreate<CEnding>("CEnding");
  if (!e) return nullptr;
  g_pEnding = e;
  GetFrameModules().ending = e;
  GetFrameModules().destroyEnding = [] { IEnding::Destroy(g_pEnding); };
  GetFrameServices().endingSuspend = [] {
    if (g_pEnding) g_pEnding->Suspend();
  };
  GetFrameServices().endingResume = [] {
    if (g_pEnding) g_pEnding->Resume();
  };
  return e;
}

void IEnding::Destroy(IEnding*& p) {
  // `p` is usually g_pEnding itself: clearing the global first would clear
  // `p` and leave the object alive.
  IEnding* ending = p;
  if (!ending) return;
  if (GetFrameModules().ending == static_cast<CEnding*>(ending)) GetFrameModules().ending = nullptr;
  GetFrameServices().endingSuspend = nullptr;
  GetFrameServices().endingResume = nullptr;
  if (g_pEnding == ending) g_pEnding = nullptr;
  p = nullptr;
  TaggedHeapDestroy(ending, "CEnding");
}

CEnding::CEnding() {
  if (g_pNovelView) g_pNovelView->ResetWindow(false);
  if (g_pPalette) g_pPalette->SetColourMain(225, 0x0C63);
  overlay_.AttachScreen(0xFF000000u);
  overlay_.drawOrder = 1300;
  overlay_.visible = 0;
  overlay_.alpha = 0.0f;
  if (g_pRender && GetRenderNodes().mainRoot) GetRenderNodes().mainRoot->AddChild(&overlay_);
}

CEnding::~CEnding() {
  DeleteBox();
  if (g_pPalette) g_pPalette->SetColourMain(225, 0);
  if (g_pRoomSet1) g_pRoomSet1->SetFull();
  if (g_pRoomSet2) g_pRoomSet2->SetFullAny();
}

void CEnding::Start(const char* label) {
  void* root = staff_.Load("etc/staff.dat");
  const char* begin = static_cast<const char*>(staff_.Block());
  if (!roll_.Take(root, begin, begin + staff_.Capacity(), label)) {
    LogPrint("staff roll %s: not found, the roll ends\n", label ? label : "");
  }
  fade_.skipAllowed = RollMaySkip(label, g_EndingFlag);
}

void CEnding::Update() {
  bool done = false;
  if (fade_.running) done = roll_.Step(*this);
  const std::uint32_t pressed = PadState.triggered;
  if (fade_.Update(done, pressed) && g_EndingStopMusic) g_EndingStopMusic(2000);
  if (fade_.fading) {
    overlay_.visible = 1;
    overlay_.alpha = fade_.opacity;
  }
}

double CEnding::Now() { return g_EndingClock ? g_EndingClock() : 0.0; }

void CEnding::MakeBox() {
  DeleteBox();
  box_ = IText::Create();
  if (!box_) return;
  const std::int32_t rect[4] = {0, 0, 960, 584};
  box_->Init(rect, this, Font(false), 0);
  box_->SetMargins(0, 0);
  box_->SetDoubleBuffer(0);
}

void CEnding::DeleteBox() {
  if (!box_) return;
  box_->Reset(1);
  IText::Destroy(box_);
  box_ = nullptr;
}

void CEnding::ScrollBox(std::int32_t rows) {
  if (box_) box_->Scroll(rows);
}

void CEnding::SetLayerOffset(float x, float y) {
  if (box_) box_->SetLayerOffset(x, y);
}

std::int32_t CEnding::TextWidth(bool small, const char* text) {
  if (!box_) return 0;
  box_->SetFont(Font(small));
  return box_->MeasureLine(text);
}

void CEnding::Print(bool small, std::int32_t x, std::int32_t y, const char* text) {
  if (!box_) return;
  box_->SetFont(Font(small));
  const std::int32_t at[2] = {x, y};
  box_->SetPosition(at);
  box_->SetText(text, 0, -1, 1, 0);
}

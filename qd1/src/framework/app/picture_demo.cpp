/*
 * Plays a short picture, sprite and music sample on top of the title. StartPictureDemo makes the
 * modules, PictureDemoFrame starts the effects at one fixed frame and the slide once the
 * background is idle, and ShutdownPictureDemo releases everything. The frame number must advance
 * by one per call, since the start is tested for equality.
 */
#include "framework/app/picture_demo.h"

#include "framework/fiber/frame_services.h"
#include "framework/file/file_reader.h"
#include "framework/sound/SoundManager.h"
#include "framework/system/log.h"
#include "game/anime/anime.h"
#include "game/anime/sprite_manager.h"
#include "game/bg/bg.h"
#include "game/bg/file_manager.h"
#include "game/sound/sound.h"

namespace {

// When the title has shown a while: the cross-fade, the sprite and the
// music start; the slide follows once the fade has ended.
constexpr int kChangeFrame = 150;
bool g_slid = false;

ISoundManager* g_demoSoundManager = nullptr;

void PauseVoices() {
  if (g_demoSoundManager) g_demoSoundManager->PauseAll();
}
void ResumeVoices() {
  if (g_demoSoundManager) g_demoSoundManager->ResumeAll();
}

}  // namespace

void StartPictureDemo() {
  // Without this picture nothing is made, and the null test in PictureDemoFrame turns each frame
  // into a no-op.
  if (!FileExists("bg/novel/wide.png")) return;
  g_pFileManager = IFileManager::Create();
  g_pBG = IBG::Create();
  for (int i = 0; i < 2; ++i) {
    g_pSpriteManager[i] = ISpriteManager::Create();
    if (g_pSpriteManager[i]) g_pSpriteManager[i]->SetScreenIndex(i);
  }
  g_pAnime = IAnime::Create();
  g_demoSoundManager = ISoundManager::Create();
  if (g_demoSoundManager) {
    ISound::Create(g_demoSoundManager);
    GetFrameServices().soundPauseAll = &PauseVoices;
    GetFrameServices().soundResumeAll = &ResumeVoices;
  }
  if (!g_pFileManager || !g_pBG || !g_pAnime) LogPrint("The picture sample could not be made.\n");
}

void PictureDemoFrame(int frame) {
  if (!g_pBG || !g_pAnime) return;
  if (frame == kChangeFrame) {
    g_pBG->Picture(8, ":wide", 1, 60, 0, 0);
    const std::int32_t start[2] = {60, 420};
    g_pAnime->Create(0, ":star", start, 100);
    // Each row is a time followed by x and y, so the first curve point is (240, 260) at 60.
    const std::int32_t curve[][3] = {{60, 240, 260}, {120, 440, 380}, {180, 640, 180}, {240, 840, 360}};
    for (const auto& p : curve) {
      const std::int32_t at[2] = {p[1], p[2]};
      g_pAnime->CurveTo(":star", p[0], at);
    }
    // The same point as the last curve row, (840, 360) at 240.
    const std::int32_t end[2] = {840, 360};
    g_pAnime->MoveTo(":star", 240, end);
    if (g_pSound) {
      const SoundParams music{110, 2000};
      g_pSound->LoadBGM("bgm/demo");
      g_pSound->PlayBGM(&music);
    }
  }
  // g_slid limits the slide to one run, and IsBusy holds it back until the picture change is over.
  if (frame > kChangeFrame && !g_slid && !g_pBG->IsBusy()) {
    g_pBG->Slide(8, 960, 240);
    g_slid = true;
  }
}

void ShutdownPictureDemo() {
  g_slid = false;
  if (g_pSound) {
    // The hooks are cleared before the sound manager they use is destroyed.
    GetFrameServices().soundPauseAll = nullptr;
    GetFrameServices().soundResumeAll = nullptr;
    ISound::Destroy(g_pSound);
  }
  ISoundManager::Destroy(g_demoSoundManager);
  IAnime::Destroy(g_pAnime);
  for (ISpriteManager*& m : g_pSpriteManager) ISpriteManager::Destroy(m);
  IBG::Destroy(g_pBG);
  IFileManager::Destroy(g_pFileManager);
}

#include "game/game/module_links.h"

#include "framework/movie/movie_host.h"
#include "game/game/data.h"
#include "game/game/director.h"
#include "game/game/flag.h"
#include "game/game/meta.h"
#include "game/game_links.h"
#include "game/save/save_cursor.h"
#include "game/save/system_save.h"
#include "game/window/text_flow.h"

namespace {

struct PlaceLinks final : IPlaceLinks {
  static CMeta* Meta() { return static_cast<CMeta*>(g_pMeta); }
  BackgroundRecord* BackgroundRecords() override { return Meta() ? Meta()->layers : DefaultBackgroundRecords(); }
  bool MusicOn() override { return !Meta() || Meta()->switches[0] != 0; }
  std::int32_t GameValue(const char* name) override { return g_pData ? g_pData->Value(name) : 128; }
};

struct SoundSettings final : ISoundSettings {
  std::int32_t Level(int category) override { return LiveOptions().levels[category % 3]; }
  bool Muted(int category) override { return LiveOptions().switches[category % 3] != 0; }
  std::int32_t VoiceLanguage() override { return LiveOptions().voiceLanguage; }
};

// The program's movie host with the effect level, its switch and the movie
// volume taken from the game.
struct MovieHost final : IMovieHost {
  IMovieHost* base = nullptr;
  bool IsAnyInputHeld() override { return g_pRuredGame ? ::IsAnyInputHeld() : base->IsAnyInputHeld(); }
  void SetPlayMode(int a, int b, int c, int d) override {
    if (g_pRuredGame) g_pRuredGame->SetPlayMode(a, b, c, d);
    else base->SetPlayMode(a, b, c, d);
  }
  int EffectLevel() override { return LiveOptions().levels[1]; }
  bool EffectSwitch() override { return LiveOptions().switches[1] != 0; }
  int MovieVolume() override { return g_pData ? g_pData->Value("MovieVolume") : 128; }
  uint32_t GetTickCount() override { return base->GetTickCount(); }
  bool IsDirect3D() override { return base->IsDirect3D(); }
  bool IsEnglish() override { return base->IsEnglish(); }
  bool FileExists(const char* name) override { return base->FileExists(name); }
};

// The message box's flag "DefWait" and narration key wait.
struct GameTextFlow final : ITextFlow {
  int DefWait() override { return g_pFlag ? g_pFlag->Get("DefWait", 1) : 1; }
  int NarrationKeyWait() override { return g_pData ? g_pData->GetNarrationKeyWait() : 0; }
  void MenuShortcuts() override { HandleMenuShortcuts(1); }
  bool IsStoryActive() override { return g_pRuredGame && g_pRuredGame->IsStoryActive(0); }
};

}  // namespace

void InstallModuleLinks() {
  static PlaceLinks place;
  static SoundSettings settings;
  static MovieHost movie;
  static GameTextFlow text;
  GameLinks& links = GetGameLinks();
  links.place = &place;
  links.settings = &settings;
  links.save = SaveCursorForModules();
  if (!movie.base) {
    SetMovieHost(nullptr);
    movie.base = GetMovieHost();
  }
  SetMovieHost(&movie);
  SetTextFlow(&text);
}

/*
 * Supplies the movie player's host: a built-in one answering from the options, the file reader and
 * the steady clock, until SetMovieHost puts another in its place.
 */
#include "framework/movie/movie_host.h"

#include <chrono>

#include "framework/app/options.h"
#include "framework/display/display_settings.h"
#include "framework/file/file_reader.h"

namespace {

class CProgramMovieHost : public IMovieHost {
 public:
  bool IsAnyInputHeld() override { return false; }
  void SetPlayMode(int, int, int, int) override {}
  // With volume 128 below, CMovie::SetVolume gets 10 / 10 x 128 / 128 = 1, full volume.
  int EffectLevel() override { return 10; }
  bool EffectSwitch() override { return false; }
  int MovieVolume() override { return 128; }
  // The cut to 32 bits wraps after about 49.7 days, so compare times by unsigned difference.
  uint32_t GetTickCount() override {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  bool IsDirect3D() override { return g_DisplaySettings.direct3d != 0; }
  bool IsEnglish() override { return g_TextLanguage == 0; }
  bool FileExists(const char* name) override { return ::FileExists(name); }
};

CProgramMovieHost g_programHost;
// Not owned: a registered host has to outlive its use here.
IMovieHost* g_host = nullptr;

}  // namespace

IMovieHost* GetMovieHost() { return g_host ? g_host : &g_programHost; }
void SetMovieHost(IMovieHost* host) { g_host = host; }

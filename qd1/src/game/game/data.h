// The game values: seven numbers read from the definition text
// "etc/game_val.ini" (a missing key reads 0).  The sound module reads the
// music, voice and effect volumes, the movie player the movie volume, the
// text box the narration key wait.
#pragma once

#include <cstdint>

enum GameValue {
  kValueVersionInfo,
  kValueMasterVolume,
  kValueBGMVolume,
  kValueVoiceVolume,
  kValueSEVolume,
  kValueMovieVolume,
  kValueNarrationKeyWait,
  kGameValueCount
};

extern const char* const kGameValueNames[kGameValueCount];

class IData {
 public:
  virtual ~IData() = default;
  virtual bool Load(const char* path, std::int32_t ignored = 0) = 0;
  virtual std::int32_t GetNarrationKeyWait() = 0;
  // A value by its key name; 0 for an unknown name.
  virtual std::int32_t Value(const char* name) = 0;

  static IData* Create();
  static void Destroy(IData*& data);
};

class CData final : public IData {
 public:
  bool Load(const char* path, std::int32_t ignored) override;
  std::int32_t GetNarrationKeyWait() override { return values[kValueNarrationKeyWait]; }
  std::int32_t Value(const char* name) override;
  // Reads the values from a terminated definition text.
  void LoadText(const char* text);

  std::int32_t values[kGameValueCount] = {};
};

extern IData* g_pData;

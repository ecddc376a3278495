// Fakes of what the picture and sound modules ask of the interpreter and of
// the game flow (game/game_links.h), and a scope that installs them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/game_links.h"
#include "game/save/system_options.h"

namespace qdtest {

struct FakeScript : IScriptProgress {
  std::uint32_t counter = 0;
  std::uint32_t tick = 0;
  bool defers = false;
  std::string calling;
  std::uint32_t MessageCounter() override { return counter; }
  std::uint32_t Tick() override { return tick; }
  bool DefersEffects() override { return defers; }
  const char* CallingScript() override { return calling.c_str(); }
};

struct FakePlaceLinks : IPlaceLinks {
  BackgroundRecord records[2] = {};
  bool music = true;
  std::map<std::string, std::int32_t> values{{"BGMVolume", 128}, {"SEVolume", 128}, {"VoiceVolume", 128}};
  BackgroundRecord* BackgroundRecords() override { return records; }
  bool MusicOn() override { return music; }
  std::int32_t GameValue(const char* name) override { return values[name]; }
};

// A save image with one moving cursor.
struct FakeSaveCursorLinks : ISaveCursorLinks {
  std::vector<unsigned char> image;
  std::size_t cursor = 0;
  void SaveDataWrite(const void* source, std::uint32_t size) override {
    const auto* p = static_cast<const unsigned char*>(source);
    image.insert(image.end(), p, p + size);
  }
  bool SaveDataRead(void* destination, std::uint32_t size, const char*) override {
    if (cursor + size > image.size()) return false;
    std::copy(image.begin() + static_cast<long>(cursor), image.begin() + static_cast<long>(cursor + size),
              static_cast<unsigned char*>(destination));
    cursor += size;
    return true;
  }
};

struct FakeFlow : IFlowLinks {
  bool skipping = false;
  bool ending = false;
  std::uint8_t replay = 0;
  std::vector<std::string> views;
  bool SkippingEffects() override { return skipping; }
  bool EndingExists() override { return ending; }
  std::uint8_t ReplayByte() override { return replay; }
  void ShowRoomView(const char* name) override { views.push_back(name); }
};

// Installs links for its lifetime (null entries stay null).
// The live options at full levels, nothing muted and Japanese voices for
// the scope; the previous options come back at its end.
class ScopedOptions {
 public:
  ScopedOptions() : saved_(LiveOptions()) {
    SystemOptions& o = LiveOptions();
    for (int i = 0; i < 3; ++i) {
      o.levels[i] = 10;
      o.switches[i] = 0;
    }
    o.voiceLanguage = 0;
  }
  ~ScopedOptions() { LiveOptions() = saved_; }

 private:
  SystemOptions saved_;
};

class ScopedLinks {
 public:
  ScopedLinks(IScriptProgress* script, IPlaceLinks* place, ISaveCursorLinks* save, IFlowLinks* flow) {
    GetGameLinks() = GameLinks{script, place, save, flow};
  }
  ~ScopedLinks() { GetGameLinks() = GameLinks{}; }
};

}  // namespace qdtest

// What the picture and sound modules (backgrounds, sprite managers, named
// animations, game sound) ask of the interpreter and of the game-flow
// modules, through narrow interfaces.  The game sets an entry when the
// module behind it exists; a null entry answers as a game that has just
// started: no script defers effects, the place data's music is on with full
// game volumes, no save cursor, nothing is skipped, no ending or replay runs
// and no room set shows views.  (The system levels and the voice language
// are the live options, game/save/system_options.h.)
#pragma once

#include <cstdint>

#include "framework/system/link_table.h"

// The interpreter: its message counter and tick counter, whether it defers
// effects (a script waits for the player), the script it currently calls.
struct IScriptProgress {
  virtual ~IScriptProgress() = default;
  virtual std::uint32_t MessageCounter() = 0;
  virtual std::uint32_t Tick() = 0;
  virtual bool DefersEffects() = 0;
  virtual const char* CallingScript() = 0;  // "" for none
};

// One of the place data's two background records (screen 0 and 1), as
// saved.
struct BackgroundRecord {
  std::uint8_t fill;
  std::uint8_t pad0[3];
  std::int32_t channel;
  char name[96];
  std::int32_t fade;
  std::int32_t slide;
  std::int32_t order;
  std::uint16_t colour;
  std::uint8_t pad1[2];
};
static_assert(sizeof(BackgroundRecord) == 120, "saved layout of a background record");

struct IPlaceLinks {
  virtual ~IPlaceLinks() = default;
  virtual BackgroundRecord* BackgroundRecords() = 0;  // two records
  virtual bool MusicOn() = 0;
  // "BGMVolume", "SEVolume", "VoiceVolume": 0..128.
  virtual std::int32_t GameValue(const char* name) = 0;
};

// The save cursor: fixed-size blocks at one moving position.
struct ISaveCursorLinks {
  virtual ~ISaveCursorLinks() = default;
  virtual void SaveDataWrite(const void* source, std::uint32_t size) = 0;
  virtual bool SaveDataRead(void* destination, std::uint32_t size, const char* label) = 0;
};

// The rest of the game flow the picture modules look at.
struct IFlowLinks {
  virtual ~IFlowLinks() = default;
  virtual bool SkippingEffects() = 0;  // the debug module's skip queries
  virtual bool EndingExists() = 0;
  virtual std::uint8_t ReplayByte() = 0;  // a flowchart scene replay runs
  virtual void ShowRoomView(const char* viewName) = 0;  // the first room set
};

#define GAME_LINKS(X)                     \
  X(script, kLinkRequired, IScriptProgress*) \
  X(place, kLinkRequired, IPlaceLinks*)      \
  X(save, kLinkRequired, ISaveCursorLinks*)  \
  X(flow, kLinkRequired, IFlowLinks*)
struct GameLinks {
  GAME_LINKS(LINK_FIELD)
};
LINK_TABLE_VISITORS(GameLinks, GAME_LINKS)

inline GameLinks& GetGameLinks() {
  static GameLinks links;
  return links;
}

// The place data a game without place module uses.
inline BackgroundRecord* DefaultBackgroundRecords() {
  static BackgroundRecord records[2] = {};
  return records;
}

namespace gamelinks {

inline bool StepPassed(std::uint32_t step) {
  IScriptProgress* s = GetGameLinks().script;
  return !s || !s->DefersEffects() || s->MessageCounter() > step;
}
inline bool TickPassed(std::uint32_t tick) {
  IScriptProgress* s = GetGameLinks().script;
  return !s || !s->DefersEffects() || s->Tick() > tick;
}
inline std::uint32_t MessageCounter() {
  IScriptProgress* s = GetGameLinks().script;
  return s ? s->MessageCounter() : 0;
}
inline std::uint32_t Tick() {
  IScriptProgress* s = GetGameLinks().script;
  return s ? s->Tick() : 0;
}
inline bool Skipping() {
  IFlowLinks* f = GetGameLinks().flow;
  return f && f->SkippingEffects();
}
inline BackgroundRecord* Records() {
  IPlaceLinks* p = GetGameLinks().place;
  return p ? p->BackgroundRecords() : DefaultBackgroundRecords();
}

}  // namespace gamelinks

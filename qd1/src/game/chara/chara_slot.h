// One shown character's logic (`CCharacter` without its sprites): entering
// with a pose and a cross-fade between its two pictures, fading out, pose
// animation, slides, and the eye and mouth records of each picture.  The
// pictures themselves are loaded, polled and released through
// ICharaPictures, which the room characters implement with sprites (tests
// with a table).
#pragma once

#include <cstdint>

#include "game/chara/chara_data.h"
#include "game/chara/chara_motion.h"
#include "game/chara/chara_tables.h"

class ICharaPictures {
 public:
  virtual ~ICharaPictures() = default;
  // Starts loading picture `name` ("" for none) into buffer `buffer`.
  virtual void Load(int buffer, const char* name, bool closeUp) = 0;
  // True once the buffer's load has finished.
  virtual bool Ready(int buffer) = 0;
  virtual void Release(int buffer) = 0;
};

struct SlideRecord {
  std::int32_t frames = 0, counter = 0;
  std::uint8_t running = 0;
  std::int32_t startX = 0, startY = 0, endX = 0, endY = 0;
};

// What one update needs from the game.
struct CharaUpdate {
  bool syncPassed = true;  // the interpreter passed a synchronisation point since startTick
  bool skipping = false;   // skip mode with the debug skip option
  std::int32_t baseDepth = 0;
};

class CharacterSlot {
 public:
  CharacterData d{};
  CharaBufData buf[2]{};
  PartAnim eye[2], mouth[2];
  SlideRecord slide;

  void Reset();
  bool Shown() const { return d.chara != 0; }
  // Changes the pose at room x `x` (pixels) with a cross-fade of `frames`.
  void ChangePose(const CharaTables& tables, ICharaPictures& pictures, std::int32_t pose, std::int32_t x,
                  std::int32_t frames, std::uint32_t tick);
  void StartFadeOut(std::int32_t frames, std::uint32_t tick);
  // Loads the picture on show again into the other buffer and cross-fades
  // to it over `frames` (the running animation frame of an animated pose);
  // nothing for an empty slot or one fading out.
  void Reload(const CharaTables& tables, ICharaPictures& pictures, std::int32_t frames, std::uint32_t tick);
  // The front picture's brightness (32 normal) until the next update past a
  // synchronisation point.
  void SetBrightness(std::int16_t value);
  void StartSlide(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY, std::int32_t frames);
  // The per-frame update (pose animation, loading, fades, slide).
  void Update(const CharaTables& tables, ICharaPictures& pictures, const CharaUpdate& u);
  bool Busy() const { return d.fadeIn || d.fadeOut || slide.running; }
  bool Loading() const { return buf[0].loading || buf[1].loading; }
  // "AnimeStop": true while the animation should still run.
  bool AnimeStop(const CharaTables& tables, std::int32_t loops);
  std::int32_t Front() const { return d.front & 1; }

 private:
  void LoadBuffer(const CharaTables& tables, ICharaPictures& pictures, int b, std::int32_t chara, std::int32_t pose,
                  std::int32_t frame, bool replaceOther);
  void ReleaseBuffer(ICharaPictures& pictures, int b);
};

// Keyframe motions: CMotionDataBase holds keys with their times, CMotion
// plays them over the engine clock with a loop, a speed and a cross-fade.
//
// The time stored with key k is the time at which key k + 1 is reached; the
// last time is the loop period.  A non-looping motion ends when it passes
// the time of the second-to-last key and then holds the last key.
#pragma once

#include <irrlicht.h>

#include <vector>

#include "SRT.h"
#include "irr_ptr.h"

template <class T>
class CMotionDataBase : public virtual irr::IReferenceCounted {
 public:
  void addData(const T& key, irr::f32 time) {
    keys.push_back(key);
    times.push_back(time);
  }

  std::vector<T> keys;
  std::vector<irr::f32> times;
};

using CMotionData = CMotionDataBase<SRT>;

// The keys' value at `t` (seconds).  Looping wraps t into the loop period; a
// non-looping motion past its end clears `playing` and gives the last key.
// A single key gives that key; a period of 0 does not wrap; equal
// consecutive times give the earlier key of the pair.
SRT Sample(const CMotionData& data, irr::f32 t, bool loop, irr::u8& playing);

// Steps 3 and 4 of Sample over `times` (the time at which key i + 1 is
// reached) and `keys` (one or two more entries than times).
SRT SampleKeys(const std::vector<irr::f32>& times, const std::vector<SRT>& keys, irr::f32 t);

class CMotion : public virtual irr::IReferenceCounted {
 public:
  CMotion();

  // Replaces the key data (one reference is held).
  void setData(CMotionData* d);
  // Drops the data and rewinds: time 0, speed 1, playing, not looping.
  void reset();
  // Eases from the current pose to the sampled one over `duration` seconds
  // of frame time; mode 0 the whole transform, 1 the rotation only.
  void blend(irr::f32 duration, irr::s32 mode);
  // Advances to engine time `now` (milliseconds); `frameSeconds` is the
  // frame's elapsed time that a running blend advances by.
  void update(irr::u32 now, irr::f32 frameSeconds);

  SRT current;
  SRT sampled;
  SRT blendFrom;
  irr::f32 lastSampleTime = 0.f;
  irr::u32 startTick = 0;
  irr::u8 restart = 1;
  irr::f32 speed = 1.f;
  irr::u8 playing = 1;
  irr::u8 blending = 0;
  irr::f32 blendElapsed = 0.f;
  irr::f32 blendDuration = 0.f;
  irr::s32 blendMode = 0;
  irr_ptr<CMotionData> data;
  irr::f32 time = 0.f;
  irr::u8 loop = 0;
};

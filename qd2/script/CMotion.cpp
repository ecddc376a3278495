/*
 * Finds the pose of a keyframe motion at a given time and eases into it from an earlier pose.
 * CMotion::update turns engine milliseconds into motion seconds, asks Sample for the pose and
 * blends blendFrom towards it while a blend runs. Sample handles looping and the end, then leaves
 * the segment search to SampleKeys.
 */
#include "CMotion.h"

#include <cmath>

SRT SampleKeys(const std::vector<irr::f32>& times, const std::vector<SRT>& keys, irr::f32 t) {
  const std::size_t n = times.size();
  const std::size_t K = keys.size();
  if (K == 0) return SRT();
  if (n == 0 || K == 1) return keys[0];
  std::size_t i = n - 1;
  // Picks the first segment that ends after t, or else the last. For three keys with times 1, 2,
  // 3, t = 1.5 gives i = 1 and u = 0.5, halfway from keys[1] to keys[2]; t = 2.5 gives i = 2, and
  // the modulo below leads from keys[2] back to keys[0].
  for (std::size_t j = 0; j + 1 < n; ++j) {
    if (times[j] > t) {
      i = j;
      break;
    }
  }
  const irr::f32 t0 = i == 0 ? 0.f : times[i - 1];
  const irr::f32 t1 = times[i];
  // Equal consecutive times: the pose of the earlier key.
  const irr::f32 u = t1 != t0 ? (t - t0) / (t1 - t0) : 0.f;
  return LerpSRT(keys[i % K], keys[(i + 1) % K], u);
}

SRT Sample(const CMotionData& data, irr::f32 t, bool loop, irr::u8& playing) {
  const std::vector<irr::f32>& times = data.times;
  const std::size_t n = times.size();
  if (n == 0 || data.keys.empty()) return SRT();
  if (n == 1 || data.keys.size() == 1) {
    // One key: that key; without a loop the motion is over at once.
    if (!loop) playing = 0;
    return data.keys[0];
  }
  if (loop) {
    const irr::f32 period = times[n - 1];
    if (period > 0.f && std::isfinite(t)) {
      // fmod keeps the sign, so a negative time is lifted afterwards: with period 3, -1 becomes 2.
      t = std::fmod(t, period);
      while (t < 0.f) t += period;
    }
  } else if (t > times[n - 2]) {
    playing = 0;
    return data.keys.back();
  }
  return SampleKeys(times, data.keys, t);
}

CMotion::CMotion() { reset(); }

void CMotion::setData(CMotionData* d) { data = irr_ptr<CMotionData>::share(d); }

void CMotion::reset() {
  setData(nullptr);
  time = 0.f;
  lastSampleTime = 0.f;
  speed = 1.f;
  restart = 1;
  playing = 1;
  loop = 0;
}

void CMotion::blend(irr::f32 duration, irr::s32 mode) {
  blendFrom = current;
  blendElapsed = 0.f;
  blendDuration = duration;
  blending = 1;
  blendMode = mode;
}

void CMotion::update(irr::u32 now, irr::f32 frameSeconds) {
  if (!data || data->times.empty()) return;
  if (restart) startTick = now;
  // The unsigned difference stays right when the tick counter wraps; once playing is 0, time
  // stands still.
  if (playing) time = static_cast<irr::f32>(now - startTick) * speed * 0.001f;
  if (restart || !(time == lastSampleTime)) {
    lastSampleTime = time;
    sampled = Sample(*data, time, loop != 0, playing);
  }
  if (blending) {
    blendElapsed += frameSeconds;
    if (blendElapsed > blendDuration) {
      blending = 0;
    } else {
      // A duration of 0 with no frame time would divide 0 by 0, so it counts as fully blended.
      const irr::f32 u = blendDuration > 0.f ? blendElapsed / blendDuration : 1.f;
      const SRT b = LerpSRT(blendFrom, sampled, u);
      if (blendMode == 0) {
        current = b;
      } else if (blendMode == 1) {
        current = sampled;
        current.rotation = b.rotation;
      }
    }
  }
  if (!blending) current = sampled;
  restart = 0;
}

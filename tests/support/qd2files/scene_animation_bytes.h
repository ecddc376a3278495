// Byte-built scene-animation files for the tests and the fuzz seeds, written
// field by field without the engine's serializer.
#pragma once

#include <string>
#include <vector>

#include "support/qd2files/mesh_bytes.h"

namespace qdtest {

// A sampler as the file stores it: times, values, no tangents, one
// interpolation code, the stride.
inline void SamplerBytes(MeshBytes& f, const std::vector<float>& in, const std::vector<float>& out, uint32_t code,
                         uint32_t stride) {
  f.u32(uint32_t(in.size()));
  for (float v : in) f.f32(v);
  f.u32(uint32_t(out.size()));
  for (float v : out) f.f32(v);
  f.u32(0).u32(0).u32(1).u32(code).u32(stride);
}

// Names "arm" and "face"; time 0.5, looping, speed 2, range 1 to 3, tick 77;
// "arm" a motion animator (translate 1 2 3 and one 3-value curve on element
// motionTarget), "face" a morph animator (weights 0.25 0.5, one step curve on
// weight 1 through the target index morphTarget), "other" an entry of type 12;
// default weights for "face" and an identity matrix for "cam".
inline std::string SceneAnimationSample(uint32_t motionTarget = 0, uint32_t morphTarget = 0) {
  MeshBytes f;
  f.u32(2).str("arm").str("face");
  f.f32(0.5f).boolean(true).boolean(false).f32(2).f32(1).f32(3).u32(77);
  f.u32(3);
  f.str("arm").u32(9);
  f.u32(1).u32(5 /* translate */).f32(1).f32(2).f32(3).boolean(true).boolean(false);
  f.u32(1).u32(motionTarget).u32(0);
  SamplerBytes(f, {1, 3}, {0, 0, 0, 6, 4, 2}, 0 /* linear */, 3);
  f.str("face").u32(10);
  f.u32(2).f32(0.25f).f32(0.5f);
  f.u32(1).u32(morphTarget).u32(1);
  SamplerBytes(f, {1, 3}, {0, 1}, 5 /* step */, 1);
  f.str("other").u32(12);
  f.u32(1).str("face").u32(2).f32(0.1f).f32(0.2f);
  f.u32(1).str("cam").identity();
  return f.bytes;
}

}  // namespace qdtest

// Gradient noise in the classic lattice form: a permutation table and random
// unit gradients (built on first use from the C runtime's `rand`, so a
// `srand` seed fixes them), an s-curve blend, and fractal sums over octaves.
// Scripts reach it as "Noise"; Sprite9 "deform" uses the program-wide
// instance (ProgramNoise).
#pragma once

#include <irrlicht.h>

class CPerlinNoise {
 public:
  CPerlinNoise() = default;

  // One octave; 0 at every integer lattice point.  A coordinate that is not
  // finite or whose lattice cell lies outside the int range gives 0.
  irr::f32 noise1(irr::f32 x);
  irr::f32 noise2(irr::f32 x, irr::f32 y);
  irr::f32 noise3(irr::f32 x, irr::f32 y, irr::f32 z);

  // Octave sums: each octave doubles the coordinates and halves the weight.
  double get1D(irr::f32 x, irr::s32 octaves);
  double get2D(irr::f32 x, irr::f32 y, irr::s32 octaves);
  double get3D(irr::f32 x, irr::f32 y, irr::f32 z, irr::s32 octaves);

  static constexpr int B = 256;
  static constexpr int N = 4096;

  irr::s32 p[B + B + 2] = {};
  irr::f32 g3[B + B + 2][3] = {};
  irr::f32 g2[B + B + 2][2] = {};
  irr::f32 g1[B + B + 2] = {};
  irr::u8 start = 1;

 private:
  void Init();
};

// The program-wide instance "deform" uses; made on first use when no script
// state has made one.
CPerlinNoise& ProgramNoise();
// Replaces the program-wide instance with a fresh one (each new script state
// does), freeing the previous one.
CPerlinNoise& MakeProgramNoise();

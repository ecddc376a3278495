/*
 * Computes gradient noise in one to three dimensions from a shuffled index table and random
 * gradients, and sums it over octaves. The noise functions call Init while start is set, so the
 * values depend on the state of std::rand at that moment. Setup places each coordinate in the
 * lattice before the gradients are looked up and blended. One shared instance is kept for the
 * program.
 */
#include "CPerlinNoise.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// An integer from -B to B - 1 divided by B: at least -1 and below 1.
float RandomUnit() { return static_cast<float>(std::rand() % (CPerlinNoise::B + CPerlinNoise::B) - CPerlinNoise::B) /
                            CPerlinNoise::B; }

void Normalize2(float v[2]) {
  const float s = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (s == 0.0f) return;
  v[0] /= s;
  v[1] /= s;
}

void Normalize3(float v[3]) {
  const float s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (s == 0.0f) return;
  v[0] /= s;
  v[1] /= s;
  v[2] /= s;
}

// Has slope 0 at both 0 and 1, so neighbouring cells join without a crease; 0.25 gives 0.15625.
float SCurve(float t) { return t * t * (3.0f - 2.0f * t); }
float Lerp(float t, float a, float b) { return a + t * (b - a); }

// The lattice cell of one coordinate: the two neighbouring table indices and
// the offsets from them.  False when the coordinate cannot be placed.
struct Cell {
  int b0 = 0, b1 = 0;
  float r0 = 0.0f, r1 = 0.0f;
};

bool Setup(float v, Cell& c) {
  // Adding N lifts coordinates down to -N to 0 or above, where the cast rounds down. The range
  // check precedes the cast because converting a float that does not fit an int is undefined.
  const float t = v + static_cast<float>(CPerlinNoise::N);
  if (!std::isfinite(t) || t >= static_cast<float>(std::numeric_limits<int>::max()) ||
      t <= static_cast<float>(std::numeric_limits<int>::min()))
    return false;
  const int whole = static_cast<int>(t);
  // The mask acts as a modulo only when B is a power of two; the cell after B - 1 is 0.
  c.b0 = whole & (CPerlinNoise::B - 1);
  c.b1 = (c.b0 + 1) & (CPerlinNoise::B - 1);
  c.r0 = t - static_cast<float>(whole);
  c.r1 = c.r0 - 1.0f;
  return true;
}

}  // namespace

void CPerlinNoise::Init() {
  start = 0;
  for (int i = 0; i < B; ++i) {
    p[i] = i;
    g1[i] = RandomUnit();
    for (int j = 0; j < 2; ++j) g2[i][j] = RandomUnit();
    Normalize2(g2[i]);
    for (int j = 0; j < 3; ++j) g3[i][j] = RandomUnit();
    Normalize3(g3[i]);
  }
  // Swapping keeps every index from 0 to B - 1 in the table exactly once.
  for (int i = B - 1; i > 0; --i) {
    const int k = std::rand() % B;
    const int t = p[i];
    p[i] = p[k];
    p[k] = t;
  }
  // Repeats the start of the tables, so sums such as i + cy.b0, at most 2B - 2, need no wrapping.
  // Ascending order matters: the last two passes read p[B] and p[B + 1], written by the first two.
  for (int i = 0; i < B + 2; ++i) {
    p[B + i] = p[i];
    g1[B + i] = g1[i];
    for (int j = 0; j < 2; ++j) g2[B + i][j] = g2[i][j];
    for (int j = 0; j < 3; ++j) g3[B + i][j] = g3[i][j];
  }
}

irr::f32 CPerlinNoise::noise1(irr::f32 x) {
  if (start) Init();
  Cell c;
  if (!Setup(x, c)) return 0.0f;
  const float u = c.r0 * g1[p[c.b0]];
  const float v = c.r1 * g1[p[c.b1]];
  return Lerp(SCurve(c.r0), u, v);
}

irr::f32 CPerlinNoise::noise2(irr::f32 x, irr::f32 y) {
  if (start) Init();
  Cell cx, cy;
  if (!Setup(x, cx) || !Setup(y, cy)) return 0.0f;
  const int i = p[cx.b0], j = p[cx.b1];
  const int b00 = p[i + cy.b0], b10 = p[j + cy.b0], b01 = p[i + cy.b1], b11 = p[j + cy.b1];
  const auto dot = [](const float* g, float rx, float ry) { return rx * g[0] + ry * g[1]; };
  const float sx = SCurve(cx.r0), sy = SCurve(cy.r0);
  const float a = Lerp(sx, dot(g2[b00], cx.r0, cy.r0), dot(g2[b10], cx.r1, cy.r0));
  const float b = Lerp(sx, dot(g2[b01], cx.r0, cy.r1), dot(g2[b11], cx.r1, cy.r1));
  return Lerp(sy, a, b);
}

irr::f32 CPerlinNoise::noise3(irr::f32 x, irr::f32 y, irr::f32 z) {
  if (start) Init();
  Cell cx, cy, cz;
  if (!Setup(x, cx) || !Setup(y, cy) || !Setup(z, cz)) return 0.0f;
  const int i = p[cx.b0], j = p[cx.b1];
  const int b00 = p[i + cy.b0], b10 = p[j + cy.b0], b01 = p[i + cy.b1], b11 = p[j + cy.b1];
  const auto dot = [](const float* g, float rx, float ry, float rz) { return rx * g[0] + ry * g[1] + rz * g[2]; };
  const float sx = SCurve(cx.r0), sy = SCurve(cy.r0), sz = SCurve(cz.r0);

  // The z index is added to the corner value without another pass through p, which relies on g3
  // being repeated past B. c is the lower z face, d the upper.
  float a = Lerp(sx, dot(g3[b00 + cz.b0], cx.r0, cy.r0, cz.r0), dot(g3[b10 + cz.b0], cx.r1, cy.r0, cz.r0));
  float b = Lerp(sx, dot(g3[b01 + cz.b0], cx.r0, cy.r1, cz.r0), dot(g3[b11 + cz.b0], cx.r1, cy.r1, cz.r0));
  const float c = Lerp(sy, a, b);
  a = Lerp(sx, dot(g3[b00 + cz.b1], cx.r0, cy.r0, cz.r1), dot(g3[b10 + cz.b1], cx.r1, cy.r0, cz.r1));
  b = Lerp(sx, dot(g3[b01 + cz.b1], cx.r0, cy.r1, cz.r1), dot(g3[b11 + cz.b1], cx.r1, cy.r1, cz.r1));
  const float d = Lerp(sy, a, b);
  return Lerp(sz, c, d);
}

double CPerlinNoise::get1D(irr::f32 x, irr::s32 octaves) {
  double sum = 0.0, amplitude = 1.0;
  // Each octave doubles the frequency and halves the weight: three octaves weigh 1, 0.5 and 0.25.
  // Repeated halving ends at 0, which stops the loop however large octaves is.
  for (irr::s32 i = 0; i < octaves && amplitude != 0.0; ++i) {
    sum += amplitude * noise1(x);
    x *= 2.0f;
    amplitude *= 0.5;
  }
  return sum;
}

double CPerlinNoise::get2D(irr::f32 x, irr::f32 y, irr::s32 octaves) {
  double sum = 0.0, amplitude = 1.0;
  for (irr::s32 i = 0; i < octaves && amplitude != 0.0; ++i) {
    sum += amplitude * noise2(x, y);
    x *= 2.0f;
    y *= 2.0f;
    amplitude *= 0.5;
  }
  return sum;
}

double CPerlinNoise::get3D(irr::f32 x, irr::f32 y, irr::f32 z, irr::s32 octaves) {
  double sum = 0.0, amplitude = 1.0;
  for (irr::s32 i = 0; i < octaves && amplitude != 0.0; ++i) {
    sum += amplitude * noise3(x, y, z);
    x *= 2.0f;
    y *= 2.0f;
    z *= 2.0f;
    amplitude *= 0.5;
  }
  return sum;
}

namespace {
std::unique_ptr<CPerlinNoise>& ProgramNoiseSlot() {
  static std::unique_ptr<CPerlinNoise> instance;
  return instance;
}
}  // namespace

CPerlinNoise& ProgramNoise() {
  std::unique_ptr<CPerlinNoise>& slot = ProgramNoiseSlot();
  if (!slot) slot = std::make_unique<CPerlinNoise>();
  return *slot;
}

CPerlinNoise& MakeProgramNoise() {
  std::unique_ptr<CPerlinNoise>& slot = ProgramNoiseSlot();
  // Destroys the previous instance, so references taken from ProgramNoise() before this call must
  // not be used again.
  slot = std::make_unique<CPerlinNoise>();
  return *slot;
}

/*
 * Keeps an item's orientation as a unit quaternion: table integers are scaled and normalised on
 * the way in, each movement is multiplied on and normalised again, and the matrix step relies on
 * that unit length without checking it.
 */
#include "game/screen/item_turn.h"

#include <cmath>

namespace {

ItemTurn Normalised(const ItemTurn& q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // The negated test also catches NaN, so a zero, tiny or non-finite length gives the identity
  // instead of a division.
  if (!(n > 1e-6f) || !std::isfinite(n)) return ItemTurn{};
  return ItemTurn{q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace

ItemTurn TurnItem(const ItemTurn& q, float dx, float dy) {
  float a = -dx / 100.0f, b = dy / 100.0f, w;
  const float length2 = a * a + b * b;
  if (!std::isfinite(length2)) return Normalised(q);
  if (length2 >= 1.0f) {
    const float length = std::sqrt(length2);
    a /= length;
    b /= length;
    w = 0.0f;
  } else {
    // w completes a unit quaternion: dx 60, dy 0 gives a = -0.6 and w = 0.8, while a movement of
    // 100 or more gives w = 0, a half turn.
    w = std::sqrt(1.0f - length2);
  }
  // Hamilton product p (x) q with p = (-b, a, 0, w).
  const float px = -b, py = a, pz = 0.0f, pw = w;
  ItemTurn r;
  r.x = pw * q.x + px * q.w + py * q.z - pz * q.y;
  r.y = pw * q.y - px * q.z + py * q.w + pz * q.x;
  r.z = pw * q.z + px * q.y - py * q.x + pz * q.w;
  r.w = pw * q.w - px * q.x - py * q.y - pz * q.z;
  return Normalised(r);
}

void ItemTurnMatrix(const ItemTurn& q, float m[16]) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y + z * w);
  m[2] = 2 * (x * z - y * w);
  m[3] = 0;
  m[4] = 2 * (x * y - z * w);
  m[5] = 1 - 2 * (x * x + z * z);
  m[6] = 2 * (y * z + x * w);
  m[7] = 0;
  m[8] = 2 * (x * z + y * w);
  m[9] = 2 * (y * z - x * w);
  m[10] = 1 - 2 * (x * x + y * y);
  m[11] = 0;
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
}

ItemTurn ItemTurnFromTable(const std::int32_t v[4]) {
  return Normalised(ItemTurn{v[0] / 4096.0f, v[1] / 4096.0f, v[2] / 4096.0f, v[3] / 4096.0f});
}

void ItemTurnToTable(const ItemTurn& q, std::int32_t v[4]) {
  const float c[4] = {q.x, q.y, q.z, q.w};
  for (int i = 0; i < 4; ++i) v[i] = static_cast<std::int32_t>(std::lround(c[i] * 4096.0f));
}

// The item screen's turning: an orientation quaternion (x, y, z, w) turned
// by a drag or stick movement and its 4 x 4 rotation matrix for the item
// viewer.  The item table keeps each item's orientation as four integers
// x 4096; one that reads as no rotation at all (all zero, or not finite)
// becomes the identity.
#pragma once

#include <cstdint>

struct ItemTurn {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// Turns `q` by a movement of (dx, dy): a = -dx / 100, b = dy / 100, held to
// length 1 (w 0 there), applied as (-b, a, 0, w) before `q`; the answer is
// normalised.
ItemTurn TurnItem(const ItemTurn& q, float dx, float dy);

// The column-major rotation matrix of a unit quaternion (no translation).
void ItemTurnMatrix(const ItemTurn& q, float out[16]);

ItemTurn ItemTurnFromTable(const std::int32_t values[4]);
void ItemTurnToTable(const ItemTurn& q, std::int32_t values[4]);

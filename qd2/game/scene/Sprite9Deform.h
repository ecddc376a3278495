// Sprite9 "deform": wobbles a grid sprite's vertices with the program-wide
// noise instance (heat haze, distortion).
#pragma once

#include <irrlicht.h>

class CSprite9;

// Lays `rows` rows of `columns` points evenly over width by height and moves
// every inner point by the 3D octave sum of the noise at (column / columns,
// row / rows, time x speed) times 10 x amplitude (the y offset samples z
// 1000 further on).  With a mesh buffer the points go straight into its
// vertices in row order, otherwise into the position grid (marked dirty).
// Fewer than 2 columns or rows, or a grid or buffer with fewer points than
// rows x columns, change nothing (one debug line); false then.
bool Sprite9Deform(CSprite9& sprite, irr::s32 width, irr::s32 height, irr::s32 columns, irr::s32 rows, irr::f32 time,
                   irr::f32 speed, irr::f32 amplitude, irr::s32 octaves);

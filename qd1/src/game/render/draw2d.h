// The 2D drawing primitives of both back ends (the back-end flag of the
// display settings picks one): the window's 2D set-up and letterbox, the
// drawing colour, blend modes, the filled rectangle and the textured quad.
#pragma once

#include <cstdint>

class CTexture;
struct D3DXMATRIX;

// The letterbox viewport of a W x H window for the 960 x 544 logical screen.
struct Viewport {
  int x, y, width, height;
};
Viewport ComputeViewport(int windowWidth, int windowHeight);

// 2D set-up for the window: viewport, its publication for the pointer
// mapping, orthographic projection (kept for the effects), identity view,
// depth test and lighting off.
void SetUp2D();
// The projection of the current frame (Direct3D form).
const D3DXMATRIX& FrameProjection();

// The forward 256 x 192 -> logical screen mapping (integers, truncating).
void MapToScreen(std::int32_t point[2]);
float MapXToScreen(float x);
float MapYToScreen(float y);

// r, g, b, a in 0..1: OpenGL takes it at once, Direct3D keeps it for the
// vertices of the next quad.
void SetDrawColour(float r, float g, float b, float a);
// 0 alpha blending, 1 additive, 2 premultiplied alpha; depth test off.
void SetBlendMode(std::int32_t mode);

struct QuadCorner {
  float x, y, u, v;
};

// Everything that places a sprite's quad.
struct QuadPlacement {
  float sx, sy, sw, sh;  // source rectangle, texels
  float dx, dy, dw, dh;  // destination rectangle
  float textureWidth, textureHeight;
  bool screenMapping = false;
  float rotation = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float centreX = 0.0f, centreY = 0.0f;  // rotation centre
  float offsetX = 0.0f, offsetY = 0.0f;  // definition offset
};

// The four corners (top left, top right, bottom right, bottom left) after
// the screen mapping, the current camera and the offset or rotation.
void BuildQuad(const QuadPlacement& q, QuadCorner out[4]);

// Draws the quad with `texture` bound (linear filtering; wrapping when
// `wrap`), modulated by the drawing colour.
void DrawQuad(const CTexture& texture, const QuadPlacement& q, bool wrap);
// An untextured rectangle in the drawing colour.
void DrawFill(float x, float y, float w, float h);

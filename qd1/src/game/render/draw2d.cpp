/*
 * Draws quads and filled rectangles on a 960 x 544 logical screen through Direct3D 9 or
 * fixed-function OpenGL, as the display settings say at the time of the call. SetUp2D prepares
 * viewport and projection; colour and blend mode then stay in force for the draws that follow. The
 * colour goes straight to OpenGL, while Direct3D reads it from g_colour when vertices are built.
 * BuildQuad works out the corners for both back ends alike.
 */
#include "game/render/draw2d.h"

#include <GL/glew.h>

#include <cmath>

#include "d3dx9/d3dx9.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "game/render/node.h"
#include "game/render/texture.h"

namespace {

// Starts as identity so that FrameProjection has a valid matrix before the first SetUp2D.
D3DXMATRIX g_projection = [] {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}();
float g_colour[4] = {1, 1, 1, 1};

bool Direct3D() { return g_DisplaySettings.direct3d != 0; }

DWORD ColourByte(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<DWORD>(v * 255.0f + 0.5f);
}

D3DCOLOR DiffuseColour() {
  return D3DCOLOR_ARGB(ColourByte(g_colour[3]), ColourByte(g_colour[0]), ColourByte(g_colour[1]),
                       ColourByte(g_colour[2]));
}

// The member order must match the FVF flags in DrawQuad: position, diffuse, then one pair of
// texture coordinates.
struct TexturedVertex {
  float x, y, z;
  D3DCOLOR diffuse;
  float u, v;
};
struct ColourVertex {
  float x, y, z;
  D3DCOLOR diffuse;
};

}  // namespace

// The side with the smaller scale fills the window and the other is centred between bars. A 1920 x
// 1080 window is slightly too wide: 1080 * 960 / 544 gives a width of 1905 and a left edge of 7.
Viewport ComputeViewport(int w, int h) {
  const float sx = static_cast<float>(w) / 960.0f;
  const float sy = static_cast<float>(h) / 544.0f;
  if (sx == sy) return Viewport{0, 0, w, h};
  if (sx > sy) {
    const int vw = h * 960 / 544;
    return Viewport{(w - vw) / 2, 0, vw, h};
  }
  const int vh = w * 544 / 960;
  return Viewport{0, (h - vh) / 2, w, vh};
}

const D3DXMATRIX& FrameProjection() { return g_projection; }

void SetUp2D() {
  const int w = g_DisplaySettings.windowWidth, h = g_DisplaySettings.windowHeight;
  const Viewport v = ComputeViewport(w, h);
  // Published before the back ends part, so the pointer mapping is set even when there is no
  // device.
  SetScreenMapping(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width) / 960.0f,
                   static_cast<float>(v.height) / 544.0f);
  // Built for OpenGL as well, since FrameProjection hands it out whichever back end runs. Top 0
  // and bottom 544 make y grow downwards.
  D3DXMatrixOrthoOffCenterRH(&g_projection, 0.0f, 960.0f, 544.0f, 0.0f, 0.0f, 1.0f);
  if (Direct3D()) {
    IDirect3DDevice9* device = Direct3DDevice();
    if (!device) return;
    const D3DVIEWPORT9 viewport{static_cast<DWORD>(v.x), static_cast<DWORD>(v.y), static_cast<DWORD>(v.width),
                                static_cast<DWORD>(v.height), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_PROJECTION, &g_projection);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFF);
    return;
  }
  // OpenGL counts viewport rows from the bottom of the window, so the edge is turned round: at
  // 1280 x 1024, 1024 - 149 - 725 = 150.
  glViewport(v.x, h - v.y - v.height, v.width, v.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 960.0, 544.0, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
}

// Scales 192 rows to 544 and shifts x by 117 to centre the resulting width of about 725. Point
// (128, 96) becomes (479, 272); the float versions keep the fraction, 479.67.
void MapToScreen(std::int32_t point[2]) {
  point[0] = point[0] * 544 / 192 + 117;
  point[1] = point[1] * 544 / 192;
}
float MapXToScreen(float x) { return x * 544.0f / 192.0f + 117.0f; }
float MapYToScreen(float y) { return y * 544.0f / 192.0f; }

void SetDrawColour(float r, float g, float b, float a) {
  g_colour[0] = r;
  g_colour[1] = g;
  g_colour[2] = b;
  g_colour[3] = a;
  if (!Direct3D()) glColor4f(r, g, b, a);
}

void SetBlendMode(std::int32_t mode) {
  if (Direct3D()) {
    IDirect3DDevice9* device = Direct3DDevice();
    if (!device) return;
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    switch (mode) {
      case 0:
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        break;
      case 1:
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        break;
      case 2:
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        break;
      // An unknown mode leaves blending on with the factors set before.
      default:
        break;
    }
    return;
  }
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  switch (mode) {
    case 0:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 1:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case 2:
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    default:
      break;
  }
}

// The offset or rotation comes after the mapping and the camera, so the offset is in final screen
// units and those two do not scale it. Texture sizes and the extents of the camera's view must not
// be zero, as they are divisors.
void BuildQuad(const QuadPlacement& q, QuadCorner c[4]) {
  const float u0 = q.sx / q.textureWidth, v0 = q.sy / q.textureHeight;
  const float u1 = (q.sx + q.sw) / q.textureWidth, v1 = (q.sy + q.sh) / q.textureHeight;
  c[0] = QuadCorner{q.dx, q.dy, u0, v0};
  c[1] = QuadCorner{q.dx + q.dw, q.dy, u1, v0};
  c[2] = QuadCorner{q.dx + q.dw, q.dy + q.dh, u1, v1};
  c[3] = QuadCorner{q.dx, q.dy + q.dh, u0, v1};
  for (int i = 0; i < 4; ++i) {
    if (q.screenMapping) {
      c[i].x = MapXToScreen(c[i].x);
      c[i].y = MapYToScreen(c[i].y);
    }
    if (const CCamera* cam = CurrentCamera()) {
      // Stretches the camera's view over the screen: with a view from 240 to 720, x = 360 becomes
      // 120 * 960 / 480 = 240.
      c[i].x = (c[i].x - cam->viewLeft) * 960.0f / (cam->viewRight - cam->viewLeft);
      c[i].y = (c[i].y - cam->viewTop) * 544.0f / (cam->viewBottom - cam->viewTop);
    }
  }
  if (q.rotation == 0.0f && q.scaleX == 1.0f && q.scaleY == 1.0f) {
    for (int i = 0; i < 4; ++i) {
      c[i].x += q.offsetX;
      c[i].y += q.offsetY;
    }
    return;
  }
  // With dx 100, centreX 20 and offsetX 5 the pivot is 115, and adding the offset back puts it at
  // 120. Scaling comes before turning; the angle is in radians, and a positive one turns clockwise
  // because y grows downwards.
  const float px = q.dx + q.centreX - q.offsetX, py = q.dy + q.centreY - q.offsetY;
  const float cs = std::cos(q.rotation), sn = std::sin(q.rotation);
  for (int i = 0; i < 4; ++i) {
    const float ddx = (c[i].x - px) * q.scaleX, ddy = (c[i].y - py) * q.scaleY;
    c[i].x = cs * ddx - sn * ddy + px + q.offsetX;
    c[i].y = sn * ddx + cs * ddy + py + q.offsetY;
  }
}

void DrawQuad(const CTexture& texture, const QuadPlacement& q, bool wrap) {
  QuadCorner c[4];
  BuildQuad(q, c);
  if (Direct3D()) {
    IDirect3DDevice9* device = Direct3DDevice();
    if (!device || !texture.d3dTexture()) return;
    device->SetTexture(0, texture.d3dTexture());
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    const DWORD address = wrap ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    // Set again for each quad because DrawFill leaves the stage taking the diffuse colour alone.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    const D3DCOLOR diffuse = DiffuseColour();
    TexturedVertex v[4];
    // Direct3D 9 puts pixel centres on whole coordinates; the half-unit shift lines texels up with
    // pixels when the viewport is 960 x 544.
    for (int i = 0; i < 4; ++i) v[i] = TexturedVertex{c[i].x - 0.5f, c[i].y - 0.5f, 0.0f, diffuse, c[i].u, c[i].v};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(TexturedVertex));
    return;
  }
  if (!texture.glName()) return;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture.glName());
  // In OpenGL these settings belong to the bound texture, so the bind must come first.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint address = wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(c[i].u, c[i].v);
    glVertex2f(c[i].x, c[i].y);
  }
  glEnd();
}

// Takes logical screen coordinates as they are, without the mapping or the camera.
void DrawFill(float x, float y, float w, float h) {
  if (Direct3D()) {
    IDirect3DDevice9* device = Direct3DDevice();
    if (!device) return;
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    const D3DCOLOR diffuse = DiffuseColour();
    const ColourVertex v[4] = {{x, y, 0.0f, diffuse}, {x + w, y, 0.0f, diffuse}, {x + w, y + h, 0.0f, diffuse},
                               {x, y + h, 0.0f, diffuse}};
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColourVertex));
    return;
  }
  // DrawQuad turns texturing on and leaves it on, so a fill has to turn it off.
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glVertex2f(x, y);
  glVertex2f(x + w, y);
  glVertex2f(x + w, y + h);
  glVertex2f(x, y + h);
  glEnd();
}

/*
 * Draws a node-and-mesh model straight from its binary block, through fixed-function OpenGL or
 * Direct3D 9 as the display settings say. LoadModel checks the block and fills the texture, either
 * from a picture file or from the palette data; DrawSelf then picks the drawing path on each call.
 * Both paths walk nodes, meshes and vertex groups in the same order and read the same fixed-point
 * fields, so a change to one usually belongs in the other. After drawing, both turn depth test and
 * culling off again for the 2D drawing that follows.
 */
#include "game/render/sprite3d.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cstring>
#include <vector>

#include "d3dx9/d3dx9.h"
#include "framework/display/device.h"
#include "framework/display/display_settings.h"
#include "framework/file/file_reader.h"
#include "framework/system/log.h"
#include "game/render/draw2d.h"
#include "game/render/effect.h"
#include "game/render/model_file.h"

namespace {

using namespace model;

bool Direct3D() { return g_DisplaySettings.direct3d != 0; }

// The width follows the 960 x 544 screen shape, so a unit is as long across as it is up: 544 / 6
// and 960 / 10.588 both give about 90.7 pixels.
constexpr float kHalfWidth = 5.2941175f;  // 3 x 960 / 544
constexpr float kHalfHeight = 3.0f;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Calls `draw(vertexCount, vertices)` for every primitive group of a mesh.
template <class F>
void ForEachGroup(const std::uint8_t* mesh, F draw) {
  // A group is a 16-bit vertex count with its vertices right behind it. Groups vary in length, so
  // the next one is only found by stepping over this one.
  const std::uint8_t* stream = Ptr(mesh, 12);
  for (int g = 0, groups = I16(mesh, 8); g < groups; ++g) {
    const int n = I16(stream, 0);
    draw(n, stream + 2);
    stream += 2 + kVertexBytes * static_cast<std::size_t>(n);
  }
}

bool Textured(const std::uint8_t* mesh) { return U32(Ptr(mesh, 0), 8) != 0; }

}  // namespace

// Keeps a pointer into the caller's block and copies nothing, so the block must outlive the sprite
// or the next load. `model` is cleared first, so a block that fails the check leaves nothing to
// draw.
void CSprite3D::LoadModel(const void* root, std::size_t modelBytes, const char* textureName) {
  model = nullptr;
  // Must come before the accessors below, which are given no size to check against.
  if (!CheckModel(root, root, modelBytes)) {
    LogPrint("Damaged model for %s\n", textureName ? textureName : "");
    return;
  }
  model = static_cast<const std::uint8_t*>(root);
  texture = std::make_unique<CTexture>();
  // Once the named file exists, the palette textures are not tried, even if its picture then fails
  // to decode.
  if (textureName && FileExists(textureName)) {
    texture->LoadAndCreate(textureName, true);
    return;
  }
  for (int t = 0; t < TextureCount(model); ++t) {
    const std::uint8_t* record = TextureRecord(model, t);
    const int w = TextureWidth(record), h = TextureHeight(record);
    texture->CreateBlank(w, h);
    SDL_Surface* image = texture->image();
    if (!image) continue;
    const std::uint8_t* palette = Ptr(record, 12);
    const std::uint8_t* pixels = Ptr(record, 20);
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<std::uint8_t*>(image->pixels) + static_cast<std::size_t>(y) * image->pitch;
      for (int x = 0; x < w; ++x) {
        // Each pixel byte indexes a table of 16-bit colours, five bits per channel with red
        // lowest. 0x7C1F gives red 31 and blue 31, each shifted to 248, and green 0. The top bit
        // is ignored; alpha is 255 for every pixel.
        const std::uint16_t c = static_cast<std::uint16_t>(I16(palette, 2u * pixels[y * w + x]));
        const std::uint8_t r = static_cast<std::uint8_t>((c & 31) << 3);
        const std::uint8_t g = static_cast<std::uint8_t>(((c >> 5) & 31) << 3);
        const std::uint8_t b = static_cast<std::uint8_t>(((c >> 10) & 31) << 3);
        std::uint8_t* px = row + 4 * x;
        px[0] = Direct3D() ? b : r;
        px[1] = g;
        px[2] = Direct3D() ? r : b;
        px[3] = 255;
      }
    }
    // CreateBlank has already sent a zeroed picture to the device, so the filled pixels must be
    // sent again.
    texture->Upload();
  }
}

void CSprite3D::DrawSelf() {
  if (!visible || !model) return;
  UseNoEffect();
  if (Direct3D()) {
    DrawDirect3D();
  } else {
    DrawOpenGL();
  }
}

void CSprite3D::DrawOpenGL() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Near is 20 and far is -20, so depth grows with z: z = -20 lands at depth 0 and z = 20 at depth
  // 1. With GL_LEQUAL the smaller z wins.
  glOrtho(-kHalfWidth, kHalfWidth, -kHalfHeight, kHalfHeight, 20.0, -20.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(modelMatrix ? modelMatrix : kIdentity);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  for (int n = 0; n < NodeCount(model); ++n) {
    const std::uint8_t* node = Node(model, n);
    glPushMatrix();
    // Fixed point with 4096 as 1.0, so 2048 is 0.5. Translate is issued before scale, which means
    // a vertex is scaled first and then moved.
    glTranslatef(I16(node, 20) / 4096.0f, I16(node, 22) / 4096.0f, I16(node, 24) / 4096.0f);
    glScalef(I16(node, 8) / 4096.0f, I16(node, 10) / 4096.0f, I16(node, 12) / 4096.0f);
    for (int m = 0; m < I16(node, 26); ++m) {
      const std::uint8_t* mesh = Mesh(node, m);
      glColor4f(1.0f, 1.0f, 1.0f, alpha);
      if (Textured(mesh) && texture && texture->glName()) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->glName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (g_DisplaySettings.anisotropy > 0 && OpenGLMaxAnisotropy() > 0) {
          // The smaller of the setting and the driver's limit: a setting of 16 with a limit of 8
          // gives 8.
          const int level = g_DisplaySettings.anisotropy < OpenGLMaxAnisotropy() ? g_DisplaySettings.anisotropy
                                                                                 : OpenGLMaxAnisotropy();
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      } else {
        glDisable(GL_TEXTURE_2D);
      }
      ForEachGroup(mesh, [](int count, const std::uint8_t* v) {
        glBegin(count == 3 ? GL_TRIANGLES : GL_QUADS);
        for (int i = 0; i < count; ++i, v += kVertexBytes) {
          // Texture coordinates use 128 as 1.0, unlike the positions: 64 is the middle of the
          // texture.
          glTexCoord2f(I16(v, 12) / 128.0f, I16(v, 14) / 128.0f);
          glVertex3f(I16(v, 0) / 4096.0f, I16(v, 2) / 4096.0f, I16(v, 4) / 4096.0f);
        }
        glEnd();
      });
    }
    glPopMatrix();
  }
  // Puts back the states set above; the two matrix stacks must be popped as often as they were
  // pushed.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_ALWAYS);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void CSprite3D::DrawDirect3D() {
  IDirect3DDevice9* device = Direct3DDevice();
  if (!device) return;
  D3DXMATRIX projection;
  // Gives the same depth direction as the OpenGL path: z = -20 maps to 0 and z = 20 to 1.
  D3DXMatrixOrthoRH(&projection, 2 * kHalfWidth, 2 * kHalfHeight, 20.0f, -20.0f);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  D3DMATRIX world;
  // One matrix layout serves both paths: OpenGL's columns lie in memory like Direct3D's rows, with
  // the translation in elements 12 to 14.
  std::memcpy(world.m, modelMatrix ? modelMatrix : kIdentity, sizeof world.m);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  struct Vertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
  };
  // The cast truncates, so an alpha of 0.5 gives 127.
  const D3DCOLOR diffuse = D3DCOLOR_ARGB(static_cast<unsigned>(alpha * 255.0f), 255, 255, 255);
  for (int n = 0; n < NodeCount(model); ++n) {
    const std::uint8_t* node = Node(model, n);
    const float s[3] = {I16(node, 8) / 4096.0f, I16(node, 10) / 4096.0f, I16(node, 12) / 4096.0f};
    const float t[3] = {I16(node, 20) / 4096.0f, I16(node, 22) / 4096.0f, I16(node, 24) / 4096.0f};
    device->SetTransform(D3DTS_WORLD, &world);
    for (int m = 0; m < I16(node, 26); ++m) {
      const std::uint8_t* mesh = Mesh(node, m);
      const bool textured = Textured(mesh) && texture && texture->d3dTexture();
      device->SetTexture(0, textured ? texture->d3dTexture() : nullptr);
      if (textured) {
        const DWORD cap = Direct3DCaps().MaxAnisotropy;
        const DWORD level = static_cast<DWORD>(g_DisplaySettings.anisotropy);
        // Anisotropic filtering needs both a setting above zero and a device limit above one;
        // otherwise linear is used.
        const DWORD filter = level > 0 && cap > 1 ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        if (filter == D3DTEXF_ANISOTROPIC) device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, level < cap ? level : cap);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
      }
      device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      // `out` has room for four vertices, so a group may not be larger. Three make one triangle;
      // any other count is drawn as a fan of two, which needs four. A raw position of 4096 with
      // scale 2048 and translation 1024 comes out as 1 x 0.5 + 0.25 = 0.75.
      ForEachGroup(mesh, [&](int count, const std::uint8_t* v) {
        Vertex out[4];
        for (int i = 0; i < count; ++i, v += kVertexBytes) {
          // Node scale and translation here; the model matrix is the world transform.
          out[i] = Vertex{I16(v, 0) / 4096.0f * s[0] + t[0], I16(v, 2) / 4096.0f * s[1] + t[1],
                          I16(v, 4) / 4096.0f * s[2] + t[2], diffuse, I16(v, 12) / 128.0f, I16(v, 14) / 128.0f};
        }
        device->DrawPrimitiveUP(count == 3 ? D3DPT_TRIANGLELIST : D3DPT_TRIANGLEFAN, count == 3 ? 1 : 2, out,
                                sizeof(Vertex));
      });
    }
  }
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  // The transforms were overwritten without being saved, unlike on the OpenGL path, so the 2D
  // set-up is run again.
  SetUp2D();
}

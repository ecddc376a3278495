/*
 * Loads a sprite's picture, draws it as quads or a solid fill, and edits canvases in memory. Load,
 * SwapInLoaded, AttachScreen and CreateCanvas begin with Release, which resets part of the drawing
 * state, so settings such as alpha belong after them. DrawSelf picks effect and blend mode, then
 * hands the sprite's placement through DrawPart to the shared quad code. Canvas edits change the
 * SDL surface and then upload the texture. CSprite91 draws a nine-slice frame or a three-piece
 * balloon instead of one quad.
 */
#include "game/render/sprite.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <SDL.h>

#include "framework/display/display_settings.h"
#include "framework/file/file_reader.h"
#include "framework/system/log.h"
#include "game/render/draw2d.h"
#include "game/render/effect.h"
#include "game/text/file_buffer.h"

namespace {

bool Direct3D() { return g_DisplaySettings.direct3d != 0; }

// Step 2 of a sprite draw: the effect the sprite asks for, or none.
void ChooseEffect(bool monochrome, bool noise) {
  CEffect* mono = g_pEffect[0];
  CEffect* noisy = g_pEffect[1];
  // Monochrome wins when both are asked for; a missing effect falls through to the next choice.
  if (monochrome && mono) {
    mono->Use(true);
  } else if (noise && noisy) {
    noisy->Use(true);
  } else if (Direct3D()) {
    if (noisy) noisy->Use(false);
  } else {
    UseNoEffect();
  }
}

void BeginActiveEffect() {
  if (!Direct3D()) return;
  if (g_pEffect[0] && g_pEffect[0]->active()) {
    g_pEffect[0]->BeginEffect();
  } else if (g_pEffect[1] && g_pEffect[1]->active()) {
    g_pEffect[1]->BeginEffect();
  }
}

void EndActiveEffect() {
  if (!Direct3D()) return;
  for (CEffect* e : g_pEffect) {
    if (e) e->EndEffect();
  }
}

}  // namespace

bool ReadSpriteDefinition(const char* name, SpriteDefinition* out) {
  char file[512];
  if (!PictureFileName(name, ".dat", file, sizeof file) || !FileExists(file)) return false;
  FileBuffer buffer(file);
  const auto* block = static_cast<const std::uint8_t*>(buffer.Block());
  const auto* root = static_cast<const std::uint8_t*>(buffer.Data());
  // The root's distance from the block start sets how many bytes the parser may read: a root 64
  // bytes into a 1000-byte block leaves 936.
  if (!root || root < block || static_cast<std::size_t>(root - block) > buffer.Capacity()) return false;
  return ParseSpriteDefinition(root, buffer.Capacity() - static_cast<std::size_t>(root - block), out);
}

CSprite1::~CSprite1() {
  // Release does not touch the pending texture, so its decode is joined and the texture dropped
  // here.
  if (pendingTexture) pendingTexture->JoinDecode();
  pendingTexture.reset();
  Release();
}

void CSprite1::SetModulateColour() const {
  SetDrawColour(modulate[0] / 255.0f * brightness, modulate[1] / 255.0f * brightness,
                modulate[2] / 255.0f * brightness, alpha);
}

void CSprite1::DrawPart(float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) const {
  QuadPlacement q;
  q.sx = sx;
  q.sy = sy;
  q.sw = sw;
  q.sh = sh;
  q.dx = dx;
  q.dy = dy;
  q.dw = dw;
  q.dh = dh;
  q.textureWidth = static_cast<float>(std::max(texture->DeviceWidth(), 1));
  q.textureHeight = static_cast<float>(std::max(texture->DeviceHeight(), 1));
  q.screenMapping = screenMapping != 0;
  q.rotation = rotation;
  q.scaleX = scaleX;
  q.scaleY = scaleY;
  q.centreX = centreX;
  q.centreY = centreY;
  q.offsetX = offsetX;
  q.offsetY = offsetY;
  DrawQuad(*texture, q, verticalScroll != 0);
}

void CSprite1::DrawSelf() {
  // Cleared even when the sprite is hidden; PresentCanvas will not flip again until this has
  // happened.
  presented = 0;
  if (!visible || alpha == 0.0f) return;
  ChooseEffect(monochromeEffect != 0, noiseEffect != 0);
  SetBlendMode(blendMode);
  BeginActiveEffect();
  if (fill) {
    SetDrawColour(fillColour[0] / 255.0f * brightness, fillColour[1] / 255.0f * brightness,
                  fillColour[2] / 255.0f * brightness, alpha);
    DrawFill(x, y, static_cast<float>(width), static_cast<float>(height));
  } else if (texture && texture->HasPicture()) {
    SetModulateColour();
    float dw = static_cast<float>(width), dh = static_cast<float>(height);
    float sw = static_cast<float>(sourceWidth), sh = static_cast<float>(sourceHeight);
    if (useFrameSize) {
      dw = sw = static_cast<float>(frameSourceWidth);
      dh = sh = static_cast<float>(frameSourceHeight);
    }
    DrawPart(sourceX, static_cast<float>(verticalScroll) + sourceY, sw, sh, x, y, dw, dh);
  }
  EndActiveEffect();
}

// A name without a dot leaves the sprite released and without a texture. Release does not reset
// the offsets, so older ones survive a load that reads no definition.
void CSprite1::Load(const char* name, bool readDefinition, bool unshared) {
  Release();
  if (!std::strrchr(name, '.')) {
    LogPrint("Invalid picture name %s\n", name);
    return;
  }
  if (unshared || !g_pTextureManager) {
    texture = std::make_shared<CTexture>();
    texture->LoadAndCreate(name, true);
  } else {
    texture = g_pTextureManager->Get(name);
  }
  width = sourceWidth = texture->width();
  height = sourceHeight = texture->height();
  if (readDefinition) {
    SpriteDefinition d;
    if (ReadSpriteDefinition(name, &d)) {
      offsetX = static_cast<float>(d.x);
      offsetY = static_cast<float>(d.y);
    }
  }
}

void CSprite1::StartBackgroundLoad(const char* name) {
  if (pendingTexture) pendingTexture->JoinDecode();
  pendingTexture = std::make_shared<CTexture>();
  pendingTexture->StartDecode(name);
}

// Polling this completes the load: once decoding has ended, the call finishes it and makes the
// device texture. Call it until it returns false before SwapInLoaded; false also means that
// nothing is pending.
bool CSprite1::IsLoading() {
  if (!pendingTexture) return false;
  if (pendingTexture->IsDecoding()) return true;
  if (pendingTexture->FinishDecode()) pendingTexture->CreateDevice();
  return false;
}

// Release leaves pendingTexture alone, so it is still there to move. With nothing pending the
// sprite ends up empty, 0 by 0.
void CSprite1::SwapInLoaded() {
  Release();
  texture = std::move(pendingTexture);
  pendingTexture.reset();
  width = sourceWidth = texture ? texture->width() : 0;
  height = sourceHeight = texture ? texture->height() : 0;
}

// Position, size, offsets, visibility, blend mode and a pending load survive this.
void CSprite1::Release() {
  fill = 0;
  verticalScroll = 0;
  texture.reset();
  spareTexture.reset();
  scratchTexture.reset();
  sourceX = sourceY = 0.0f;
  alpha = 1.0f;
  monochromeEffect = 0;
  ClearChildren();
}

void CSprite1::AttachScreen(std::uint32_t colour) {
  Release();
  fill = 1;
  // The lowest byte comes first: 0xFF000000 gives 0, 0, 0, 255. DrawSelf uses the first three and
  // takes opacity from alpha, not from the fourth.
  for (int i = 0; i < 4; ++i) fillColour[i] = static_cast<std::uint8_t>(colour >> (8 * i));
  width = 960;
  height = 544;
}

void CSprite1::CreateCanvas(int w, int h, bool withSpare) {
  Release();
  texture = std::make_shared<CTexture>();
  texture->CreateBlank(w, h);
  width = sourceWidth = texture->width();
  height = sourceHeight = texture->height();
  if (withSpare) {
    spareTexture = std::make_shared<CTexture>();
    spareTexture->CreateBlank(w, h);
  }
}

// A null result means there is nothing to edit. Non-null with pitch 0 means compressed blocks,
// which cannot be walked as rows of pixels.
std::uint8_t* CSprite1::GetPixels(int* pitch) {
  *pitch = 0;
  if (!texture) return nullptr;
  if (SDL_Surface* image = texture->image()) {
    *pitch = image->pitch;
    return static_cast<std::uint8_t*>(image->pixels);
  }
  return texture->compressedBlocks();
}

void CSprite1::ClearCanvas() {
  if (!texture || !texture->image()) return;
  SDL_Surface* image = texture->image();
  std::memset(image->pixels, 0, static_cast<std::size_t>(image->pitch) * image->h);
  texture->Upload();
}

int CSprite1::CanvasRows() const { return texture && texture->image() ? texture->image()->h : 0; }

// Treats the canvas as a ring: the start row moves and rows coming into view are cleared, while
// the other pixels stay in place. With 100 rows, start 0 and rows 30, the start becomes 30 and
// surface rows 0..29, now shown at the bottom, are cleared.
void CSprite1::ScrollCanvas(int rows) {
  if (!texture || !texture->image()) return;
  SDL_Surface* image = texture->image();
  const int h = CanvasRows();
  if (h <= 0) return;
  rows = std::max(-h, std::min(rows, h));
  auto* pixels = static_cast<std::uint8_t*>(image->pixels);
  auto clearRing = [&](int i, int s) {
    const int row = ((i + s) % h + h) % h;
    std::memset(pixels + static_cast<std::size_t>(row) * image->pitch, 0, static_cast<std::size_t>(image->pitch));
  };
  int s = ((verticalScroll % h) + h) % h;
  if (rows > 0) {
    s = (rows + h + s) % h;
    for (int i = h - rows; i < h; ++i) clearRing(i, s);
  } else {
    for (int i = rows + h - 1; i < h; ++i) clearRing(i, s);
    s = (rows + h + s) % h;
  }
  verticalScroll = s;
  texture->Upload();
}

// Copies the canvas to the spare and swaps the two, so later edits go to the other texture and
// start from the same picture. The presented flag allows one flip until DrawSelf clears it.
void CSprite1::PresentCanvas() {
  if (presented || !visible || !texture || !spareTexture) return;
  SDL_Surface* from = texture->image();
  SDL_Surface* to = spareTexture->image();
  if (!from || !to) return;
  const int rows = std::max(0, std::min({sourceHeight, from->h, to->h}));
  const std::size_t rowBytes = static_cast<std::size_t>(std::min(from->pitch, to->pitch));
  for (int r = 0; r < rows; ++r) {
    std::memcpy(static_cast<std::uint8_t*>(to->pixels) + static_cast<std::size_t>(r) * to->pitch,
                static_cast<const std::uint8_t*>(from->pixels) + static_cast<std::size_t>(r) * from->pitch, rowBytes);
  }
  texture->Upload();
  spareTexture->Upload();
  presented = 1;
  std::swap(texture, spareTexture);
}

void CSprite1::CopyCanvasRect(int fromX, int fromY, int w, int h, int toX, int toY) {
  if (!texture || !texture->image()) return;
  SDL_Surface* image = texture->image();
  const int pw = image->w, ph = image->h;
  // Keeps the columns that lie inside the canvas on both sides: 100 wide, w 20, fromX -5 and toX
  // 90 give i0 5 and i1 10, so columns 0..4 land on 95..99.
  const int i0 = std::max({0, -fromX, -toX});
  const int i1 = std::min({w, pw - fromX, pw - toX});
  if (i1 > i0) {
    auto* pixels = static_cast<std::uint8_t*>(image->pixels);
    // Rows in the order that keeps an overlapping copy intact.
    const bool down = toY > fromY;
    for (int k = 0; k < h; ++k) {
      const int j = down ? h - 1 - k : k;
      const int sy = fromY + j, dy = toY + j;
      if (sy < 0 || sy >= ph || dy < 0 || dy >= ph) continue;
      std::memmove(pixels + static_cast<std::size_t>(dy) * image->pitch + static_cast<std::size_t>(toX + i0) * 4,
                   pixels + static_cast<std::size_t>(sy) * image->pitch + static_cast<std::size_t>(fromX + i0) * 4,
                   static_cast<std::size_t>(i1 - i0) * 4);
    }
  }
  texture->Upload();
}

// Copies 8-byte blocks of 4 by 4 pixels without decoding them. The source is read from its top
// left block; area gives the target position and the size in pixels.
void CSprite1::PatchBlocks(const CSprite1& source, const std::int32_t area[4]) {
  if (!texture || !source.texture) return;
  CTexture& dst = *texture;
  const CTexture& src = *source.texture;
  if (!dst.compressedFile() || !src.compressedFile() || dst.blockSize() != 8 || src.blockSize() != 8 ||
      dst.glFormat() != 0x83F1 || src.glFormat() != 0x83F1) {
    LogPrint("PatchBlocks: both pictures must be DXT1\n");
    return;
  }
  // Picture sizes round up to whole blocks and the area rounds down: a picture 30 wide has 8
  // blocks per row, an area 30 wide copies 7.
  const int srcRow = (src.width() + 3) / 4, srcRows = (src.height() + 3) / 4;
  const int dstRow = (dst.width() + 3) / 4, dstRows = (dst.height() + 3) / 4;
  const int ax = area[0] / 4, ay = area[1] / 4, aw = area[2] / 4, ah = area[3] / 4;
  const std::uint8_t* from = src.compressedFile() + CTexture::kDdsHeaderBytes;
  std::uint8_t* to = dst.compressedBlocks();
  for (int by = 0; by < std::min(ah, srcRows); ++by) {
    for (int bx = 0; bx < std::min(aw, srcRow); ++bx) {
      const int tx = ax + bx, ty = ay + by;
      if (tx < 0 || ty < 0 || tx >= dstRow || ty >= dstRows) continue;
      const std::uint8_t* block = from + (static_cast<std::size_t>(by) * srcRow + bx) * 8;
      std::uint32_t first;
      std::memcpy(&first, block, 4);
      // A block with end colours 0x0000 and 0xFFFF is skipped whatever its pixel indexes are, and
      // the target keeps its own block there.
      if (first == 0xFFFF0000u) continue;
      std::memcpy(to + (static_cast<std::size_t>(ty) * dstRow + tx) * 8, block, 8);
    }
  }
  dst.Upload();
}

void CSprite1::Refresh() {
  if (texture) texture->Upload();
}

void CSprite1::SetSize(int w, int h, bool alsoPicture) {
  width = sourceWidth = w;
  height = sourceHeight = h;
  if (alsoPicture && texture) texture->SetPictureSize(w, h);
}

// Changes the drawn size alone, so the picture stretches; SetSize moves the source size with it.
// Fractions are cut, 10.9 becoming 10.
void CSprite1::SetSizeF(float w, float h) {
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

// The frame's source size is read from the definition whatever readDefinition says; that flag
// governs the offsets. Without a definition the earlier frame size stays.
void CSprite91::Load(const char* name, bool readDefinition, bool unshared) {
  CSprite1::Load(name, readDefinition, unshared);
  SpriteDefinition d;
  if (texture && ReadSpriteDefinition(name, &d)) {
    frameSourceWidth = d.sourceWidth;
    frameSourceHeight = d.sourceHeight;
  }
}

void CSprite91::DrawSelf() {
  presented = 0;
  if (!visible || !texture || !texture->HasPicture()) return;
  UseNoEffect();
  SetBlendMode(0);
  SetModulateColour();
  const float X = x, Y = y, W = static_cast<float>(frameWidth), H = static_cast<float>(frameHeight);
  const float SW = static_cast<float>(frameSourceWidth), SH = static_cast<float>(frameSourceHeight);
  if (!balloon) {
    // Corners of 16 keep their size and the middle takes the rest: SW 64 and W 200 stretch 32
    // columns to 168. W or H below 32 makes the middle negative.
    const float sxs[3] = {0, 16, SW - 16}, sws[3] = {16, SW - 32, 16};
    const float sys[3] = {0, 16, SH - 16}, shs[3] = {16, SH - 32, 16};
    const float dxs[3] = {X, X + 16, X + W - 16}, dws[3] = {16, W - 32, 16};
    const float dys[3] = {Y, Y + 16, Y + H - 16}, dhs[3] = {16, H - 32, 16};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) DrawPart(sxs[c], sys[r], sws[c], shs[r], dxs[c], dys[r], dws[c], dhs[r]);
    }
    return;
  }
  // With SW 150, X 0 and W 300, a is 100 and c is 200, so the left 50 columns stretch over 200 and
  // the right 100 keep their width.
  const float a = SW - 50;
  float right = X + W, c = right - a, top2 = Y + 100, bottom = Y + H;
  // Flipping puts the far edges on the other side of X, so c - X and right - c turn negative; the
  // vertical flip does the same about Y.
  if (flipHorizontal) {
    right = X - W;
    c = right + a;
  }
  if (flipVertical) {
    top2 = Y - 100;
    bottom = Y - H;
  }
  DrawPart(0, 0, 50, 100, X, Y, c - X, top2 - Y);
  DrawPart(50, 0, a, 100, c, Y, right - c, top2 - Y);
  DrawPart(50, 100, a, SH - 100, c, top2, right - c, bottom - top2);
}

// Sprite nodes.  CSprite1 is a textured or filled rectangle, also a drawing
// canvas (message text, movie frames) and able to decode its picture on a
// thread of its own; CSprite91 draws it as a nine-slice frame or a speech
// balloon.  Everything runs on the game fiber but the pending picture's
// decode.
#pragma once

#include <cstdint>

#include "game/render/node.h"
#include "game/render/sprite_definition.h"
#include "game/render/texture_manager.h"

class CSprite1 : public CNode {
 public:
  CSprite1() = default;
  // Waits for a pending decode, then releases everything.
  ~CSprite1() override;

  void DrawSelf() override;

  // Release, then the picture: an own texture when `unshared`, else the
  // cached one.  Sizes := the picture's.  With `readDefinition`, the
  // definition "<name up to its last '.'>.dat", when it exists, gives the
  // definition offset.  A name without '.' is logged and leaves the sprite
  // empty.
  virtual void Load(const char* name, bool readDefinition, bool unshared);
  // Starts decoding `name` into a new pending texture (waiting for and
  // dropping an earlier one).
  virtual void StartBackgroundLoad(const char* name);
  // False when there is no pending texture or its decode has finished (the
  // device texture is then made here); true while it runs.
  virtual bool IsLoading();
  // Release; the pending texture becomes the texture.
  virtual void SwapInLoaded();

  void Release();
  // A filled 960 x 544 screen in `colour` (lowest byte red).
  void AttachScreen(std::uint32_t colour);
  void CreateCanvas(int width, int height, bool withSpare);
  // The picture's first pixel and its row pitch (block data and pitch 0 for
  // a compressed picture); null without a texture.
  std::uint8_t* GetPixels(int* pitch);
  void ClearCanvas();
  // Ring scroll by `rows` (positive: the content moves up), clearing the
  // rows that come in.
  void ScrollCanvas(int rows);
  // Rows of the canvas ring: the whole picture, which may be taller than the
  // part shown, since a scrolled canvas is drawn wrapping at the picture's
  // height (0 without a picture).
  int CanvasRows() const;
  void PresentCanvas();
  // Copies a rectangle of pixels inside the picture, clipped to it on both
  // ends; nothing for a compressed picture.
  void CopyCanvasRect(int fromX, int fromY, int width, int height, int toX, int toY);
  // Copies DXT1 blocks of `source` into this picture at `area` (x, y,
  // width, height of a sprite definition); blocks whose first word is
  // 0xFFFF0000 are skipped.  Clipped to both pictures; both must be DXT1.
  void PatchBlocks(const CSprite1& source, const std::int32_t area[4]);
  void Refresh();
  void SetSize(int width, int height, bool alsoPicture);
  void SetSizeF(float width, float height);

  TexturePtr texture;
  TexturePtr spareTexture;
  TexturePtr scratchTexture;
  TexturePtr pendingTexture;
  std::uint8_t fill = 0;
  std::uint8_t modulate[4] = {255, 255, 255, 255};
  std::uint8_t fillColour[4] = {255, 255, 255, 255};
  std::int32_t verticalScroll = 0;
  float brightness = 1.0f;
  std::int32_t blendMode = 0;
  float sourceX = 0.0f;
  float sourceY = 0.0f;
  float rotation = 0.0f;
  std::uint8_t screenMapping = 0;
  std::int32_t frameSourceWidth = 0;
  std::int32_t frameSourceHeight = 0;
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
  std::uint8_t flipHorizontal = 0;
  std::uint8_t flipVertical = 0;
  float centreX = 0.0f;
  float centreY = 0.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  std::uint8_t presented = 0;
  std::uint8_t monochromeEffect = 0;
  std::uint8_t noiseEffect = 0;
  std::uint8_t useFrameSize = 0;

 protected:
  // The colour of a textured draw: modulate x brightness, the node's alpha.
  void SetModulateColour() const;
  // One quad of this sprite's texture from a source to a destination
  // rectangle (the sprite's placement otherwise).
  void DrawPart(float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) const;
};

class CSprite91 : public CSprite1 {
 public:
  void DrawSelf() override;
  // As CSprite1, then the definition's source size becomes the frame source
  // size.
  void Load(const char* name, bool readDefinition, bool unshared) override;

  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  std::int32_t reserved = 0;
  std::uint8_t balloon = 0;
};

// Reads the definition of `name` (up to its last '.', plus ".dat"); false
// when it is missing or shorter than its six fields.
bool ReadSpriteDefinition(const char* name, SpriteDefinition* out);

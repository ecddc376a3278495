// A small textured 3D model ("v102", model_file.h) drawn with its own
// orthographic projection inside the 2D frame (the item viewer).  Its
// texture is a picture of the given name when one exists, else the model's
// own palette textures converted to 32 bits.  A model that fails CheckModel
// is logged and never drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/render/node.h"
#include "game/render/texture.h"

class CSprite3D : public CNode {
 public:
  CSprite3D() = default;
  void DrawSelf() override;

  // Keeps the model (its root and the `modelBytes` of block from there on)
  // when it checks out, and makes the texture.
  void LoadModel(const void* model, std::size_t modelBytes, const char* textureName);

  std::unique_ptr<CTexture> texture;
  const std::uint8_t* model = nullptr;
  // 16 floats, translation in elements 12 to 14 (set by the owner); identity
  // when null.
  const float* modelMatrix = nullptr;
  std::int32_t reserved[3] = {};

 private:
  void DrawOpenGL();
  void DrawDirect3D();
};

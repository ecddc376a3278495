// The game core's render-settings record: the per-draw values that display
// objects and the scene object set around their draws and that the drivers
// and their shader classes read.  One static record; main thread only.  The
// script class over it adds its script-visible properties elsewhere.
#pragma once

#include "SMaterial.h"
#include "irrTypes.h"

namespace qd2video {

struct CVideoEx {
  // Vertex colours used in the scene pass (the scene's "vertex_color"); 1 outside it.
  irr::u8 g_VertexColorFlag = 1;
  // Non-zero: 2D draws blend by reverse subtraction.
  irr::s32 g_SpriteReverseSubtract = 0;
  // Non-zero: 2D draws in grey.
  irr::u8 g_SpriteMono = 0;
  // Amount a 2D draw subtracts from its colour.
  irr::f32 g_SpriteSubtract = 0.0f;
  // Non-zero: additive 2D blending; 2 or 4 also scale the colour by 2 or 4.
  irr::s32 g_SpriteBlendMode = 0;
  // The scene's "diffuse" (x, y, z) and 1.
  irr::f32 g_SceneDiffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The scene's "wscale".
  irr::f32 g_SceneWScale = 0.01f;
  // The scene's "stereo_factor" and "stereo_depth": how far its picture
  // parts for the two eyes and at which depth they meet.
  irr::f32 g_SceneStereoFactor = 0.3f;
  irr::f32 g_SceneStereoDepth = 3.0f;
  // The mask mode of the display object being drawn (its "mask").
  irr::s32 g_SpriteMask = 0;
  // Non-zero: 2D mesh draws go through the 3D path.
  irr::u8 g_SpriteAs3D = 0;
  // Written by the drivers only: states applied with alpha blending on.
  irr::u8 g_ShaderAlphaBlend = 0;
  // A 2D draw of a render target takes its alpha as 1 while this is set.
  irr::u8 g_SpriteRatioFlag = 1;

  // The render passes drawn: the game sets both before each drawing of the
  // display tree; scripts see them as VIDEO_EX.solid_visible and
  // .transparent_visible.
  irr::u8 solid_visible = 1;
  irr::u8 transparent_visible = 1;
  // Script-owned render-pass values (VIDEO_EX.depth and .factor).
  irr::f32 depth = 0.0f;
  irr::f32 factor = 0.0f;
  // The material scripts set for the render passes (VIDEO_EX.material).
  irr::video::SMaterial material;
  // The stereo switch: set by the display tree's draw walk around objects
  // flagged stereo (1) or no_stereo (0).
  irr::u8 stereo = 0;

  // Back to the defaults above.
  void reset() { *this = CVideoEx(); }
};

// The one record.
CVideoEx& VideoEx();

}  // namespace qd2video

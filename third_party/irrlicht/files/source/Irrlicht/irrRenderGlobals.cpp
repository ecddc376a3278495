/*
 * Defines global render state, initially without matrix or palette.
 */
#include "irrRenderGlobals.h"

const irr::f32* g_WorldMatrixPointer = 0;
const irr::core::array<irr::f32>* g_SkinPalette = 0;
irr::u32 g_RequestedShaderMode = 0;
irr::u32 g_AppliedShaderMode = 0;
irr::u32 g_ShaderAlphaFunc = 0x0204;  // GL_GREATER
// Under GL_GREATER, 8-bit alpha 0 fails, 2 passes.
irr::f32 g_ShaderAlphaRef = 1.0f / 255.0f;

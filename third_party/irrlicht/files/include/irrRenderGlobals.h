// Per-draw values that the mesh scene nodes hand to the drivers' fixed-pipeline
// shaders.  A node sets them just before it draws a buffer; the shader of that
// draw reads them, and sets the palette pointer back to 0 after using it.

#ifndef IRR_RENDER_GLOBALS_H_INCLUDED
#define IRR_RENDER_GLOBALS_H_INCLUDED

#include "irrTypes.h"
#include "irrArray.h"

//! World matrix of the next draw: 16 f32 in the driver's element order.
extern const irr::f32* g_WorldMatrixPointer;

//! Joint palette of the next draw: 12 f32 per palette slot (rows 0 to 2 of
//! the slot's skinning matrix), or 0 for a buffer that is not GPU-skinned.
extern const irr::core::array<irr::f32>* g_SkinPalette;

//! Most slots of one buffer's joint palette: what the fixed-pipeline
//! shaders' constants hold.
const irr::u32 SKIN_PALETTE_MAX_JOINTS = 20;

//! Shader mode the next state application expects (0 none, 2 the 2D
//! renderer, 3 the fixed-pipeline shader) and the one whose states the
//! driver applied last.
extern irr::u32 g_RequestedShaderMode;
extern irr::u32 g_AppliedShaderMode;

//! The drivers' alpha function (a GL comparison enum; GL_GREATER at start)
//! and reference (1/255 at start), kept for their basic render states.
extern irr::u32 g_ShaderAlphaFunc;
extern irr::f32 g_ShaderAlphaRef;

#endif

#include "irrRenderGlobals.h"

const irr::f32* g_WorldMatrixPointer = 0;
const irr::core::array<irr::f32>* g_SkinPalette = 0;

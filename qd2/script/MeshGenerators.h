// Flat and ring meshes that scripts build at run time: a quad, a centred
// upright quad, a grid, a bevelled corner band and a ring (torus).  Each
// returns a new mesh of one buffer of standard vertices (16-bit indices)
// that carries one reference, the caller's; every vertex gets `colour`.
//
// A zero count, or a grid or ring of more than 65,536 vertices, is refused:
// null and one debug line.
#pragma once

#include <irrlicht.h>

irr::scene::IMesh* createPlaneMesh(irr::f32 w, irr::f32 h, irr::video::SColor colour,
                                   const irr::core::vector2df& uv0, const irr::core::vector2df& uv1);
irr::scene::IMesh* createVerticalMesh(irr::f32 w, irr::f32 h, irr::video::SColor colour,
                                      const irr::core::vector2df& uv0, const irr::core::vector2df& uv1);
irr::scene::IMesh* createPlaneMesh2(irr::f32 w, irr::f32 h, irr::u32 nx, irr::u32 ny, irr::video::SColor colour,
                                    irr::f32 tu, irr::f32 tv);
// Vertices 0 and 4 are the two at the free end of the horizontal leg.
irr::scene::IMesh* createCornerMesh(irr::f32 a, irr::f32 b, irr::f32 t, irr::video::SColor colour,
                                    const irr::core::vector2df& uv0, const irr::core::vector2df& uv1, bool mirror);
irr::scene::IMesh* createCylinderMesh(irr::f32 r, irr::f32 R, irr::u32 n, irr::u32 m, irr::video::SColor colour,
                                      irr::f32 tu, irr::f32 tv);

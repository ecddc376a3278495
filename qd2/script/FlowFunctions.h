// updateFlow, the system interface's flowchart layout: after a script
// changed the flowchart's horizontal scale (the Lua global flow.SCALE_X),
// every node of the scene manager is moved to its unscaled x (its first
// material's "V0") times the scale, by its name.
//
// A SCALE_X that is not a number raises a Lua error (through luabind).  A
// "corner" node's vertices are rewritten only on a mesh node whose first
// buffer holds at least five standard vertices; on any other node only the
// position moves, with one debug line.
#pragma once

#include <irrlicht.h>

struct lua_State;

void updateFlow(lua_State* L, irr::scene::ISceneManager* smgr);
// Lays the nodes out for the scale `s` (what updateFlow does once it has
// read the scale).
void UpdateFlowNodes(irr::scene::ISceneManager* smgr, irr::f32 s);

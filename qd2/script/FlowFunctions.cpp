#include "FlowFunctions.h"

#include <cstring>
#include <stdexcept>

#include <luabind/object.hpp>

#include "CScript.h"
#include "SceneNodeFunctions.h"
#include "hooks/SysHooks.h"
#include "memory/SysMemory.h"

namespace {

using irr::f32;
using irr::scene::ISceneNode;

// The vertex 0 and 4 x coordinates of a corner mesh, or a line saying why
// the node keeps its vertices.
void MoveCornerEnd(ISceneNode* node, f32 x) {
  irr::scene::IMeshBuffer* buffer = nullptr;
  if (node->getType() == irr::scene::ESNT_MESH) {
    irr::scene::IMesh* mesh = static_cast<irr::scene::IMeshSceneNode*>(node)->getMesh();
    if (mesh && mesh->getMeshBufferCount() > 0) buffer = mesh->getMeshBuffer(0);
  }
  if (!buffer || buffer->getVertexType() != irr::video::EVT_STANDARD || buffer->getVertexCount() < 5) {
    SysDebugPrintf("updateFlow: corner node without a corner mesh keeps its vertices\n");
    return;
  }
  irr::video::S3DVertex* v = static_cast<irr::video::S3DVertex*>(buffer->getVertices());
  v[0].Pos.X = x;
  v[4].Pos.X = x;
  SysDevTouch(v);
  buffer->setDirty(irr::scene::EBT_VERTEX);
}

void MoveX(ISceneNode* node, f32 x) {
  irr::core::vector3df p = node->getPosition();
  p.X = x;
  node->setPosition(p);
}

}  // namespace

void UpdateFlowNodes(irr::scene::ISceneManager* smgr, f32 s) {
  for (ISceneNode* node : getSceneNodes(smgr).array) {
    const char* name = node->getName();
    const irr::video::SMaterial& material = node->getMaterial(0);
    const f32 x0 = material.MaterialTypeParam2;  // "V0"
    const f32 w = material.Thickness;  // "V1"
    if (std::strcmp(name, "line_v") == 0) {
      MoveX(node, x0 * s);
    } else if (std::strcmp(name, "corner") == 0) {
      MoveX(node, x0 * s);
      MoveCornerEnd(node, -(w * s));
    } else if (std::strcmp(name, "cursor") == 0 || std::strcmp(name, "wall") == 0 || name[0] == '\0') {
      // left where it is
    } else {
      MoveX(node, x0 * s - 0.25f);
    }
  }
}

void updateFlow(lua_State* L, irr::scene::ISceneManager* smgr) {
  luabind::object flow = CScript::Global(L, "flow");
  // A missing table, or a SCALE_X that is not a number, fails the
  // conversion; luabind turns the exception into a Lua error in the
  // calling script.
  if (luabind::type(flow) != LUA_TTABLE) throw std::runtime_error("updateFlow: the global flow is not a table");
  const f32 s = luabind::object_cast<f32>(flow["SCALE_X"]);
  if (!smgr) return ScriptNilArgument("updateFlow", "scene manager");
  UpdateFlowNodes(smgr, s);
}

// "Scene" and "CameraData".  The engine classes their methods pass ("Node",
// "Camera", "LightNode", "SceneManger") come from the scene interface,
// registered before the game's classes.  Nodes, like every engine object,
// are held by their Lua objects; camera records are held by the script
// objects "getCamera" hands out; a scene holds its render target.  "registerNode" calls the Lua global of that name
// per node through the protected call.
#include <luabind/luabind.hpp>

#include "CScript.h"
#include "ScriptCall.h"
#include "bindings/ScriptRegisterGameParts.h"
#include "irr_ptr.h"
#include "qd2/animation/IColladaSceneAnimation.h"
#include "scene/CScene.h"

namespace {

using irr::scene::ISceneNode;

// The callback that ScriptRegisterScene3D installs in CScene. It looks the global up again for
// each node, so a script may define or replace registerNode between two loads.
void CallRegisterNode(const std::string& name, ISceneNode* node) {
  lua_State* L = CScript::State();
  // Without a running Lua state the node is skipped silently.
  if (!L) return;
  CScript::PushGlobal(L, "registerNode");
  // PushGlobal has left one value on the stack even if the global is not a function. It is popped
  // before returning; otherwise each node of a large scene would leave one more slot behind.
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  // Lua expects the function below its arguments in call order, so the name goes on first and the
  // node second. As a C string, the name ends at its first zero byte.
  lua_pushstring(L, name.c_str());
  // Wrapping the pointer in a luabind object makes it a script object of the registered node
  // class, which therefore has to be registered before a scene reports nodes.
  luabind::object(L, node).push(L);
  // Two arguments and no results; whatever registerNode returns is discarded.
  ScriptProtectedCall(L, 2, 0);
}

// The names are wrapped in ArrayOfString so that scripts can walk them with a generic for. That
// class must be registered before a script calls check or getCameras.
ArrayOfString Check(CScene& s, irr::f32 x, irr::f32 y) { return ArrayOfString{s.Check(x, y)}; }
ArrayOfString Cameras(const CScene& s) { return ArrayOfString{s.GetCameras()}; }
// luabind fills in the lua_State itself, so a script passes only the name: scene:getCamera(name).
luabind::object GetCamera(lua_State* L, const CScene& s, const std::string& name) {
  CameraData* c = s.GetCamera(name);
  // An unknown camera gives an empty object, so scripts have to test the result before using it.
  if (!c) return luabind::object();
  // share adds a reference for the script's handle, so the record stays valid for the script even
  // after the scene lets go of its own.
  return luabind::object(L, irr_ptr<CameraData>::share(c));
}
// Hands out the plain pointer; the scene's own reference stays where it is.
irr::scene::ISceneManager* SceneManager(const CScene& s) { return s.sceneManager.get(); }
irr::video::ITexture* RenderTexture(const CScene& s) { return s.renderTexture.get(); }
// Replaces the scene's reference: the new target gains one and the old target loses the one the
// scene held.
void SetRenderTexture(CScene& s, irr::video::ITexture* t) { s.renderTexture = irr_ptr<irr::video::ITexture>::share(t); }

}  // namespace

void ScriptRegisterScene3D(lua_State* L) {
  using namespace luabind;
  // Set on the class and not on one scene, so every scene reports its nodes through this function.
  // It uses the state from CScript::State(), not the L given here.
  CScene::SetNodeCallback(&CallRegisterNode);
  // "check", "getCamera" and "getCameras" go through the wrappers above because their results need
  // converting for scripts. The fields at the end are written directly, with no method of the
  // scene told of the change.
  module(L)[class_<CScene, CDisplayObject, irr_ptr<CScene>>("Scene")
                .def(constructor<>())
                .def("getRootNode", &CScene::GetRootNode)
                .def("createCube", &CScene::CreateCube)
                .def("createNode", &CScene::CreateNode)
                .def("cloneNode", &CScene::CloneNode)
                .def("createCamera", &CScene::CreateCamera)
                .def("addLightSceneNode", &CScene::AddLight)
                .def("addBillBoardSceneNode", &CScene::AddBillboard)
                .def("setViewPort", &CScene::SetViewPort)
                .def("resetViewPort", &CScene::ResetViewPort)
                .def("clear", &CScene::Clear)
                .def("loadScene", &CScene::LoadScene)
                .def("loadMotion", &CScene::LoadMotion)
                .def("addMotion", &CScene::AddMotion)
                .def("removeMotion", &CScene::RemoveMotion)
                .def("applyMotion", &CScene::ApplyMotion)
                .def("resetMotion", &CScene::ResetMotion)
                .def("createAnimation", &CScene::CreateAnimation)
                .def("detachMotion", &CScene::DetachMotion)
                .def("registerNode", &CScene::RegisterNode)
                .def("check", &Check)
                .def("getCollisionPoint", &CScene::GetCollisionPoint)
                .def("resetRenderTexture", &CScene::ResetRenderTexture)
                .def("getCamera", &GetCamera)
                .def("getCameras", &Cameras)
                .def("remove", &CScene::Remove)
                .property("sceneManager", &SceneManager)
                .property("renderTexture", &RenderTexture, &SetRenderTexture)
                .def_readwrite("diffuse", &CScene::diffuse)
                .def_readwrite("vertex_color", &CScene::vertex_color)
                .def_readwrite("stereo_depth", &CScene::stereo_depth)
                .def_readwrite("stereo_factor", &CScene::stereo_factor)
                .def_readwrite("wscale", &CScene::wscale)];
}

// No constructor is registered, so scripts cannot make a record themselves and get theirs from a
// scene's getCamera.
void ScriptRegisterCameraData(lua_State* L) {
  using namespace luabind;
  // The listed fields are read-only, and assigning to one is a Lua error; the lens values change
  // through the set methods. The script name "far" reads far_value, while the near value can be
  // set but is not readable here.
  module(L)[class_<CameraData, irr_ptr<CameraData>>("CameraData")
                .def("setNearValue", &CameraData::setNearValue)
                .def("setFarValue", &CameraData::setFarValue)
                .def("setAspectRatio", &CameraData::setAspectRatio)
                .def("setFOV", &CameraData::setFOV)
                .def_readonly("position", &CameraData::position)
                .def_readonly("rotation", &CameraData::rotation)
                .def_readonly("target", &CameraData::target)
                .def_readonly("fov", &CameraData::fov)
                .def_readonly("far", &CameraData::far_value)];
}

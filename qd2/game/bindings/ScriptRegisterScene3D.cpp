// "Scene" and "CameraData", and the engine classes their methods pass
// ("Node", "Camera", "LightNode") with the few members the game's scripts
// use of them, each registered unless the state has it.  Nodes pass as
// plain pointers; camera records are held by the script objects
// "getCamera" hands out.  "registerNode" calls the Lua global of that name
// per node through the protected call.
#include <luabind/detail/class_registry.hpp>
#include <luabind/luabind.hpp>

#include "CScript.h"
#include "ScriptCall.h"
#include "bindings/ScriptRegisterGameParts.h"
#include "irr_ptr.h"
#include "qd2/animation/IColladaSceneAnimation.h"
#include "scene/CScene.h"

namespace {

using irr::scene::ICameraSceneNode;
using irr::scene::ILightSceneNode;
using irr::scene::ISceneNode;

template <class T>
bool Registered(lua_State* L) {
  return luabind::detail::class_registry::get_registry(L)->find_class(typeid(T)) != nullptr;
}

void CallRegisterNode(const std::string& name, ISceneNode* node) {
  lua_State* L = CScript::State();
  if (!L) return;
  lua_getglobal(L, "registerNode");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushstring(L, name.c_str());
  luabind::object(L, node).push(L);
  ScriptProtectedCall(L, 2, 0);
}

const char* NodeName(const ISceneNode& n) { return n.getName(); }
void SetNodeName(ISceneNode& n, const char* name) { n.setName(name); }
irr::core::vector3df NodePosition(const ISceneNode& n) { return n.getPosition(); }

ArrayOfString Check(CScene& s, irr::f32 x, irr::f32 y) { return ArrayOfString{s.Check(x, y)}; }
ArrayOfString Cameras(const CScene& s) { return ArrayOfString{s.GetCameras()}; }
luabind::object GetCamera(lua_State* L, const CScene& s, const std::string& name) {
  CameraData* c = s.GetCamera(name);
  if (!c) return luabind::object();
  return luabind::object(L, irr_ptr<CameraData>::share(c));
}
irr::scene::ISceneManager* SceneManager(const CScene& s) { return s.sceneManager.get(); }

}  // namespace

void ScriptRegisterSceneNodes(lua_State* L) {
  using namespace luabind;
  if (!Registered<ISceneNode>(L))
    module(L)[class_<ISceneNode>("Node")
                  .def("getName", &NodeName)
                  .def("setName", &SetNodeName)
                  .def("getID", &ISceneNode::getID)
                  .def("setID", &ISceneNode::setID)
                  .def("getPosition", &NodePosition)
                  .def("setPosition", &ISceneNode::setPosition)
                  .def("setRotation", &ISceneNode::setRotation)
                  .def("setVisible", &ISceneNode::setVisible)];
  if (!Registered<ICameraSceneNode>(L))
    module(L)[class_<ICameraSceneNode, ISceneNode>("Camera")
                  .def("setTarget", &ICameraSceneNode::setTarget)
                  .def("getTarget", &ICameraSceneNode::getTarget)
                  .def("setFarValue", &ICameraSceneNode::setFarValue)
                  .def("getFarValue", &ICameraSceneNode::getFarValue)
                  .def("setNearValue", &ICameraSceneNode::setNearValue)];
  if (!Registered<ILightSceneNode>(L)) module(L)[class_<ILightSceneNode, ISceneNode>("LightNode")];
  if (!Registered<irr::scene::ISceneManager>(L)) module(L)[class_<irr::scene::ISceneManager>("SceneManager")];
}

void ScriptRegisterScene3D(lua_State* L) {
  using namespace luabind;
  ScriptRegisterSceneNodes(L);
  CScene::SetNodeCallback(&CallRegisterNode);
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
                .def_readwrite("renderTexture", &CScene::renderTexture)
                .def_readwrite("diffuse", &CScene::diffuse)
                .def_readwrite("vertex_color", &CScene::vertex_color)
                .def_readwrite("stereo_depth", &CScene::stereo_depth)
                .def_readwrite("stereo_factor", &CScene::stereo_factor)
                .def_readwrite("wscale", &CScene::wscale)];
}

void ScriptRegisterCameraData(lua_State* L) {
  using namespace luabind;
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

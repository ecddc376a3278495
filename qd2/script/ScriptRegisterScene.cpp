// The engine interface's entry point for scripts: the enumerations, system,
// math and video registrations, then the scene's own entries in one module,
// in this order: printm, SRT, setIDs, the motions and node animators,
// Animation, controlGetTimePos, addFileArchive_, removeFileArchive,
// getString, copyParameter,
// copyParameter2, the five mesh generators, ArrayOfNode, the node
// functions, VideoEx and the three lerps.  No entry has default arguments
// and each signature is registered once (a duplicate makes calls
// ambiguous).  Engine objects are held by their Lua objects (see
// ScriptRegisterVideo.cpp); a new mesh's handle takes over its first
// reference.  The file-system
// classes (FileSystem, XMLReader, FileList, FileArchive) and VideoEx come
// with the system and video registrations.
#include <irrlicht.h>
#include <luabind/luabind.hpp>

#include "PathConverter.h"
#include "FlowFunctions.h"
#include "MeshGenerators.h"
#include "SceneNodeFunctions.h"
#include "SceneSRT.h"
#include "ScriptGlobalPointer.h"
#include "ScriptListIterator.h"
#include "ScriptRegister.h"
#include "ScriptRegisterParts.h"
#include "irr_ptr.h"
#include "qd2/animation/CColladaSceneNodeAnimator.h"
#include "qd2/animation/IColladaSceneAnimation.h"
#include "qd2/platform/memory/SysMemInfo.h"

namespace {

using irr::f32;
using irr::s32;
using irr::u32;
using irr::core::stringc;
using irr::io::IFileSystem;
using irr::scene::ISceneNode;

luabind::object NodeIterator(const ArrayOfNode& list, lua_State* L) {
  return ScriptListIterator(L, list.array, [](lua_State* S, ISceneNode* node) { luabind::object(S, node).push(S); });
}

// The bytes of an engine string (a "path" object or a Lua string, taken by
// PathConverter.h) as a Lua string.
std::string GetString(const stringc& value) { return std::string(value.c_str(), value.size()); }

irr::video::ITexture* GetTexture(const std::string& name, lua_State* L) {
  irr::video::IVideoDriver* driver = GlobalObject<irr::video::IVideoDriver>(L, "VIDEO");
  if (!driver) {
    ScriptNilArgument("getTexture", "video driver (VIDEO)");
    return nullptr;
  }
  return driver->getTexture(name.c_str());
}

void AddFileArchive(const std::string& name, bool ignoreCase, lua_State* L) {
  if (IFileSystem* fs = GlobalObject<IFileSystem>(L, "FS"))
    fs->addFileArchive(name.c_str(), ignoreCase, false, irr::io::EFAT_UNKNOWN, "");
  else
    ScriptNilArgument("addFileArchive_", "file system (FS)");
}

void RemoveFileArchive(const std::string& name, lua_State* L) {
  if (IFileSystem* fs = GlobalObject<IFileSystem>(L, "FS"))
    fs->removeFileArchive(irr::io::path(name.c_str()));
  else
    ScriptNilArgument("removeFileArchive", "file system (FS)");
}

SRT GetCameraDataSRT(const CameraData* data) {
  if (!data) return SRT();
  return getSRT(*data);
}

irr::core::vector2df Lerp2(const irr::core::vector2df& a, const irr::core::vector2df& b, f32 t) {
  return lerp(a, b, t);
}
irr::core::vector3df Lerp3(const irr::core::vector3df& a, const irr::core::vector3df& b, f32 t) {
  return lerp(a, b, t);
}
SRT LerpPose(const SRT& a, const SRT& b, f32 t) { return lerp(a, b, t); }
SRT GetNodeSRT(ISceneNode* node) { return getSRT(node); }

// The animator of a node name, as the engine animator interface scripts know.
irr::scene::ISceneNodeAnimator* AnimatorOfNode(IColladaSceneAnimation& a, const stringc& name) {
  return a.getSceneNodeAnimatorFromNodeName(name);
}
stringc SceneNodeName(IColladaSceneAnimation& a, u32 index) { return a.getSceneNodeName(index); }

luabind::scope AnimationClass() {
  using luabind::class_;
  return class_<IColladaSceneAnimation>("Animation")
      .def("attachSceneNode", &IColladaSceneAnimation::attachSceneNode)
      .def("detachSceneNode", &IColladaSceneAnimation::detachSceneNode)
      .def("controlPlayStart", &IColladaSceneAnimation::controlPlayStart)
      .def("controlPause", &IColladaSceneAnimation::controlPause)
      .def("controlIsEnd", &IColladaSceneAnimation::controlIsEnd)
      .def("controlSetLoopFlag", &IColladaSceneAnimation::controlSetLoopFlag)
      .def("controlSetTimePos", &IColladaSceneAnimation::controlSetTimePos)
      .def("controlSetSpeedRatio", &IColladaSceneAnimation::controlSetSpeedRatio)
      .def("getSceneNodeNameCount", &IColladaSceneAnimation::getSceneNodeNameCount)
      .def("getSceneNodeName", &SceneNodeName)
      .def("getSceneNodeAnimatorFromNodeName", &AnimatorOfNode)
      .def("addSceneNodeAnimator", &IColladaSceneAnimation::addSceneNodeAnimator)
      .def("setTimeRange", &IColladaSceneAnimation::setTimeRange)
      .def("setLoopStartTime", &IColladaSceneAnimation::setLoopStartTime);
}

}  // namespace

void ScriptRegisterScene(lua_State* L) {
  ScriptRegisterEnums(L);
  ScriptRegisterSystem(L);
  ScriptRegisterMath(L);
  ScriptRegisterVideo(L);

  using namespace luabind;
  module(L)[def("printm", &printm),
            ScriptSRTClass(),
            def("setIDs", &setIDs),
            ScriptMotionClasses(),
            AnimationClass(),
            def("controlGetTimePos", &controlGetTimePos),
            def("addFileArchive_", &AddFileArchive),
            def("removeFileArchive", &RemoveFileArchive),
            def("getString", &GetString),
            def("copyParameter", &copyParameter),
            def("copyParameter2", &copyParameter2),
            def("createCylinderMesh", &Adopting<&createCylinderMesh>::call),
            def("createPlaneMesh", &Adopting<&createPlaneMesh>::call),
            def("createPlaneMesh2", &Adopting<&createPlaneMesh2>::call),
            def("createCornerMesh", &Adopting<&createCornerMesh>::call),
            def("createVerticalMesh", &Adopting<&createVerticalMesh>::call),
            class_<ArrayOfNode>("ArrayOfNode").property("array", &NodeIterator),
            def("toCameraSceneNode", &toCameraSceneNode),
            def("setActiveCamera", &setActiveCamera),
            def("getSceneNodes", &getSceneNodes),
            def("getSRT", &GetNodeSRT),
            def("getSRT", &GetCameraDataSRT),
            def("setSRT", &ScriptSetSRT),
            def("copySRT", &copySRT),
            def("setVisible", &setVisible),
            def("invalidateCommandCache", &invalidateCommandCache),
            def("setMaterialFlagAll", &setMaterialFlagAll),
            def("setRelativeTransformationMatrix", &setRelativeTransformationMatrix),
            def("getBoundingBox", &getBoundingBox),
            def("getTexture", &GetTexture),
            def("getChildren", &getChildren),
            def("lerp", &LerpPose),
            def("lerp", &Lerp3),
            def("lerp", &Lerp2)];
  RegisterMemInfo(L);
}

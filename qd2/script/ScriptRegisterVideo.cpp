// The 3D engine for scripts: reference counting, the video driver, the scene
// manager, materials, scene nodes and cameras, lights, meshes and the
// geometry creator, textures, and the few free functions around them.
// Every engine object a script is handed is held by its Lua object (one
// reference; a new mesh's first reference is taken over); "drop" lets go of
// that reference early.  A node that has left its scene (removed, cleared,
// its scene gone) refuses every call with a Lua error naming the call.
#include <irrlicht.h>
#include <luabind/handle_check.hpp>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <stdexcept>

#include "PathConverter.h"
#include "ScriptLimits.h"
#include "ScriptRegister.h"
#include "hooks/ScriptStubs.h"
#include "hooks/SysHooks.h"
#include "irr_ptr.h"
#include "qd2/video/CVideoEx.h"

namespace {

using irr::f32;
using irr::s32;
using irr::u32;
using irr::core::dimension2d;
using irr::core::dimension2du;
using irr::core::matrix4;
using irr::core::vector2df;
using irr::core::vector3df;
using irr::scene::ICameraSceneNode;
using irr::scene::IGeometryCreator;
using irr::scene::ILightSceneNode;
using irr::scene::IMesh;
using irr::scene::ISceneManager;
using irr::scene::ISceneNode;
using irr::video::ECOLOR_FORMAT;
using irr::video::ITexture;
using irr::video::IVideoDriver;
using irr::video::SMaterial;
using qd2video::CVideoEx;

// The record stores these switches as numbers. Reading treats a nonzero value as true and writing
// stores exactly 1 or 0, so a stored 2 that a script reads and writes back becomes 1.
bool SolidVisible(const CVideoEx& v) { return v.solid_visible != 0; }
void SetSolidVisible(CVideoEx& v, bool on) { v.solid_visible = on ? 1 : 0; }
bool TransparentVisible(const CVideoEx& v) { return v.transparent_visible != 0; }
void SetTransparentVisible(CVideoEx& v, bool on) { v.transparent_visible = on ? 1 : 0; }

// Material flags that the program's switches use.
void SetWireframe(SMaterial& m, bool on) { m.setFlag(irr::video::EMF_WIREFRAME, on); }
// Shares the engine's point-cloud flag: Material's setFlag with EMF_POINTCLOUD changes the same
// state, and getFlag reads back what was set here.
void SetDummyWrite(SMaterial& m, bool on) { m.setFlag(irr::video::EMF_POINTCLOUD, on); }
// Shares the engine's fog flag, so turning fog on through setFlag or setMaterialFlag also turns
// this switch on, and clearing one clears the other.
void SetShadowNode(SMaterial& m, bool on) { m.setFlag(irr::video::EMF_FOG_ENABLE, on); }

// The material's script-visible members, under the names scripts use.
irr::video::E_MATERIAL_TYPE MaterialType(const SMaterial& m) { return m.MaterialType; }
void SetMaterialType(SMaterial& m, irr::video::E_MATERIAL_TYPE t) { m.MaterialType = t; }
// Returns a copy: a script that changes one component must assign the whole colour back to the
// DiffuseColor property, or the material stays as it was.
irr::video::SColor DiffuseColor(const SMaterial& m) { return m.DiffuseColor; }
void SetDiffuseColor(SMaterial& m, const irr::video::SColor& c) { m.DiffuseColor = c; }
// V0 is MaterialTypeParam2, V1 is Thickness and V2 is Shininess, while MaterialTypeParam is
// AlphaTestValue. Writing one of them changes the engine field itself, with no range check.
f32 V2(const SMaterial& m) { return m.Shininess; }
void SetV2(SMaterial& m, f32 v) { m.Shininess = v; }
f32 AlphaTestValue(const SMaterial& m) { return m.MaterialTypeParam; }
void SetAlphaTestValue(SMaterial& m, f32 v) { m.MaterialTypeParam = v; }
f32 V0(const SMaterial& m) { return m.MaterialTypeParam2; }
void SetV0(SMaterial& m, f32 v) { m.MaterialTypeParam2 = v; }
f32 V1(const SMaterial& m) { return m.Thickness; }
void SetV1(SMaterial& m, f32 v) { m.Thickness = v; }
// Also a copy, so changing x or y of the returned vector does nothing until it is assigned back.
vector2df TextureOffset(const SMaterial& m) { return m.TextureOffset; }
void SetTextureOffset(SMaterial& m, const vector2df& v) { m.TextureOffset = v; }
ITexture* MaterialTexture(const SMaterial& m, u32 layer) { return m.getTexture(layer); }
void SetMaterialTextureLayer(SMaterial& m, u32 layer, ITexture* t) { m.setTexture(layer, t); }

// Node members that are overloaded or not virtual in the engine.
vector3df NodePosition(const ISceneNode& n) { return n.getPosition(); }
// Position, rotation and scale come back by value. To move a node, a script changes its copy and
// passes it to the matching set function.
vector3df NodeRotation(const ISceneNode& n) { return n.getRotation(); }
vector3df NodeScale(const ISceneNode& n) { return n.getScale(); }
const char* NodeName(const ISceneNode& n) { return n.getName(); }
// A null name clears the node's name, so the engine is not handed a null pointer to copy from.
void SetNodeName(ISceneNode& n, const char* name) { n.setName(name ? name : ""); }
// Handed out as a plain number, so scripts can compare it without the engine's enum being a Lua
// type.
s32 NodeType(const ISceneNode& n) { return static_cast<s32>(n.getType()); }
// Null for the scene's root, which is nil in Lua, so a script climbing the tree must stop there.
ISceneNode* NodeParent(const ISceneNode& n) { return n.getParent(); }

// A node in a scene has a parent; the root is the scene manager itself.
bool NodeInScene(const void* object) {
  // The pointer must have been made from an ISceneNode pointer, because a static_cast from void
  // adjusts nothing. Registering this check for ISceneNode in ScriptRegisterVideo is what it
  // relies on.
  const ISceneNode* node = static_cast<const ISceneNode*>(object);
  // The type test is there for the root: it has no parent, yet its handle must stay usable.
  // Another node whose parent is null fails both tests.
  return node->getParent() || node->getType() == irr::scene::ESNT_SCENE_MANAGER;
}

// Under itself or one of its descendants a node would leave every tree
// walk in a cycle: refused.
void SetNodeParent(ISceneNode& n, ISceneNode* parent) {
  // Climbs from the new parent to the root and looks for the node itself. With A above B above C,
  // putting A below C visits C, B, then A and throws. The walk ends before the tree is touched, so
  // a refused call changes nothing.
  for (const ISceneNode* p = parent; p; p = p->getParent())
    if (p == &n) throw std::runtime_error("setParent: a node cannot go below itself or one of its descendants");
  // A null parent skips the walk and detaches the node. An ordinary node then has no parent, so
  // NodeInScene fails for it and its handle refuses later calls.
  n.setParent(parent);
}
// The script gets its own matrix, which does not follow the node when it moves later; it has to
// ask again.
matrix4 NodeAbsoluteTransformation(const ISceneNode& n) { return n.getAbsoluteTransformation(); }
// Scripts reach this as setVisible_, with the underscore; this module binds no plain setVisible.
void SetNodeVisible(ISceneNode& n, bool on) { n.setVisible(on); }

// Layer 0 only (the engine has one texture layer); every material of the
// node gets its own copy of the matrix.
void SetTextureMatrix(ISceneNode& n, u32 layer, const matrix4& m) {
  // A layer out of range is ignored without a Lua error, before any material is touched. A node
  // without materials is left alone too, as the loop then has nothing to visit.
  if (layer >= irr::video::MATERIAL_MAX_TEXTURES) return;
  for (u32 i = 0; i < n.getMaterialCount(); ++i) n.getMaterial(i).setTextureMatrix(layer, m);
}

// Out of range, the engine answers with its shared default material.
SMaterial& NodeMaterial(ISceneNode& n, u32 index) { return n.getMaterial(index); }

// The target and both matrices below are copies, so changing them in a script leaves the camera
// alone. The target goes back through setTarget.
vector3df CameraTarget(const ICameraSceneNode& c) { return c.getTarget(); }
matrix4 CameraViewMatrix(const ICameraSceneNode& c) { return c.getViewMatrix(); }
matrix4 CameraProjectionMatrix(const ICameraSceneNode& c) { return c.getProjectionMatrix(); }

// Unlike the copies above, this is a reference into the node: assigning a field of the returned
// Light changes the node's own light at once. It is valid only while the node lives.
irr::video::SLight& LightData(ILightSceneNode& n) { return n.getLightData(); }

// The size of the image as it was supplied. The driver may make a larger surface, for example
// 128x64 for a 100x60 image when it needs powers of two, and getSize reports that one.
dimension2du TextureOriginalSize(const ITexture& t) { return t.getOriginalSize(); }
dimension2du TextureSize(const ITexture& t) { return t.getSize(); }

// The creator meshes: the script's handle takes over the one reference each
// comes with.
irr_ptr<IMesh> CreateCubeMesh(const IGeometryCreator& g, const vector3df& size) {
  // The script chooses only the size of a cube and not its number of vertices, so no count is
  // checked here as the other creators do.
  return irr_ptr<IMesh>(g.createCubeMesh(size));
}
// The count is computed in 64 bits so that huge tile counts cannot wrap round to a small number.
// 65536 vertices is what indices 0 to 65535 can reach: 255x255 tiles need 256 x 256 = 65536 and
// fit, while 256x255 need 257 x 256 = 65792 and exceed the limit.
irr_ptr<IMesh> CreatePlaneMesh(const IGeometryCreator& g, const dimension2d<f32>& tileSize,
                               const dimension2du& tileCount, SMaterial* material, const dimension2d<f32>& repeat) {
  // (columns + 1) x (rows + 1) vertices with 16-bit indices.
  scriptlimits::CheckCount("createPlaneMesh", "tile count vertices",
                           (std::uint64_t{tileCount.Width} + 1) * (std::uint64_t{tileCount.Height} + 1), 1, 65536);
  // A hill height of 0 and no hills make the engine's hill plane flat.
  return irr_ptr<IMesh>(
      g.createHillPlaneMesh(tileSize, tileCount, material, 0.0f, dimension2d<f32>(0.0f, 0.0f), repeat));
}
// The engine halves both counts while their 32-bit product is above 32767.
irr_ptr<IMesh> CreateSphereMesh(const IGeometryCreator& g, f32 radius, u32 polyX, u32 polyY) {
  // The limit keeps that product from wrapping: 65535 x 65535 = 4294836225 still fits in 32 bits,
  // whereas 65536 x 65536 would come out as 0 and the engine would not halve anything. A count of
  // 0 is passed on to the engine.
  scriptlimits::CheckCount("createSphereMesh", "polyCountX", polyX, 0, 65535);
  scriptlimits::CheckCount("createSphereMesh", "polyCountY", polyY, 0, 65535);
  return irr_ptr<IMesh>(g.createSphereMesh(radius, polyX, polyY));
}
// The upper limit follows from the vertex count: 16382 gives 4 x 16383 + 2 = 65534 vertices, while
// 16383 would give 65538, more than 16-bit indices can address.
irr_ptr<IMesh> CreateCylinderMesh(const IGeometryCreator& g, f32 radius, f32 length, u32 tesselation,
                                  const irr::video::SColor& color, bool closeTop, f32 oblique) {
  // 4 x (tesselation + 1) + 2 vertices with 16-bit indices.
  scriptlimits::CheckCount("createCylinderMesh", "tesselation", tesselation, 1, 16382);
  return irr_ptr<IMesh>(g.createCylinderMesh(radius, length, tesselation, color, closeTop, oblique));
}

// The add functions return plain pointers on purpose. The scene tree owns the node through its
// parent, and the Lua handle takes a reference of its own. Wrapping the result in irr_ptr, as the
// mesh creators do, would later drop a reference that belongs to the scene.
ISceneNode* AddMeshSceneNode(ISceneManager& s, IMesh* mesh, ISceneNode* parent, s32 id, const vector3df& position,
                             const vector3df& rotation, const vector3df& scale, bool evenWithoutMesh) {
  // With a null mesh the engine returns null unless evenWithoutMesh is true, so the script may get
  // nil.
  return s.addMeshSceneNode(mesh, parent, id, position, rotation, scale, evenWithoutMesh);
}
// A null parent puts the node directly below the root. Scripts must pass each argument, here and
// in the other wrappers, since the engine's default values do not carry over to a bound function
// pointer.
ISceneNode* AddDummyNode(ISceneManager& s, ISceneNode* parent, s32 id) {
  return s.addDummyTransformationSceneNode(parent, id);
}
ISceneNode* AddEmptyNode(ISceneManager& s, ISceneNode* parent, s32 id) { return s.addEmptySceneNode(parent, id); }
ILightSceneNode* AddLightNode(ISceneManager& s, ISceneNode* parent, const vector3df& position,
                              const irr::video::SColorf& color, f32 radius, s32 id) {
  return s.addLightSceneNode(parent, position, color, radius, id);
}
// Null is allowed and leaves the scene without an active camera; getActiveCamera then gives nil.
void SetActiveCamera(ISceneManager& s, ICameraSceneNode* camera) { s.setActiveCamera(camera); }
ISceneNode* NodeFromName(ISceneManager& s, const char* name, ISceneNode* start) {
  // A null name finds nothing and is answered here, because the engine compares the name as a C
  // string. A null start searches from the root.
  return name ? s.getSceneNodeFromName(name, start) : nullptr;
}

ITexture* AddTexture(IVideoDriver& d, const dimension2du& size, const irr::io::path& name, ECOLOR_FORMAT format) {
  // The size is checked before the driver is asked, so that a script's numbers are tested before
  // memory is allocated for them. The driver keeps the new texture in its own list, hence the
  // plain pointer.
  scriptlimits::CheckImageSize("addTexture", &d, size, format);
  return d.addTexture(size, name, format);
}
ITexture* AddRenderTargetTexture(IVideoDriver& d, const dimension2du& size, const irr::io::path& name,
                                 ECOLOR_FORMAT format) {
  // Render targets go through the same size check as ordinary textures, under their own name for
  // the message.
  scriptlimits::CheckImageSize("addRenderTargetTexture", &d, size, format);
  return d.addRenderTargetTexture(size, name, format);
}
// Picks the overload that takes a path. The driver returns a texture it already has under that
// name and otherwise tries to load the file, giving null on failure.
ITexture* DriverTexture(IVideoDriver& d, const irr::io::path& name) { return d.getTexture(name); }

// Formats whose pixels are a whole number of bytes each; the block-compressed
// ones are not.
u32 FixedBytesPerPixel(ECOLOR_FORMAT format) {
  // Compressed formats are singled out first because their average can look like whole bytes: DXT5
  // packs a 4x4 block into 16 bytes, which is 8 bits per pixel, yet no single pixel has a byte of
  // its own.
  switch (format) {
    case irr::video::ECF_DXT1:
    case irr::video::ECF_DXT3:
    case irr::video::ECF_DXT5:
    case irr::video::ECF_ETC_RGB:
    case irr::video::ECF_ETC_RGBA:
      return 0;
    default:
      break;
  }
  // 32 bits give 4 and 16 bits give 2. A result of 0 means the format cannot be used, which also
  // covers a format reported with 0 bits.
  const u32 bits = irr::video::IImage::getBitsPerPixelFromFormat(format);
  return bits % 8 == 0 ? bits / 8 : 0;
}

// A texture from another texture's pixel memory, read with the size and
// format asked for.  Refused with one line when the copy would read past the
// source's pixels: no size, no fixed bytes per pixel, or more bytes than the
// source's rows hold.
ITexture* AddTexture2(IVideoDriver& d, const dimension2du& size, const irr::io::path& name, ECOLOR_FORMAT format,
                      ITexture* source) {
  // The refusals in this function print a debug line and return null instead of raising a Lua
  // error, so the script has to test the result.
  if (!source) {
    SysDebugPrintf("addTexture2: no source texture\n");
    return nullptr;
  }
  // An empty size has to be caught here: it would need 0 bytes and so pass the comparison with the
  // source further down.
  if (size.Width == 0 || size.Height == 0) {
    SysDebugPrintf("addTexture2: size %ux%u is empty\n", size.Width, size.Height);
    return nullptr;
  }
  const u32 bytes = FixedBytesPerPixel(format);
  if (bytes == 0) {
    SysDebugPrintf("addTexture2: colour format %d has no fixed bytes per pixel\n", static_cast<int>(format));
    return nullptr;
  }
  // The bytes the copy reads, with rows packed without padding. The cast comes first so that the
  // whole product is 64-bit: 65536 x 16384 pixels of 4 bytes make 4294967296, which would be 0 in
  // 32 bits.
  const unsigned long long wanted = static_cast<unsigned long long>(size.Width) * bytes * size.Height;
  // Locked just to learn the pitch; no pixel is read here. A failed lock returns at once, as there
  // is nothing to unlock.
  if (!source->lock(irr::video::ETLM_READ_ONLY)) {
    SysDebugPrintf("addTexture2: the source texture cannot be locked\n");
    return nullptr;
  }
  // Counts whole rows including their padding. A source 50 rows high with a pitch of 512 holds
  // 25600 bytes, so 80x80 at 4 bytes (25600) passes and 81x80 (25920) is refused.
  const unsigned long long held = static_cast<unsigned long long>(source->getPitch()) * source->getSize().Height;
  source->unlock();
  if (wanted > held) {
    SysDebugPrintf("addTexture2: %ux%u in format %d needs %llu bytes, the source holds %llu\n", size.Width,
                   size.Height, static_cast<int>(format), wanted, held);
    return nullptr;
  }
  // Fitting the source is not enough: the new texture must also pass the size check that the other
  // texture functions use.
  scriptlimits::CheckImageSize("addTexture2", &d, size, format);
  return d.addTexture(size, name, format, source);
}

const char* TextureName(IVideoDriver& d, ITexture* t) { return d.getTextureName(t); }

// Takes a pointer so that a script may pass nil, which gives an empty path.
irr::io::path TexturePath(ITexture* t) { return t ? t->getName().getPath() : irr::io::path(); }

// "drop": the handle (argument 1) lets go of its reference; a later call
// with it is refused.
bool DropHandle(const irr::IReferenceCounted* object, lua_State* L) {
  // The object serves only for this null test; the release below works on the Lua stack, not on
  // this pointer.
  if (!object) {
    SysDebugPrintf("drop: no object\n");
    return false;
  }
  // Stack index 1 is the object both for object:drop() and for drop(mesh); luabind supplies the
  // lua_State itself. Calling the engine's drop here instead would leave the handle to drop the
  // same reference again when it is collected.
  return luabind::release_handle(L, 1);
}
// Mesh is registered without ReferenceCounted as its base and so has no drop method; the free
// function drop(mesh) takes its place.
bool DropMeshHandle(const IMesh* mesh, lua_State* L) { return DropHandle(mesh, L); }

}  // namespace

// Makes the engine's types and functions known to one Lua state. The signatures use vectors,
// colours, matrices and dimensions that are not registered here, so those types must be registered
// too before a script can call the functions that take or return them.
void ScriptRegisterVideo(lua_State* L) {
  using namespace luabind;
  using irr::IReferenceCounted;
  using irr::scene::IAnimatedMeshSceneNode;
  using irr::scene::IBillboardSceneNode;
  using irr::scene::IDummyTransformationSceneNode;
  using irr::scene::IMeshSceneNode;
  using irr::scene::ISceneNodeAnimator;
  using irr::video::SLight;
  // Ties NodeInScene to node handles; the text is the reason given in the Lua error.
  luabind::set_handle_check<ISceneNode>(&NodeInScene, "was removed from its scene");
  // The quoted names are what scripts call, so renaming one breaks them. Node must stay ahead of
  // the light, camera, billboard and other node classes, because luabind needs a base registered
  // before the classes derived from it. Material is the one class here with a constructor; scripts
  // get the others from calls or from other registrations. Camera binds setPosition and
  // getPosition again over those of Node.
  module(L)[class_<IReferenceCounted>("ReferenceCounted").def("drop", &DropHandle),
            class_<IVideoDriver>("VideoDriver")
                .def("addRenderTargetTexture", &AddRenderTargetTexture)
                .def("addTexture", &AddTexture)
                .def("addTexture2", &AddTexture2)
                .def("removeTexture", &IVideoDriver::removeTexture)
                .def("removeAllTextures", &IVideoDriver::removeAllTextures)
                .def("getTexture", &DriverTexture)
                .def("getTextureName", &TextureName),
            class_<ISceneManager>("SceneManger")
                .def("getRootSceneNode", &ISceneManager::getRootSceneNode)
                .def("addMeshSceneNode", &AddMeshSceneNode)
                .def("addDummyTransformationSceneNode", &AddDummyNode)
                .def("addEmptySceneNode", &AddEmptyNode)
                .def("addLightSceneNode", &AddLightNode)
                .def("getActiveCamera", &ISceneManager::getActiveCamera)
                .def("setActiveCamera", &SetActiveCamera)
                .def("getSceneNodeFromName", &NodeFromName)
                .def("getGeometryCreator", &ISceneManager::getGeometryCreator),
            class_<SMaterial>("Material")
                .def(constructor<>())
                .def("setFlag", &SMaterial::setFlag)
                .def("getFlag", &SMaterial::getFlag)
                .def("getTexture", &MaterialTexture)
                .def("setTexture", &SetMaterialTextureLayer)
                .property("MaterialType", &MaterialType, &SetMaterialType)
                .property("DiffuseColor", &DiffuseColor, &SetDiffuseColor)
                .property("V2", &V2, &SetV2)
                .property("AlphaTestValue", &AlphaTestValue, &SetAlphaTestValue)
                .property("V0", &V0, &SetV0)
                .property("V1", &V1, &SetV1)
                .property("TextureOffset", &TextureOffset, &SetTextureOffset),
            def("setWireframe", &SetWireframe),
            def("setDummyWrite", &SetDummyWrite),
            def("setShadowNode", &SetShadowNode),
            class_<ISceneNode>("Node")
                .def("setPosition", &ISceneNode::setPosition)
                .def("setRotation", &ISceneNode::setRotation)
                .def("setScale", &ISceneNode::setScale)
                .def("getPosition", &NodePosition)
                .def("getRotation", &NodeRotation)
                .def("getScale", &NodeScale)
                .def("getAbsolutePosition", &ISceneNode::getAbsolutePosition)
                .def("getTransformedBoundingBox", &ISceneNode::getTransformedBoundingBox)
                .def("setVisible_", &SetNodeVisible)
                .def("addAnimator", &ISceneNode::addAnimator)
                .def("removeAnimator", &ISceneNode::removeAnimator)
                .def("setAutomaticCulling", &ISceneNode::setAutomaticCulling)
                .def("setID", &ISceneNode::setID)
                .def("setName", &SetNodeName)
                .def("getName", &NodeName)
                .def("getType", &NodeType)
                .def("setParent", &SetNodeParent)
                .def("getParent", &NodeParent)
                .def("getAbsoluteTransformation", &NodeAbsoluteTransformation)
                .def("remove", &ISceneNode::remove)
                .def("removeAnimators", &ISceneNode::removeAnimators)
                .def("invalidateCommandCache", &ISceneNode::invalidateCommandCache)
                .def("updateCommandCache", &ISceneNode::updateCommandCache)
                .def("setMaterialFlag", &ISceneNode::setMaterialFlag)
                .def("setMaterialType", &ISceneNode::setMaterialType)
                .def("setMaterialTexture", &ISceneNode::setMaterialTexture)
                .def("setTextureMatrix", &SetTextureMatrix)
                .def("getMaterial", &NodeMaterial)
                .def("isVisible", &ISceneNode::isVisible)
                // The game's scripts read node IDs (registerNode callbacks).
                .def("getID", &ISceneNode::getID),
            class_<IAnimatedMeshSceneNode, ISceneNode>("AnimationNode"),
            class_<IDummyTransformationSceneNode, ISceneNode>("DummyNode"),
            class_<ILightSceneNode, ISceneNode>("LightNode")
                .def("setLightType", &ILightSceneNode::setLightType)
                .def("setLightData", &ILightSceneNode::setLightData)
                .def("getLightData", &LightData)
                .def("setRadius", &ILightSceneNode::setRadius),
            class_<SLight>("Light")
                .def_readwrite("AmbientColor", &SLight::AmbientColor)
                .def_readwrite("DiffuseColor", &SLight::DiffuseColor)
                .def_readwrite("SpecularColor", &SLight::SpecularColor)
                .def_readwrite("Position", &SLight::Position)
                .def_readwrite("Direction", &SLight::Direction)
                .def_readwrite("Radius", &SLight::Radius),
            class_<ICameraSceneNode, ISceneNode>("Camera")
                .def("setTarget", &ICameraSceneNode::setTarget)
                .def("getTarget", &CameraTarget)
                .def("setPosition", &ICameraSceneNode::setPosition)
                .def("getPosition", &NodePosition)
                .def("setFOV", &ICameraSceneNode::setFOV)
                .def("getFOV", &ICameraSceneNode::getFOV)
                .def("setAspectRatio", &ICameraSceneNode::setAspectRatio)
                .def("getAspectRatio", &ICameraSceneNode::getAspectRatio)
                .def("setNearValue", &ICameraSceneNode::setNearValue)
                .def("setFarValue", &ICameraSceneNode::setFarValue)
                .def("setViewMatrixAffector", &ICameraSceneNode::setViewMatrixAffector)
                .def("getViewMatrix", &CameraViewMatrix)
                .def("getProjectionMatrix", &CameraProjectionMatrix)
                .def("bindTargetAndRotation", &ICameraSceneNode::bindTargetAndRotation)
                .def("updateViewArea", &ICameraSceneNode::updateViewArea)
                .def("recalculateMatrix", &ICameraSceneNode::recalculateMatrix),
            class_<IBillboardSceneNode, ISceneNode>("BillBoard"),
            class_<IMeshSceneNode, ISceneNode>("MeshSceneNode"),
            // The base of the scene-node animators that scripts make.
            class_<ISceneNodeAnimator, irr_ptr<ISceneNodeAnimator>>("Animator"),
            class_<IMesh>("Mesh"),
            class_<IGeometryCreator>("GeometryCreator")
                .def("createCubeMesh", &CreateCubeMesh)
                .def("createPlaneMesh", &CreatePlaneMesh)
                .def("createSphereMesh", &CreateSphereMesh)
                .def("createCylinderMesh", &CreateCylinderMesh),
            class_<ITexture>("Texture")
                .def("getOriginalSize", &TextureOriginalSize)
                .def("getSize", &TextureSize),
            def("getPath", &TexturePath),
            def("SetMotionSamplingFlag", &ScriptStubs::SetMotionSamplingFlag),
            def("SetVSyncWaitCount", &ScriptStubs::SetVSyncWaitCount),
            def("drop", &DropMeshHandle)];
  // The drivers' render-pass record (VIDEO_EX).
  module(L)[class_<CVideoEx>("VideoEx")
                .property("solid_visible", &SolidVisible, &SetSolidVisible)
                .property("transparent_visible", &TransparentVisible, &SetTransparentVisible)
                .def_readwrite("depth", &CVideoEx::depth)
                .def_readwrite("factor", &CVideoEx::factor)
                // A reference into the record's material; it keeps the
                // record's Lua object alive.
                .def_readwrite("material", &CVideoEx::material)];
}

/*
 * Builds, animates, picks and draws a 3D node tree held in a scene manager of the scene's own.
 * Loading hangs new nodes below the root and adjusts cameras, culling and lights; RegisterNode has
 * to follow, because it fills the camera table, attaches the selectors that picking tests and
 * fetches the collision manager without which Check returns no names. Motions enter through
 * AppendMotion and leave through DropEntry, which keep the references and a count shared by all
 * scenes in step. Update advances the motions by the timer or the voice, and Render copies the
 * scene's shading values into the shared video state before it draws.
 */
#include "scene/CScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CGame.h"
#include "CGraphics.h"
#include "Letterbox.h"
#include "hooks/SysHooks.h"
#include "qd2/animation/CColladaSceneAnimation.h"
#include "qd2/collada/CAnimatedMeshCollada.h"
#include "qd2/mesh/BinarySceneAnimation.h"
#include "qd2/mesh/BinarySceneNodes.h"
#include "qd2/mesh/CBinaryMeshLoader.h"
#include "qd2/video/CVideoEx.h"

using irr::core::vector3df;
using irr::scene::ISceneNode;

namespace {

// Entries holding each animation, over all scenes.
std::map<const IColladaSceneAnimation*, int>& Entries() {
  // Built on first use, so the order in which static objects are initialised does not matter.
  static std::map<const IColladaSceneAnimation*, int> entries;
  return entries;
}

// Shared by all scenes; while it is null, RegisterNode skips the call per node.
CScene::NodeCallback g_NodeCallback = nullptr;

// Every node below `root` in pre-order, each held by a reference.
void Collect(ISceneNode* node, std::vector<irr_ptr<ISceneNode>>& out) {
  // The child lists are only read here. Callers change the tree while walking the finished vector,
  // so no list iterator is cut off under them.
  for (ISceneNode* child : node->getChildren()) {
    out.push_back(irr_ptr<ISceneNode>::share(child));
    Collect(child, out);
  }
}

// The root itself is not in the result, and a null root gives an empty one. The references keep a
// node alive even when an earlier step of the caller's walk has removed it.
std::vector<irr_ptr<ISceneNode>> NodesBelow(ISceneNode* root) {
  std::vector<irr_ptr<ISceneNode>> nodes;
  if (root) Collect(root, nodes);
  return nodes;
}

// Whether `node` still hangs below `root` (a walk step may remove nodes).
bool StillBelow(ISceneNode* node, const ISceneNode* root) {
  while (node && node != root) node = node->getParent();
  // A node cut from the tree climbs to null, which differs from a non-null root and gives false;
  // the root itself gives true.
  return node == root;
}

// Lets the joint nodes drive the skin of each animated mesh. The root is not covered, so CloneNode
// sets the mode on the clone itself before calling this.
void JointControlBelow(ISceneNode* root) {
  for (const irr_ptr<ISceneNode>& n : NodesBelow(root))
    if (n->getType() == irr::scene::ESNT_ANIMATED_MESH)
      static_cast<irr::scene::IAnimatedMeshSceneNode*>(n.get())->setJointMode(irr::scene::EJUOR_CONTROL);
}

// "a/b.irr" gives "irr" and a path without a dot gives an empty string. Case is kept, so LoadScene
// treats "IRR" as a mesh name.
std::string Extension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// Types whose automatic culling is turned off after a load; RegisterNode can turn box culling on
// again for ESNT_MESH nodes.
bool Culled(irr::scene::ESCENE_NODE_TYPE t) {
  using namespace irr::scene;
  return t == ESNT_CUBE || t == ESNT_MESH || t == ESNT_ANIMATED_MESH || t == ESNT_SPHERE || t == ESNT_TERRAIN ||
         t == ESNT_OCTREE;
}


}  // namespace

// ---- construction -----------------------------------------------------------

CScene::CScene() {
  if (g_VideoDriver) g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
  // With false the new manager starts without the nodes of the global one. The pointer takes over
  // the reference it was created with.
  if (g_SceneManager) sceneManager = irr_ptr<irr::scene::ISceneManager>(g_SceneManager->createNewSceneManager(false));
  if (sceneManager) {
    irr::scene::IMeshLoader* skinned = new CBinarySkinMeshLoader(sceneManager.get());
    sceneManager->addExternalMeshLoader(skinned);
    skinned->drop();
    // Irrlicht asks the loader added last first, so this one sees a file before the skinned loader
    // does. The manager grabs each loader, hence the drop after each registration.
    irr::scene::IMeshLoader* plain = new CBinaryMeshLoader(sceneManager.get());
    sceneManager->addExternalMeshLoader(plain);
    plain->drop();
  }
}

CScene::~CScene() {
  // Motions go first, so that the animations are detached from their nodes before the manager
  // deletes the tree.
  for (SMotion& m : motions) DropEntry(m);
  motions.clear();
  cameras.clear();
  if (sceneManager) sceneManager->clear();
  sceneManager.reset();
}

// Returns the callback that was set before, so that a caller can put it back.
CScene::NodeCallback CScene::SetNodeCallback(NodeCallback callback) {
  NodeCallback previous = g_NodeCallback;
  g_NodeCallback = callback;
  return previous;
}

int CScene::MotionEntries(const IColladaSceneAnimation* animation) {
  // A lookup with find leaves the map alone; operator[] would add a zero entry for an unknown
  // animation.
  auto it = Entries().find(animation);
  return it == Entries().end() ? 0 : it->second;
}

// ---- nodes --------------------------------------------------------------------

ISceneNode* CScene::GetRootNode() const { return sceneManager ? sceneManager->getRootSceneNode() : nullptr; }

ISceneNode* CScene::CreateCube(ISceneNode* parent) {
  if (!sceneManager) return nullptr;
  ISceneNode* n = sceneManager->addCubeSceneNode(1.0f, parent, 0);
  if (!n) return nullptr;
  n->setMaterialFlag(irr::video::EMF_LIGHTING, false);
  n->setPosition(vector3df(0, 0, 0));
  return n;
}

ISceneNode* CScene::CreateNode(ISceneNode* parent, const std::string& meshName) {
  if (!sceneManager) return nullptr;
  // The mesh belongs to the mesh cache, so there is no reference to drop here.
  irr::scene::IAnimatedMesh* mesh = sceneManager->getMesh(meshName.c_str());
  if (!mesh) return nullptr;
  ISceneNode* n = sceneManager->addAnimatedMeshSceneNode(mesh, parent, -1);
  if (!n) return nullptr;
  n->setMaterialFlag(irr::video::EMF_LIGHTING, false);
  n->setPosition(vector3df(0, 0, 0));
  return n;
}

ISceneNode* CScene::CloneNode(ISceneNode* node, ISceneNode* parent) {
  if (!sceneManager || !node) return nullptr;
  // The engine's clone hangs the new node under its parent before copying
  // the source's children, so a parent inside the source's own tree (the
  // node itself, a descendant) would be copied into itself without end.
  // The clone is made under a holder outside every tree, which copies the
  // tree as it stands, and then moves to its parent.
  ISceneNode* target = parent ? parent : node->getParent();
  if (!target) target = sceneManager->getRootSceneNode();
  // Adding with a null parent hangs the holder below the root. The shared reference keeps it alive
  // through remove(), which leaves it outside the tree.
  irr_ptr<ISceneNode> holder = irr_ptr<ISceneNode>::share(sceneManager->addEmptySceneNode(nullptr));
  holder->remove();
  // A clone with a parent belongs to the parent: the engine drops the
  // reference it was made with.
  // Every node type's clone copies the children that have a clone of their
  // own, recursively.
  ISceneNode* clone = node->clone(holder.get(), sceneManager.get());
  if (!clone) return nullptr;
  // Must happen before the holder goes at the end of the function, since until then the holder has
  // the only reference to the clone. setParent grabs the node while it moves it.
  clone->setParent(target);
  if (clone->getType() == irr::scene::ESNT_ANIMATED_MESH)
    static_cast<irr::scene::IAnimatedMeshSceneNode*>(clone)->setJointMode(irr::scene::EJUOR_CONTROL);
  JointControlBelow(clone);
  return clone;
}

irr::scene::ICameraSceneNode* CScene::CreateCamera() {
  if (!sceneManager) return nullptr;
  // The last argument makes the new camera the active one, which is the camera Check casts its ray
  // from.
  irr::scene::ICameraSceneNode* c =
      sceneManager->addCameraSceneNode(nullptr, vector3df(0, 10, -20), vector3df(0, 0, 0), -1, true);
  if (!c) return nullptr;
  c->setNearValue(0.01f);
  c->setFarValue(10.0f);
  // In radians, about 37.85 degrees.
  c->setFOV(0.6605877f);
  return c;
}

irr::scene::ILightSceneNode* CScene::AddLight(const vector3df& position, const irr::video::SColorf& colour) {
  return sceneManager ? sceneManager->addLightSceneNode(nullptr, position, colour, 1000.0f, -1) : nullptr;
}

irr::scene::IBillboardSceneNode* CScene::AddBillboard() {
  return sceneManager ? sceneManager->addBillboardSceneNode(nullptr, irr::core::dimension2df(1, 1),
                                                            vector3df(0, 0, 0), -1, 0xFFFFFFFF, 0xFFFFFFFF)
                      : nullptr;
}

// The values are edges, not a width and height. Drawing into a render texture uses them even after
// ResetViewPort, because that branch of Render does not look at use_viewport.
void CScene::SetViewPort(irr::s32 left, irr::s32 top, irr::s32 right, irr::s32 bottom) {
  viewport[0] = left;
  viewport[1] = top;
  viewport[2] = right;
  viewport[3] = bottom;
  use_viewport = 1;
}

void CScene::Clear() {
  // Animations let go of their nodes before the nodes are deleted. The collision manager is
  // forgotten last, so Check finds nothing until RegisterNode runs again.
  DetachMotion();
  cameras.clear();
  if (sceneManager) sceneManager->clear();
  collision_manager = nullptr;
}

// ---- loading ------------------------------------------------------------------

void CScene::WriteDiagnostics() {
  // Diagnostic copies in the working folder; failures are not reported.
  ISceneNode* root = GetRootNode();
  // "out.bsn" is written from the loaded tree and read back into a second manager, so "0.txt"
  // shows the tree as loaded and "1.txt" the same tree after the round trip.
  SaveBinarySceneNodes("out.bsn", root);
  irr_ptr<irr::scene::ISceneManager> second(sceneManager->createNewSceneManager(false));
  if (second) LoadBinarySceneNodes("out.bsn", second->getRootSceneNode());
  sceneManager->saveScene("0.txt");
  if (second) {
    second->saveScene("1.txt");
    second->clear();
  }
}

ISceneNode* CScene::LoadScene(const std::string& path) {
  if (!sceneManager) return nullptr;
  ISceneNode* root = GetRootNode();
  const std::string ext = Extension(path);
  ISceneNode* result = nullptr;
  if (ext == "irr") {
    // The root owns the holder, and the nodes of the file hang below it, apart from those of
    // earlier loads. The "bsn" branch does the same.
    ISceneNode* holder = sceneManager->addEmptySceneNode(root);
    sceneManager->loadScene(path.c_str(), nullptr, holder);
    JointControlBelow(root);
    WriteDiagnostics();
    result = root;
  } else if (ext == "bsn") {
    ISceneNode* holder = sceneManager->addEmptySceneNode(root);
    LoadBinarySceneNodes(path.c_str(), holder);
    JointControlBelow(root);
    result = root;
  } else if (ext != "dae") {
    irr::scene::IAnimatedMesh* mesh = sceneManager->getMesh(path.c_str());
    IAnimatedMeshCollada* collada = dynamic_cast<IAnimatedMeshCollada*>(mesh);
    // The cast of a null mesh is null as well. A mesh of another kind is taken out of the cache
    // again, so that the failed load does not leave it there.
    if (!mesh || !collada) {
      SysDebugPrintf("cannot open '%s'\n", path.c_str());
      if (mesh) sceneManager->getMeshCache()->removeMesh(mesh);
      return nullptr;
    }
    // The instance arrives with a reference of its own. addChild grabs another, so after the drop
    // the tree alone keeps it and the returned pointer is borrowed.
    ISceneNode* instance = collada->createSceneInstance(sceneManager.get(), 0);
    if (instance) {
      ISceneNode* holder = sceneManager->addDummyTransformationSceneNode(root);
      holder->addChild(instance);
      instance->drop();
    }
    // Only after the instance is made, because leaving the cache may free the mesh that `collada`
    // points to.
    sceneManager->getMeshCache()->removeMesh(mesh);
    sceneManager->saveScene(irr::io::path("out") + "/" + "scene.irr");
    result = instance;
  }
  PrepareLoadedNodes();
  return result;
}

void CScene::PrepareLoadedNodes() {
  ISceneNode* root = GetRootNode();
  for (const irr_ptr<ISceneNode>& n : NodesBelow(root)) {
    // Removing a light takes its whole subtree out of the scene; the descendants are still in the
    // snapshot and are passed over here.
    if (!StillBelow(n.get(), root)) continue;
    const irr::scene::ESCENE_NODE_TYPE type = n->getType();
    if (type == irr::scene::ESNT_CAMERA) {
      auto* camera = static_cast<irr::scene::ICameraSceneNode*>(n.get());
      // Binding comes before setRotation, so that the new rotation also moves the camera's target.
      // A rotation of (10, 30, 5) becomes (-10, 210, 5).
      camera->bindTargetAndRotation(true);
      const vector3df r = camera->getRotation();
      camera->setRotation(vector3df(-r.X, r.Y + 180.0f, r.Z));
    } else if (Culled(type)) {
      n->setAutomaticCulling(irr::scene::EAC_OFF);
    } else if (type == irr::scene::ESNT_LIGHT) {
      n->remove();
    }
  }
}

// ---- motions ------------------------------------------------------------------

void CScene::AppendMotion(IColladaSceneAnimation* animation, bool voiceSync, bool adopt) {
  if (!animation) return;
  // Counted per entry, so an animation added twice counts 2. A null animation has already
  // returned, which lets loaders pass on a failed result unchecked.
  ++Entries()[animation];
  if (!adopt) animation->grab();
  motions.push_back({animation, voiceSync});
}

void CScene::DropEntry(SMotion& entry) {
  IColladaSceneAnimation* a = entry.animation;
  a->detachSceneNode();
  auto it = Entries().find(a);
  // With two entries the first drop leaves 1 and the second erases the key, so the map keeps no
  // pointer to an animation without entries. The reference is dropped last because that may
  // destroy the animation.
  if (it != Entries().end() && --it->second <= 0) Entries().erase(it);
  a->drop();
}

IColladaSceneAnimation* CScene::LoadMotion(const std::string& path, bool repairAngles) {
  if (!sceneManager) return nullptr;
  IColladaSceneAnimation* animation = nullptr;
  if (Extension(path) == "dae") {
    IAnimatedMeshCollada* mesh = dynamic_cast<IAnimatedMeshCollada*>(sceneManager->getMesh(path.c_str()));
    if (mesh) animation = mesh->getAnimation(0);
  } else {
    // Through the engine's file system: mounted archives, the data archive,
    // then the disk.
    irr::io::IReadFile* file = sceneManager->getFileSystem()->createAndOpenFile(path.c_str());
    if (file) {
      animation = LoadBinarySceneAnimation(file, repairAngles);
      file->drop();
    }
  }
  // On failure the animation is null, the motion list stays as it was and the caller gets null.
  AppendMotion(animation, false, true);
  return animation;
}

void CScene::AddMotion(IColladaSceneAnimation* animation, bool voiceSync) {
  AppendMotion(animation, voiceSync, false);
}

void CScene::RemoveMotion(IColladaSceneAnimation* animation) {
  auto it = std::find_if(motions.begin(), motions.end(), [&](const SMotion& m) { return m.animation == animation; });
  if (it == motions.end()) return;
  // Copied before the erase, which invalidates the iterator; the list no longer holds the entry
  // when its animation is released.
  SMotion entry = *it;
  motions.erase(it);
  DropEntry(entry);
}

// Acts at once rather than at the next Update, and does nothing for an animation that is not in
// this scene's list.
void CScene::ApplyMotion(IColladaSceneAnimation* animation) {
  for (SMotion& m : motions)
    if (m.animation == animation) {
      animation->animateSceneNodes();
      return;
    }
}

void CScene::ResetMotion(IColladaSceneAnimation* animation) {
  for (SMotion& m : motions)
    if (m.animation == animation) {
      // From here on Update drives the entry by the timer instead of the voice.
      m.voice_sync = false;
      return;
    }
}

IColladaSceneAnimation* CScene::CreateAnimation() {
  if (!sceneManager) return nullptr;
  IColladaSceneAnimation* a = new CColladaSceneAnimation(sceneManager.get());
  // The entry takes over the reference from new, so the returned pointer is borrowed.
  AppendMotion(a, false, true);
  return a;
}

void CScene::DetachMotion() {
  std::vector<SMotion> gone;
  // The scene's list is already empty while the entries are being dropped.
  gone.swap(motions);
  for (SMotion& m : gone) DropEntry(m);
}

void CScene::Update() {
  if (!visible) return;
  // Read once, so every timer-driven motion gets the same time. Motions of a hidden scene are not
  // advanced at all.
  const irr::u32 now = g_Timer ? g_Timer->getTime() : 0;
  // A copy: an animation's work never changes the list under the walk.
  const std::vector<SMotion> list = motions;
  for (const SMotion& m : list) {
    // A voice-synced motion is set to the position of the playing voice, or to 0 when there is no
    // voice.
    if (!m.voice_sync)
      m.animation->controlUpdate(now);
    else
      m.animation->controlSetTimePos(g_MessageVoice ? g_MessageVoice->getTime() : 0.0f);
  }
}

// ---- preparing nodes ----------------------------------------------------------

void CScene::RegisterNode(bool frustumCulling) {
  if (!sceneManager) return;
  using namespace irr::scene;
  ISceneNode* root = GetRootNode();
  for (const irr_ptr<ISceneNode>& held : NodesBelow(root)) {
    ISceneNode* node = held.get();
    // Passes over nodes that left the tree earlier in this walk, through a removed camera above
    // them or through the callback.
    if (!StillBelow(node, root)) continue;
    const std::string name = node->getName();
    const ESCENE_NODE_TYPE type = node->getType();
    if (type == ESNT_CAMERA) {
      if (name != "camera") {
        irr_ptr<CameraData> data(new CameraData(static_cast<ICameraSceneNode*>(node)));
        data->near_value = 0.01f;
        // Cameras are keyed by name, so a later one replaces an earlier one of the same name. A
        // camera named exactly "camera" gets no entry and stays in the tree.
        cameras[name] = data;
        // "cam01" leaves the tree once it is in the table, while "cam01_ev" or any name containing
        // "root" stays.
        if (name.find("_ev") == std::string::npos && name.find("root") == std::string::npos) node->remove();
      }
      continue;
    }
    ITriangleSelector* selector = nullptr;
    switch (type) {
      case ESNT_CUBE:
        selector = sceneManager->createTriangleSelectorFromBoundingBox(node);
        break;
      case ESNT_MESH:
        if (frustumCulling) node->setAutomaticCulling(EAC_FRUSTUM_BOX);
        if (IMesh* mesh = static_cast<IMeshSceneNode*>(node)->getMesh())
          selector = sceneManager->createTriangleSelector(mesh, node);
        break;
      case ESNT_ANIMATED_MESH:
        // No selector is made for animated meshes here.
        node->setAutomaticCulling(EAC_OFF);
        break;
      case ESNT_TERRAIN:
        selector = sceneManager->createTerrainTriangleSelector(static_cast<ITerrainSceneNode*>(node), 0);
        break;
      case ESNT_SPHERE:
        // A sphere is a mesh node, not a terrain: its own triangles.
        if (IMesh* mesh = static_cast<IMeshSceneNode*>(node)->getMesh())
          selector = sceneManager->createTriangleSelector(mesh, node);
        break;
      case ESNT_OCTREE:
        if (IMesh* mesh = static_cast<IMeshSceneNode*>(node)->getMesh())
          selector = sceneManager->createOctreeTriangleSelector(mesh, node, 32);
        break;
      default:
        break;
    }
    if (selector) {
      // Check passes 1 as its id mask, so the ray considers nodes whose id has this bit. The node
      // grabs the selector, hence the drop.
      node->setID(1);
      node->setTriangleSelector(selector);
      selector->drop();
    }
    // These nodes already have their selector and can be hit; they only miss the renames and the
    // callback.
    if (name.empty() || name == "VisualSceneNode") continue;
    // `name` is a copy taken before the renames, so the callback below reads the name from the
    // node again. Check reports the new names too.
    if (name == "table") node->setName("table__");
    if (name == "Light") node->setName("Light__");
    if (g_NodeCallback) g_NodeCallback(node->getName(), node);
  }
  collision_manager = sceneManager->getSceneCollisionManager();
}

// ---- picking ------------------------------------------------------------------

bool PickWindowPoint(const Letterbox& box, irr::f32 x, irr::f32 y, irr::s32& outX, irr::s32& outY) {
  const double w = box.screenWidth, h = box.screenHeight;
  const double insideW = w - 2.0 * box.x, insideH = h - 2.0 * box.y;
  // Written as negated comparisons so that NaN is refused as well; the range test below works the
  // same way.
  if (!(insideW > 0.0) || !(insideH > 0.0)) return false;
  // For a 1280 x 720 window with box.x 160, box.y 0 and scale 1.5, the inside is 960 x 720 and the
  // point (100, 100) gives (200, 150).
  const double px = std::trunc(w / insideW * box.scale * x), py = std::trunc(h / insideH * box.scale * y);
  const double limit = std::numeric_limits<irr::s32>::max();
  if (!(std::fabs(px) < limit) || !(std::fabs(py) < limit)) return false;
  outX = static_cast<irr::s32>(px);
  outY = static_cast<irr::s32>(py);
  return true;
}

std::vector<std::string> CScene::Check(irr::f32 x, irr::f32 y) {
  std::vector<std::string> names;
  if (!sceneManager || !collision_manager) return names;
  irr::scene::ICameraSceneNode* camera = sceneManager->getActiveCamera();
  irr::s32 px = 0, py = 0;
  if (!camera || !PickWindowPoint(g_Letterbox, x, y, px, py)) return names;
  qd2video::CVideoEx& video = qd2video::VideoEx();
  // The stereo flag is forced to 1 for the ray unless no_stereo is set. It is put back before the
  // test for a hit, so a miss restores it too.
  const irr::u8 stereo = video.stereo;
  if (!no_stereo) video.stereo = 1;
  const irr::core::line3df ray = collision_manager->getRayFromScreenCoordinates(irr::core::position2di(px, py), camera);
  irr::core::triangle3df triangle;
  vector3df point;
  ISceneNode* hit = collision_manager->getSceneNodeAndCollisionPointFromRay(ray, point, triangle, 1, nullptr, true);
  video.stereo = stereo;
  if (!hit) return names;
  // Set only on a hit; after a miss GetCollisionPoint still returns the previous point.
  collision_point = point;
  // Climbs from the hit node, so names come nearest first and are reversed afterwards. A hit on
  // "knob" below an unnamed node below "door" gives "door", "knob".
  for (ISceneNode* n = hit; n; n = n->getParent())
    if (n->getName()[0] != 0) names.push_back(n->getName());
  std::reverse(names.begin(), names.end());
  return names;
}

// ---- cameras and caches ---------------------------------------------------------

CameraData* CScene::GetCamera(const std::string& name) const {
  auto it = cameras.find(name);
  return it == cameras.end() ? nullptr : it->second.get();
}

std::vector<std::string> CScene::GetCameras() const {
  std::vector<std::string> names;
  // The map is ordered, so the names come out sorted.
  for (const auto& c : cameras) names.push_back(c.first);
  return names;
}

void CScene::Remove(const std::string& prefix) {
  if (sceneManager) sceneManager->getMeshCache()->removeMeshesByPrefix(prefix.c_str());
  // The driver is shared, so matching textures go for the other scenes as well.
  if (g_VideoDriver) g_VideoDriver->removeTexturesByPrefix(prefix.c_str());
}

// ---- drawing --------------------------------------------------------------------

void CScene::DrawScene() {
  // Depth left by earlier drawing would otherwise hide parts of this scene.
  g_VideoDriver->clearZBuffer();
  sceneManager->drawAll();
}

void CScene::Render(const SDrawContext& context) {
  // update_on_hide lets a hidden or fully transparent scene draw all the same.
  if (!((visible && context.alpha != 0) || update_on_hide) || !g_VideoDriver || !sceneManager) return;
  CDisplayObject::Render(context);
  qd2video::CVideoEx& video = qd2video::VideoEx();
  // These values are shared by all scenes, so each one writes its own before drawing. The alpha of
  // `diffuse` is not used; 1 is passed instead.
  video.g_SceneDiffuse[0] = diffuse.r;
  video.g_SceneDiffuse[1] = diffuse.g;
  video.g_SceneDiffuse[2] = diffuse.b;
  video.g_SceneDiffuse[3] = 1.0f;
  video.g_VertexColorFlag = vertex_color ? 1 : 0;
  video.g_SceneWScale = wscale;
  video.g_SceneStereoFactor = stereo_factor;
  video.g_SceneStereoDepth = stereo_depth;
  if (!renderTexture) {
    if (use_viewport)
      g_VideoDriver->setViewPort(irr::core::recti(viewport[0], viewport[1], viewport[2], viewport[3]));
    DrawScene();
    if (use_viewport)
      g_VideoDriver->setViewPort(
          irr::core::recti(g_Letterbox.left, g_Letterbox.top, g_Letterbox.right, g_Letterbox.bottom));
  } else {
    // Read before the target changes, because switching the render target also changes the
    // viewport.
    const irr::core::recti previous = g_VideoDriver->getViewPort();
    g_VideoDriver->setRenderTarget(renderTexture.get(), true, true, irr::video::SColor(0));
    irr::core::recti vp(viewport[0], viewport[1], viewport[2], viewport[3]);
    // For the texture named "rt" the edges are scaled like the window: with scale 1.5 a right edge
    // of 800 becomes 1200. Other textures take the edges as they are.
    if (renderTexture->getName().getPath() == irr::io::path("rt")) {
      const float s = g_Letterbox.scale;
      vp = irr::core::recti(static_cast<irr::s32>(viewport[0] * s), static_cast<irr::s32>(viewport[1] * s),
                            static_cast<irr::s32>(viewport[2] * s), static_cast<irr::s32>(viewport[3] * s));
    }
    g_VideoDriver->setViewPort(vp);
    DrawScene();
    // Both flags are false so that what has already been drawn in the window is kept.
    g_VideoDriver->setRenderTarget(nullptr, false, false);
    g_VideoDriver->set2DScreenSize(kLogicalWidth, kLogicalHeight);
    g_VideoDriver->setViewPort(previous);
  }
  // Back to 1, so that a scene without vertex colours does not affect what is drawn after it.
  video.g_VertexColorFlag = 1;
}

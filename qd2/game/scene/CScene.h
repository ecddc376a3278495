// "Scene": a 3D scene in the 2D display tree.  Each scene object owns a
// scene manager of its own (with the binary mesh loaders), loads scenes into
// it (engine scene files, binary scene-node files, COLLADA documents by
// mesh name), prepares the loaded nodes for the game ("registerNode":
// camera table, pick selectors, renames, a Lua call per node), plays scene
// animations ("motions") on them, picks nodes under a screen point
// ("check"), and draws where the draw walk reaches it: into the letterbox
// viewport or into a render-target texture.
//
// Every motion entry owns one reference of its animation: an entry for an
// animation the scene makes ("loadMotion", "createAnimation") takes over the
// reference it was made with, an added one ("addMotion") grabs one of its
// own, and every entry drops its reference when it goes.  Scripts hold
// their own references through their handles.
#pragma once

#include <irrlicht.h>

#include <map>
#include <string>
#include <vector>

#include "CDisplayObject.h"
#include "CameraData.h"
#include "irr_ptr.h"

class IColladaSceneAnimation;
struct Letterbox;

// The window point "check" casts its ray from: the logical point scaled by
// the window's size over the letterbox's inside, truncated.  False for an
// empty letterbox or a point beyond the int range.
bool PickWindowPoint(const Letterbox& box, irr::f32 x, irr::f32 y, irr::s32& outX, irr::s32& outY);

class CScene : public CDisplayObject {
 public:
  struct SMotion {
    IColladaSceneAnimation* animation;
    bool voice_sync;
  };
  // What "registerNode" calls per node (the Lua global "registerNode" unless
  // a test sets another).
  using NodeCallback = void (*)(const std::string& name, irr::scene::ISceneNode* node);

  CScene();
  ~CScene() override;

  void Update() override;
  void Render(const SDrawContext& context) override;

  irr::scene::ISceneNode* GetRootNode() const;
  irr::scene::ISceneNode* CreateCube(irr::scene::ISceneNode* parent);
  irr::scene::ISceneNode* CreateNode(irr::scene::ISceneNode* parent, const std::string& meshName);
  irr::scene::ISceneNode* CloneNode(irr::scene::ISceneNode* node, irr::scene::ISceneNode* parent);
  irr::scene::ICameraSceneNode* CreateCamera();
  irr::scene::ILightSceneNode* AddLight(const irr::core::vector3df& position, const irr::video::SColorf& colour);
  irr::scene::IBillboardSceneNode* AddBillboard();
  void SetViewPort(irr::s32 left, irr::s32 top, irr::s32 right, irr::s32 bottom);
  void ResetViewPort() { use_viewport = 0; }
  // Motions detached, cameras forgotten, every node removed.
  void Clear();

  // The extension chooses: "irr" (engine scene file, with the diagnostic
  // copies "out.bsn", "0.txt" and "1.txt" in the working folder), "bsn",
  // "dae" (nothing loaded, null), anything else a mesh by name whose scene
  // 0 is instanced (with the diagnostic "out/scene.irr").  Then every node
  // is prepared: cameras turned to (-x, y + 180, z) with target binding,
  // automatic culling off, lights removed.
  irr::scene::ISceneNode* LoadScene(const std::string& path);
  // "dae": animation 0 of the mesh by name; otherwise a binary animation
  // file (`repairAngles` passed on).  Appended as a motion; null on failure.
  IColladaSceneAnimation* LoadMotion(const std::string& path, bool repairAngles);
  void AddMotion(IColladaSceneAnimation* animation, bool voiceSync);
  // The first entry of `animation` only; others stay in order.
  void RemoveMotion(IColladaSceneAnimation* animation);
  void ApplyMotion(IColladaSceneAnimation* animation);
  void ResetMotion(IColladaSceneAnimation* animation);
  IColladaSceneAnimation* CreateAnimation();
  void DetachMotion();

  void RegisterNode(bool frustumCulling);
  // Names of the node under the logical-screen point and of its named
  // ancestors, top-most first; empty without a hit or an active camera.
  std::vector<std::string> Check(irr::f32 x, irr::f32 y);
  irr::core::vector3df GetCollisionPoint() const { return collision_point; }
  void ResetRenderTexture() { renderTexture.reset(); }
  // Null when absent; no reference added.
  CameraData* GetCamera(const std::string& name) const;
  std::vector<std::string> GetCameras() const;
  // Meshes of the mesh cache and textures of the driver whose names begin
  // with `prefix` are dropped.
  void Remove(const std::string& prefix);

  static NodeCallback SetNodeCallback(NodeCallback callback);
  // Entries (in all scenes) that hold `animation`.
  static int MotionEntries(const IColladaSceneAnimation* animation);

  irr::s32 viewport[4] = {0, 0, 0, 0};
  std::uint8_t use_viewport = 0;
  irr::scene::ISceneCollisionManager* collision_manager = nullptr;
  std::vector<SMotion> motions;
  irr::core::vector3df collision_point;
  std::map<std::string, irr_ptr<CameraData>> cameras;
  irr_ptr<irr::scene::ISceneManager> sceneManager;
  // Held: a script removing the texture from the driver leaves it drawable.
  irr_ptr<irr::video::ITexture> renderTexture;
  irr::video::SColorf diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  bool vertex_color = true;
  irr::f32 stereo_depth = 3.0f;
  irr::f32 stereo_factor = 0.3f;
  irr::f32 wscale = 0.01f;

 private:
  // `adopt`: the entry takes over the reference the animation was made with.
  void AppendMotion(IColladaSceneAnimation* animation, bool voiceSync, bool adopt);
  static void DropEntry(SMotion& entry);
  void PrepareLoadedNodes();
  void WriteDiagnostics();
  void DrawScene();
};

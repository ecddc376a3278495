// The display-object base: the tree of objects the game updates, draws and
// offers events to every frame.  This is the part of the base the frame's
// walks read; the drawing classes build on it.
#pragma once

#include <irrlicht.h>
#include <SCommandCache.h>

#include <cstdint>
#include <string>
#include <vector>

#include <luabind/object.hpp>

#include "GameEvent.h"
#include "irr_ptr.h"

// What a parent hands to its children when drawing.
struct SDrawContext {
  float x = 0.0f, y = 0.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  std::uint32_t width = 16, height = 16;
  std::int32_t alpha = 255;
};

enum EDisplayAlign : std::uint32_t {
  ALIGN_LEFT = 1,
  ALIGN_H_CENTER = 2,
  ALIGN_RIGHT = 4,
  ALIGN_TOP = 8,
  ALIGN_V_CENTER = 16,
  ALIGN_BOTTOM = 32,
};

class CBinarySerializer;
class IGame;

// The data block of a display object: 56 bytes that its save string holds
// as they lie in memory (little-endian, in this order).
struct CDisplayObjectData {
  std::int32_t depth = 0;            // sibling order: drawn ascending, offered events descending
  std::uint32_t color = 0xFFFFFFFF;  // ARGB tint
  std::uint32_t align = ALIGN_H_CENTER | ALIGN_V_CENTER;
  std::int32_t alpha = 255;  // multiplied down the tree
  irr::core::vector2df pos{0.0f, 0.0f};
  irr::core::dimension2df size{16.0f, 16.0f};
  bool visible = true;
  std::uint8_t update_on_hide = 0;
  std::uint8_t focus = 1;     // 0 keeps the subtree out of event delivery
  std::uint8_t size_set = 0;  // while 0 the update walk copies the parent's size
  std::uint32_t reserved = 0;
  std::uint32_t id = 0;
  std::uint32_t thread_id = 0;
  std::int32_t mask = 0;
  std::uint32_t parent_id = 0;  // filled in only while saving
};

// Reads or writes the 56 bytes of the data block, field by field.
void SerializeDisplayData(CBinarySerializer& s, CDisplayObjectData& data);

class CDisplayObject : public virtual irr::IReferenceCounted, public CDisplayObjectData {
 public:
  CDisplayObject();
  ~CDisplayObject() override;
  CDisplayObject(const CDisplayObject&) = delete;
  CDisplayObject& operator=(const CDisplayObject&) = delete;

  // Per-frame work of the object itself (after its timer).
  virtual void Update() {}
  // Draws the object with its own context.  Here: with `fullscreen_capture`
  // set, copies the letterbox of the back buffer into `texture`.
  virtual void Render(const SDrawContext& context);
  // An event offered to the object; true when it consumed it.
  virtual bool OnEvent(const SGameEvent& event) {
    (void)event;
    return false;
  }
  // The object's timer ran out: the script's "onTimer" with (0, 0).
  virtual void OnTimer() { CallSelfMethod("onTimer", 0.0, 0.0); }
  virtual void SetColor(std::uint32_t argb) { color = argb; }
  virtual void SetTransform(const irr::core::matrix4& matrix);
  // Rebuilds what the object draws (after a layout adjustment).
  virtual void Reload() {}
  // Positions and sizes are given on the script's layout canvas: an
  // adjusted object converts them to the logical screen.
  virtual void SetPos(const irr::core::vector2df& p) { SetPos(p.X, p.Y); }
  virtual void SetPos(float x, float y);
  virtual irr::core::vector2df GetPos() const { return pos; }
  virtual void SetOffset(const irr::core::vector2df& o) { offset = o; }
  virtual void SetSize(const irr::core::dimension2du& s) {
    SetSize(static_cast<float>(s.Width), static_cast<float>(s.Height));
  }
  // Keeps the size from now on; "onSize" only for a change beyond 1e-6.
  virtual void SetSize(float w, float h);
  // The save string of the object, and reading one back; a string that
  // ends early or holds impossible counts is refused (false) and leaves the
  // object as it was.
  virtual std::string SerializeToString();
  virtual bool DeserializeFromString(const std::string& bytes);
  virtual void Serialize(CBinarySerializer& s);

  // Calls the method `name` of `self` with (self, a, b) or (self, text)
  // through the one protected call into Lua; true when `self` holds a
  // function of that name and it was called.  Nothing in script-error mode.
  bool CallSelfMethod(const char* name, double a, double b);
  bool CallSelfMethod(const char* name, const std::string& text);
  // Calls a stored function value with (self, 0, 0) when self is set;
  // true when called.
  bool CallFunction(const luabind::object& function);
  // Sets the update hook: a value Lua counts as true is stored and called
  // by every update, nil or false clears it.
  void SetOnUpdate(const luabind::object& function);
  // Lets go of every display object's script values: before the Lua state
  // they belong to is closed, since objects may outlive it.
  static void ReleaseAllScriptRefs();

  // Appends a child (the parent holds a reference); a child of another
  // parent is moved.  Adding an object to itself or to its own subtree is
  // refused, and so is a tree deeper than kMaxTreeDepth levels below its
  // root (the walks recurse by level).  The check walks the child's
  // subtree, not the parent's ancestors: a tree grown leaf by leaf costs one
  // step an insertion however deep it is.
  bool Add(CDisplayObject* child);
  static bool Link(CDisplayObject* newParent, CDisplayObject* child);
  static constexpr std::uint32_t kMaxTreeDepth = 1000;
  // Whether the last refused link was refused for the depth (the script
  // interface raises that as a Lua error).
  static bool LastLinkTooDeep();
  // Objects the links' checks have visited, for tests.
  static std::uint64_t LinkVisits();
  // Levels below the object's root (0 for a root).
  std::uint32_t TreeLevel() const { return treeLevel; }
  // Takes a child out (its reference dropped).
  void Remove(CDisplayObject* child);
  // Moves the object under `newParent` (after its other children); an
  // adjusted parent adjusts it.  A cycle is refused.
  bool AttachTo(CDisplayObject* newParent);
  // The same for the object of the given id in the game's trees; nothing
  // happens when there is none.
  bool AttachTo(std::uint32_t parentId);
  // Lets go of the script values of the object and its subtree
  // (descendants first); the object stays in the tree.
  void ReleaseScriptRefs();
  void SetDepth(std::int32_t d) { depth = d; }
  void Hide() { visible = false; }
  void Show() { visible = true; }
  void SetTexture(irr::video::ITexture* t);
  irr::video::ITexture* GetTexture() const { return texture; }
  // Scales by `scale` about `center` and puts that point at `position`
  // (both converted from the layout canvas).
  void SetScaleTransform(irr::core::vector2df center, irr::core::vector2df position,
                         const irr::core::vector2df& scale);
  // Rotates by `angle` radians about `center`, scaled, and puts the result
  // at `position` (both converted from the layout canvas first).
  void SetRotationTransform(float angle, irr::core::vector2df center, irr::core::vector2df position,
                            const irr::core::vector2df& scale);
  // Converts the subtree from the layout canvas, children first; an object
  // is adjusted once.
  void ApplyAdjust(std::uint8_t scaleFlag, std::uint8_t sizeFlag);
  // Works out the draw position and colour from the context and marks the
  // geometry dirty when it must be rebuilt.
  void PrepareDrawState(const SDrawContext& context);
  // The draw-command caches must record again.
  void UpdateCache() {
    ++cache_version;
    caches[0].update();
    caches[1].update();
  }
  CDisplayObject* GetParent() const { return parent; }
  const std::vector<CDisplayObject*>& GetChildren() const { return children; }

  // The frame's walks.
  void UpdateTree(std::uint32_t deltaMs);
  // Draws the object and its subtree.  Render targets, 2D screen sizes,
  // viewports and stereo planes go to the game's video driver.
  void DrawTree(const SDrawContext& parentContext);
  bool DeliverEvent(const SGameEvent& event);
  // Depth-first pre-order search for an id.
  CDisplayObject* Find(std::uint32_t wantedId);

  // Ascending by depth with the exchange sequence the game has always used
  // (not stable: it decides which of two equal depths is drawn on top).
  static void SortChildren(std::vector<CDisplayObject*>& list);
  // Descending by depth, equal depths in list order: the order events are offered.
  static void SortForEvents(std::vector<CDisplayObject*>& list);

  // Whether `object` is a display object alive now with the given stamp.
  static bool IsLive(const CDisplayObject* object, std::uint32_t stamp);
  // Restarts the id counter at 1 (each script run).
  static void ResetIdCounter();

  // The game the GUI rules post to and capture with: the running game
  // unless a test installs its own (null restores it).
  static IGame* Game();
  static void SetGameForTests(IGame* game);

  std::uint32_t stamp;  // unique over the life of the process
  std::uint8_t pause = 0;
  std::uint8_t ext_only = 0;
  std::uint8_t main_only = 0;
  std::uint8_t has_alpha = 1;
  std::uint8_t alpha_tex = 1;
  std::uint8_t fullscreen_capture = 0;
  std::uint8_t dot_by_dot = 0;
  std::int32_t timer = 0;
  std::int32_t add = 0;
  std::int32_t src_alpha = 0;
  irr::core::vector2df offset{0.0f, 0.0f};
  irr::core::vector2df abs_pos{0.0f, 0.0f};
  // Results of PrepareDrawState and what it used last.
  irr::core::vector2df draw_pos{0.0f, 0.0f};
  irr::video::SColorf draw_color{0.0f, 0.0f, 0.0f, 1.0f};
  std::uint8_t dirty = 1;
  std::uint32_t cached_color = 0;
  std::int32_t cached_alpha = 0;
  std::uint8_t cached_dot_by_dot = 0;
  std::uint32_t cache_version = 0;
  irr::scene::SCommandCache caches[2];
  // Layout-canvas adjustment.
  std::uint8_t adjust = 0;
  std::uint8_t adjust_scale = 0;
  std::uint8_t adjust_size = 1;
  irr::core::matrix4 transform;
  std::string name;
  // The script side: the object that receives the callbacks, and the
  // function the update walk calls while has_on_update is set.
  luabind::object self;
  luabind::object on_update;
  std::uint8_t has_on_update = 0;
  // Read by the draw walk: a render target the object's drawing goes into
  // (held: a script removing it from the driver leaves it drawable), and
  // how the walk uses it.
  irr_ptr<irr::video::ITexture> renderTexture0;
  std::uint8_t post_render = 1;
  std::uint8_t self_render = 0;
  std::uint8_t clear_render = 0;
  std::uint8_t stereo = 0;
  std::uint8_t no_stereo = 0;
  std::uint8_t mode3D = 0;

 protected:
  void DrawChildren(SDrawContext context);
  // Moves the levels of the object and its subtree by `by`.
  void ShiftLevels(std::int64_t by);
  void BeginRenderTarget();
  void EndRenderTarget();

  CDisplayObject* parent = nullptr;
  std::vector<CDisplayObject*> children;
  std::uint32_t treeLevel = 0;  // kept by Link, Remove and the destructor
  irr::video::ITexture* texture = nullptr;  // held with a reference
};
